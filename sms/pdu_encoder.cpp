// encodeSubmit and its parts: the service-centre and destination addresses,
// the fixed TPDU octets and the packed 7-bit text.
#include "sms/pdu_encoder.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kTypeInternational = 0x91;
constexpr int kTypeUnknown = 0x81;
constexpr int kFirstOctetSubmit = 0x01;
constexpr int kStatusReportRequest = 0x20;
// TP-VPF 10: a validity period in its relative form, one octet after TP-DCS.
constexpr int kRelativeValidityFormat = 0x10;
// TP-DCS bit 4: bits 1 and 0 give the message class; class 0 is 00.
constexpr int kMessageClassZero = 0x10;
constexpr int kHeaderIndicator = 0x40;
constexpr int kDataCodingSevenBit = 0x00;
constexpr int kDataCodingUcs2 = 0x08;
// The concatenation header of a part: TP-UDHL 5, element 0x00 of 3 octets
// (reference, count, number).
constexpr int kConcatHeader[] = {0x05, 0x00, 0x03};
constexpr int kConcatHeaderOctets = 6;
// The fill bits after it: 7-bit text starts on the septet boundary at bit 49.
constexpr int kConcatHeaderSeptets = 7;
constexpr int kConcatFillBits = kConcatHeaderSeptets * 7 - kConcatHeaderOctets * 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t countDigits(const char* number) {
    size_t count = 0;
    for (const char* p = number; *p != '\0'; ++p) {
        if (isDigit(*p)) ++count;
    }
    return count;
}

// Packs septets into octets, lowest bits first, and writes each completed
// octet as two hex digits.
class SeptetPacker {
  public:
    // `fillBits` zero bits come first, so that the first septet starts on a
    // septet boundary after a user-data header.
    SeptetPacker(char* out, size_t outSize, int fillBits = 0)
        : out_(out), outSize_(outSize), bitCount_(fillBits) {
        if (outSize_ > 0) out_[0] = '\0';
    }

    void add(int septet) {
        bits_ |= static_cast<uint32_t>(septet & 0x7F) << bitCount_;
        bitCount_ += 7;
        while (bitCount_ >= 8) {
            write(bits_ & 0xFF);
            bits_ >>= 8;
            bitCount_ -= 8;
        }
    }

    // Writes the bits left over as one last octet with zero fill bits.
    void finish() {
        if (bitCount_ > 0) write(bits_ & 0xFF);
        bits_ = 0;
        bitCount_ = 0;
    }

    bool fitted() const { return fitted_; }

  private:
    void write(uint32_t octet) {
        if (!GsmCharset::appendHexByte(static_cast<int>(octet), out_, outSize_, position_)) {
            fitted_ = false;
        }
    }

    char* out_;
    size_t outSize_;
    size_t position_ = 0;
    uint32_t bits_ = 0;
    int bitCount_;
    bool fitted_ = true;
};

// The first octet of an SMS-SUBMIT: TP-SRR and TP-VPF as `options` ask,
// TP-UDHI when the user data begins with a header.
int submitFirstOctet(const SubmitOptions& options, bool withHeader) {
    return kFirstOctetSubmit | (options.statusReport ? kStatusReportRequest : 0) |
           (options.validityPeriod >= 0 ? kRelativeValidityFormat : 0) |
           (withHeader ? kHeaderIndicator : 0);
}

// Writes the service-centre information and the SMS-SUBMIT octets up to
// TP-VP (TP-DCS when `options` ask for no validity period) at `position`,
// and sets tpduStart to where the TPDU begins.
bool appendSubmitHead(const char* serviceCenter, const char* destination, int firstOctet,
                      int dataCodingScheme, const SubmitOptions& options, char* pdu,
                      size_t pduSize, size_t& position, size_t& tpduStart) {
    // Service-centre information: its octet count (type octet and digit
    // octets), then the address without a digit count. A service centre
    // without digits is the zero-length address "00": the phone then uses
    // the one stored on the SIM (AT+CSCA).
    const size_t serviceCenterDigits = countDigits(serviceCenter);
    size_t serviceCenterOctets = serviceCenterDigits == 0 ? 0 : 1 + (serviceCenterDigits + 1) / 2;
    bool fitted =
        GsmCharset::appendHexByte(static_cast<int>(serviceCenterOctets), pdu, pduSize, position);
    if (fitted && serviceCenterOctets > 0) {
        fitted = encodeAddress(serviceCenter, false, pdu + position, pduSize - position);
        position += std::strlen(pdu + position);
    }

    tpduStart = position;
    fitted = fitted && GsmCharset::appendHexByte(firstOctet, pdu, pduSize, position);
    fitted = fitted && GsmCharset::appendHexByte(0x00, pdu, pduSize, position);  // TP-MR
    if (fitted) {
        fitted = encodeAddress(destination, true, pdu + position, pduSize - position);
        position += std::strlen(pdu + position);
    }
    fitted = fitted && GsmCharset::appendHexByte(0x00, pdu, pduSize, position);  // TP-PID
    if (options.flash) dataCodingScheme |= kMessageClassZero;
    fitted = fitted && GsmCharset::appendHexByte(dataCodingScheme, pdu, pduSize, position);
    if (options.validityPeriod >= 0) {
        fitted = fitted &&
                 GsmCharset::appendHexByte(options.validityPeriod & 0xFF, pdu, pduSize, position);
    }
    return fitted;
}

}  // namespace

bool encodeAddress(const char* number, bool withDigitCount, char* out, size_t outSize) {
    if (outSize == 0) return false;
    out[0] = '\0';
    size_t position = 0;
    size_t digitCount = countDigits(number);
    int type = number[0] == '+' ? kTypeInternational : kTypeUnknown;
    if (withDigitCount &&
        !GsmCharset::appendHexByte(static_cast<int>(digitCount), out, outSize, position)) {
        return false;
    }
    if (!GsmCharset::appendHexByte(type, out, outSize, position)) return false;

    // The digits (and the filler that completes an odd count) are written in
    // reading order first, then each pair is exchanged in place.
    size_t digitsStart = position;
    size_t paddedCount = digitCount + (digitCount % 2);
    if (paddedCount >= outSize - position) return false;
    for (const char* p = number; *p != '\0'; ++p) {
        if (isDigit(*p)) out[position++] = *p;
    }
    if (digitCount % 2 != 0) out[position++] = 'F';
    out[position] = '\0';
    return GsmCharset::swapSemiOctets(out + digitsStart, out + digitsStart, outSize - digitsStart);
}

bool packSeptets(const GsmCharset& charset, const char* text, char* out, size_t outSize) {
    SeptetPacker packer(out, outSize);
    const size_t budget = std::strlen(text);
    size_t septets = 0;
    for (size_t i = 0; septets < budget; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int code = charset.latinToExtAt(c);
        if (code == GsmCharset::kNotEscaped) {
            packer.add(charset.latinToGsmAt(c));
            septets += 1;
        } else if (budget - septets == 1) {
            packer.add(' ');
            septets += 1;
        } else {
            packer.add(GsmCharset::kEscape);
            packer.add(code);
            septets += 2;
        }
    }
    packer.finish();
    return packer.fitted();
}

char* encodeSubmit(const GsmCharset& charset, const char* serviceCenter, const char* destination,
                   const char* text, int statusReport, int& tpduLength, char* pdu, size_t pduSize) {
    SubmitOptions options;
    options.statusReport = statusReport == 1;
    return encodeSubmit(charset, serviceCenter, destination, text, options, tpduLength, pdu,
                        pduSize);
}

char* encodeSubmit(const GsmCharset& charset, const char* serviceCenter, const char* destination,
                   const char* text, const SubmitOptions& options, int& tpduLength, char* pdu,
                   size_t pduSize) {
    tpduLength = 0;
    if (pduSize == 0) return nullptr;
    pdu[0] = '\0';
    size_t position = 0;
    size_t tpduStart = 0;
    bool fitted = appendSubmitHead(serviceCenter, destination, submitFirstOctet(options, false),
                                   kDataCodingSevenBit, options, pdu, pduSize, position,
                                   tpduStart);
    fitted = fitted &&
             GsmCharset::appendHexByte(static_cast<int>(std::strlen(text) & 0xFF), pdu, pduSize,
                                       position);  // TP-UDL
    if (fitted) {
        fitted = packSeptets(charset, text, pdu + position, pduSize - position);
        position += std::strlen(pdu + position);
    }

    if (!fitted) {
        pdu[0] = '\0';
        return nullptr;
    }
    tpduLength = static_cast<int>((position - tpduStart) / 2);
    return pdu;
}

bool encodeSubmitPart(const char* serviceCenter, const char* destination, const PartPlan& plan,
                      size_t index, int concatReference, int statusReport, SubmitPdu& out) {
    SubmitOptions options;
    options.statusReport = statusReport == 1;
    return encodeSubmitPart(serviceCenter, destination, plan, index, concatReference, options, out);
}

bool encodeSubmitPart(const char* serviceCenter, const char* destination, const PartPlan& plan,
                      size_t index, int concatReference, const SubmitOptions& options,
                      SubmitPdu& out) {
    out = SubmitPdu();
    const size_t count = plan.parts.size();
    if (index >= count || count > static_cast<size_t>(kMaxConcatParts)) return false;
    const PlannedPart& part = plan.parts[index];
    const bool concatenated = count > 1;
    const bool sevenBit = plan.encoding == TextEncoding::kGsm7;

    char pdu[GsmCharset::kPduSize];
    pdu[0] = '\0';
    size_t position = 0;
    size_t tpduStart = 0;
    bool fitted = appendSubmitHead(serviceCenter, destination,
                                   submitFirstOctet(options, concatenated),
                                   sevenBit ? kDataCodingSevenBit : kDataCodingUcs2, options, pdu,
                                   sizeof pdu, position, tpduStart);

    // TP-UDL: septets of header and text for 7-bit data, else octets.
    size_t userDataLength = sevenBit ? part.septets.size() : 2 * part.units.size();
    if (concatenated) userDataLength += sevenBit ? kConcatHeaderSeptets : kConcatHeaderOctets;
    fitted = fitted && userDataLength <= 0xFF &&
             GsmCharset::appendHexByte(static_cast<int>(userDataLength), pdu, sizeof pdu, position);
    if (concatenated) {
        for (int octet : kConcatHeader) {
            fitted = fitted && GsmCharset::appendHexByte(octet, pdu, sizeof pdu, position);
        }
        const int header[] = {concatReference & 0xFF, static_cast<int>(count),
                              static_cast<int>(index + 1)};
        for (int octet : header) {
            fitted = fitted && GsmCharset::appendHexByte(octet, pdu, sizeof pdu, position);
        }
    }
    if (fitted && sevenBit) {
        SeptetPacker packer(pdu + position, sizeof pdu - position,
                            concatenated ? kConcatFillBits : 0);
        for (unsigned char septet : part.septets) packer.add(septet);
        packer.finish();
        fitted = packer.fitted();
        position += std::strlen(pdu + position);
    } else if (fitted) {
        for (unsigned short unit : part.units) {
            fitted = fitted && GsmCharset::appendHexByte(unit >> 8, pdu, sizeof pdu, position) &&
                     GsmCharset::appendHexByte(unit & 0xFF, pdu, sizeof pdu, position);
        }
    }
    if (!fitted) return false;
    out.hex.assign(pdu, position);
    out.tpduLength = static_cast<int>((position - tpduStart) / 2);
    return true;
}
