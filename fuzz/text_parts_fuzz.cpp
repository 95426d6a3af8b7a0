// Fuzz target: planParts and encodeSubmitPart on arbitrary text. The input
// is a flags octet (status report, concatenation reference), a destination
// up to the first zero byte, and the text. A plan must give back exactly
// the text, keep every part within its size without splitting an escape or
// surrogate pair, and every part must encode to a PDU whose TPDU length
// matches its text; text that is not UTF-8 is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "sms/gsm_alphabet.h"
#include "sms/pdu_encoder.h"
#include "sms/text_parts.h"
#include "sms/utf8.h"

namespace {

bool isUpperHex(const std::string& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// The text a part gives back, and whether it ends cleanly (not inside an
// escape pair or a surrogate pair).
bool partText(const PartPlan& plan, const PlannedPart& part, std::string& text) {
    if (plan.encoding == TextEncoding::kGsm7) {
        for (size_t i = 0; i < part.septets.size(); ++i) {
            if (part.septets[i] > 0x7F) return false;
            if (part.septets[i] != kGsmEscape) {
                appendUtf8(gsmDefaultCharacter(part.septets[i]), text);
            } else if (i + 1 == part.septets.size()) {
                return false;
            } else {
                appendUtf8(gsmExtensionCharacter(part.septets[++i]), text);
            }
        }
        return true;
    }
    for (size_t i = 0; i < part.units.size(); ++i) {
        const char32_t unit = part.units[i];
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == part.units.size()) return false;
            const char32_t low = part.units[++i];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), text);
        } else {
            appendUtf8(unit, text);
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int flags = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t end = rest.find('\0');
    const std::string destination = end == std::string::npos ? "+12345" : rest.substr(0, end);
    const std::string text = end == std::string::npos ? rest : rest.substr(end + 1);

    const PartPlan plan = planParts(text);
    std::u32string codes;
    FUZZ_CHECK(plan.validUtf8 == decodeUtf8(text, codes));
    SubmitPdu pdu;
    if (!plan.validUtf8) {
        FUZZ_CHECK(plan.parts.empty());
        FUZZ_CHECK(!encodeSubmitPart("+1", destination.c_str(), plan, 0, flags, 1, pdu));
        return 0;
    }
    FUZZ_CHECK(!plan.parts.empty());

    const bool sevenBit = plan.encoding == TextEncoding::kGsm7;
    const size_t limit = plan.parts.size() == 1
                             ? (sevenBit ? kSinglePartSeptets : kSinglePartUnits)
                             : (sevenBit ? kConcatPartSeptets : kConcatPartUnits);
    std::string joined;
    for (const PlannedPart& part : plan.parts) {
        FUZZ_CHECK(sevenBit ? part.units.empty() : part.septets.empty());
        FUZZ_CHECK((sevenBit ? part.septets.size() : part.units.size()) <= limit);
        FUZZ_CHECK(partText(plan, part, joined));
    }
    FUZZ_CHECK(joined == text);

    // The first part, the last and one past it.
    const size_t count = plan.parts.size();
    for (size_t i : {size_t{0}, count - 1, count}) {
        const bool built =
            encodeSubmitPart("+358401234567", destination.c_str(), plan, i, flags, flags & 1, pdu);
        if (i == count || count > static_cast<size_t>(kMaxConcatParts)) {
            FUZZ_CHECK(!built && pdu.hex.empty() && pdu.tpduLength == 0);
            continue;
        }
        if (!built) {
            // Only an address too long for the PDU buffer is refused.
            FUZZ_CHECK(destination.size() > 40 && pdu.hex.empty());
            continue;
        }
        FUZZ_CHECK(pdu.hex.size() % 2 == 0 && isUpperHex(pdu.hex));
        FUZZ_CHECK(pdu.hex.size() < static_cast<size_t>(GsmCharset::kPduSize));
        const size_t serviceCenterOctets = static_cast<size_t>(
            GsmCharset::hexValue(pdu.hex[0]) * 16 + GsmCharset::hexValue(pdu.hex[1]));
        FUZZ_CHECK(pdu.hex.size() / 2 ==
                   1 + serviceCenterOctets + static_cast<size_t>(pdu.tpduLength));
    }
    return 0;
}
