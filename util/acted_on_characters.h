// The characters that a terminal or a line splitter acts on, and how texts
// holding them are written where people and programs read them.
//
// A character is acted on when it is
//  - a control character (Unicode general category Cc: U+0000 to U+001F,
//    U+007F to U+009F; the C1 range holds NEL U+0085 and CSI U+009B), the
//    tab U+0009 excepted: it only moves the cursor to the next column stop;
//  - a line or paragraph separator (U+2028, U+2029): with LF, CR, VT, FF and
//    NEL they are the mandatory breaks of the Unicode line-break property;
//  - a bidirectional control (Unicode property Bidi_Control: U+061C,
//    U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which reorders
//    what a terminal or viewer shows around it.
//
// Written visibly as:
//  - "\uXXXX", four upper-case hex digits, for a character of UTF-8 text
//    (visibleInText's callers: the UTF-8 message files);
//  - in the event log (visibleInLog): a byte 0x00 to 0x1F or 0x7F as
//    "\xHH" (the tab too, as the log always wrote it); a character of two
//    or more UTF-8 bytes as "\uXXXX"; a byte
//    0x80 to 0x9F that is not part of a well-formed UTF-8 sequence (a C1
//    control of Latin-1 text) as "\xHH". Every other byte is kept.
#ifndef TALVO_UTIL_ACTED_ON_CHARACTERS_H_
#define TALVO_UTIL_ACTED_ON_CHARACTERS_H_

#include <cstddef>
#include <string>

// True for a code point a terminal or line splitter acts on (see above).
bool isActedOnCharacter(char32_t code);

// The well-formed UTF-8 sequence starting at text[at]: its code point and
// length in bytes; length 0 when the bytes there are not one (a stray
// continuation byte, an overlong form, a surrogate, a cut sequence).
struct Utf8Character {
    char32_t code = 0;
    size_t length = 0;
};
Utf8Character utf8CharacterAt(const std::string& text, size_t at);

// "\u" and four upper-case hex digits of `code` (at most U+FFFF).
std::string codePointEscape(char32_t code);

// Whether a line feed is written as it is (the log's own multi-line entries)
// or escaped like any other control character (a name or text quoted in an
// entry, so that it cannot begin a line of its own).
enum class LineFeeds { kKept, kEscaped };

// `text` as the event log writes it (see above).
std::string visibleInLog(const std::string& text, LineFeeds lineFeeds);

#endif  // TALVO_UTIL_ACTED_ON_CHARACTERS_H_
