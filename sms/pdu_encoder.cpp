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
    SeptetPacker(char* out, size_t outSize) : out_(out), outSize_(outSize) {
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
    int bitCount_ = 0;
    bool fitted_ = true;
};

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
    tpduLength = 0;
    if (pduSize == 0) return nullptr;
    pdu[0] = '\0';
    size_t position = 0;
    bool fitted = true;

    // Service-centre information: its octet count (type octet and digit
    // octets), then the address without a digit count.
    size_t serviceCenterOctets = 1 + (countDigits(serviceCenter) + 1) / 2;
    fitted =
        GsmCharset::appendHexByte(static_cast<int>(serviceCenterOctets), pdu, pduSize, position);
    if (fitted) {
        fitted = encodeAddress(serviceCenter, false, pdu + position, pduSize - position);
        position += std::strlen(pdu + position);
    }

    const size_t tpduStart = position;
    int firstOctet = kFirstOctetSubmit | (statusReport == 1 ? kStatusReportRequest : 0);
    fitted = fitted && GsmCharset::appendHexByte(firstOctet, pdu, pduSize, position);
    fitted = fitted && GsmCharset::appendHexByte(0x00, pdu, pduSize, position);  // TP-MR
    if (fitted) {
        fitted = encodeAddress(destination, true, pdu + position, pduSize - position);
        position += std::strlen(pdu + position);
    }
    fitted = fitted && GsmCharset::appendHexByte(0x00, pdu, pduSize, position);  // TP-PID
    fitted = fitted && GsmCharset::appendHexByte(0x00, pdu, pduSize, position);  // TP-DCS: 7-bit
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
