// MessageSettings: the group [messages] of the settings file, which both the
// daemon and talvo-sendsms read: how message files hold their text (charset)
// and the limits of long messages (maxParts, partTimeout).
//
//   charset      latin1 (the default: one byte a character, one SMS a file)
//                or utf-8 (UTF-8 text with escaped line breaks, UCS-2 and
//                multi-part messages); compared ignoring letter case
//   maxParts     the most parts a sent text may take, 1 to 255 (default 6)
//   partTimeout  seconds the daemon waits for the missing parts of a received
//                message before it files what came, at least 1 (default 600)
//
// A value that is not one of these is refused with a one-line reason, so that
// the daemon never starts with a setting it would read differently from the
// person who wrote it.
#ifndef TALVO_SPOOL_MESSAGE_SETTINGS_H_
#define TALVO_SPOOL_MESSAGE_SETTINGS_H_

#include <string>

constexpr const char* kMessagesGroup = "messages";

enum class MessageCharset { kLatin1, kUtf8 };

struct MessageSettings {
    static constexpr int kDefaultMaxParts = 6;
    static constexpr int kHighestMaxParts = 255;
    static constexpr int kDefaultPartTimeoutS = 600;

    MessageCharset charset = MessageCharset::kLatin1;
    int maxParts = kDefaultMaxParts;
    int partTimeoutS = kDefaultPartTimeoutS;

    bool isUtf8() const { return charset == MessageCharset::kUtf8; }
};

// "latin1" or "utf-8" in any letter case; false for anything else.
bool parseCharset(const std::string& value, MessageCharset& charset);

// Fills `settings` from the group [messages] of the settings file at `path`;
// a missing file or key keeps the default. False, with the reason in
// `problem`, when a value is refused (the others are still read).
bool loadMessageSettings(const char* path, MessageSettings& settings, std::string& problem);

#endif  // TALVO_SPOOL_MESSAGE_SETTINGS_H_
