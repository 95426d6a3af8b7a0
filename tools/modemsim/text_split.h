// TextSplit: how much text one SMS holds, and where a text too long for one
// is cut into the parts of a concatenated message (3GPP TS 23.040 9.2.3.24.1
// and .8). One message holds 160 septets or 140 octets of user data; a part
// gives up the room of its user-data header: 6 octets with an 8-bit
// reference (7 septets with the fill bit: 153 septets or 67 UTF-16 units of
// text), 7 with a 16-bit one (152 septets or 66 units). A cut never falls
// inside a character: an escape pair or a surrogate pair stays in one part.
#ifndef TALVO_TOOLS_MODEMSIM_TEXT_SPLIT_H_
#define TALVO_TOOLS_MODEMSIM_TEXT_SPLIT_H_

#include <string>
#include <vector>

namespace modemsim {

enum class TextCoding { kGsm7, kUcs2 };

// The size of a user-data header holding one concatenation element, with its
// length octet.
const int kConcatHeaderOctets8 = 6;
const int kConcatHeaderOctets16 = 7;

// True when every character has a GSM 7-bit form (extension table included).
bool fitsGsm7(const std::u32string& codes);

// Septets (GSM 7-bit) or UTF-16 units (UCS-2) the text takes; -1 when a
// character has no GSM 7-bit form.
int textUnits(const std::u32string& codes, TextCoding coding);

// Units one message holds with a header of `headerOctets` (0: none).
int unitsPerMessage(TextCoding coding, int headerOctets);

// The text as the parts of a concatenated message whose headers take
// `headerOctets`, each as full as whole characters allow; a text that fits
// one message without a header is one part. Empty when a character has no
// GSM 7-bit form (for kGsm7).
std::vector<std::u32string> splitText(const std::u32string& codes, TextCoding coding,
                                      int headerOctets);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_TEXT_SPLIT_H_
