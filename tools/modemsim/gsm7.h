// Gsm7: the simulated modem's own GSM 7-bit default alphabet (3GPP TS 23.038,
// with its extension table reached through the escape septet 0x1B), and the
// packing of septets into octets after an optional user-data header, with
// the fill bits that bring the text to a septet boundary.
#ifndef TALVO_TOOLS_MODEMSIM_GSM7_H_
#define TALVO_TOOLS_MODEMSIM_GSM7_H_

#include <cstdint>
#include <string>
#include <vector>

namespace modemsim {

// Septets a character takes: 1 in the default alphabet, 2 through the
// extension table (escape and character), 0 when it has no GSM 7-bit form.
int gsmSeptetCount(char32_t code);

// Appends the character's septets; false (nothing appended) when it has none.
bool appendGsmSeptets(char32_t code, std::vector<uint8_t>* septets);

// The characters of `septets`. An escape followed by a septet the extension
// table does not use stands for that septet's default character; an escape
// at the very end is dropped.
std::u32string decodeGsmSeptets(const std::vector<uint8_t>& septets);

// User data holding `header` octets, then zero fill bits up to the next
// septet boundary, then `septets` packed least significant bit first.
std::vector<uint8_t> packSeptets(const std::vector<uint8_t>& header,
                                 const std::vector<uint8_t>& septets);

// Septets a user-data header of `headerOctets` octets (length octet
// included) occupies with its fill bits.
int headerSeptets(int headerOctets);

// The septets of user data `octets` that holds `septetCount` septets in all,
// the first `skipSeptets` of which are the header and its fill bits; stops
// early when the octets run out.
std::vector<uint8_t> unpackSeptets(const std::vector<uint8_t>& octets, int septetCount,
                                   int skipSeptets);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_GSM7_H_
