// talvo_sms_pdu_tool: a line-oriented front end to the PDU codecs, used by
// the tests that compare them with another codec.
//
// Input lines (text fields as hex of their bytes, "-" for an empty field):
//   E <service centre> <destination> <text> <statusReport>
//   D <pdu>
// Output, one line each:
//   <pdu> <tpduLength>                       (or "FAIL" when it does not fit)
//   <result> <kind> <headerFlag> <reference> <status> <number> <text>
//       <firstTimeStamp> <secondTimeStamp>   (texts as hex, "-" when empty)
#include <iostream>
#include <sstream>
#include <string>

#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/pdu_encoder.h"

namespace {

int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    if (hex == "-") return bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
    }
    return bytes;
}

std::string toHex(const char* text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex.empty() ? "-" : hex;
}

void encodeLine(std::istringstream& fields) {
    std::string serviceCenter, destination, text;
    int statusReport = 0;
    fields >> serviceCenter >> destination >> text >> statusReport;
    serviceCenter = fromHex(serviceCenter);
    destination = fromHex(destination);
    text = fromHex(text);
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    if (encodeSubmit(charset, serviceCenter.c_str(), destination.c_str(), text.c_str(),
                     statusReport, tpduLength, pdu, sizeof(pdu)) == nullptr) {
        std::cout << "FAIL\n";
        return;
    }
    std::cout << pdu << ' ' << tpduLength << '\n';
}

void decodeLine(std::istringstream& fields) {
    std::string pdu;
    fields >> pdu;
    GsmCharset charset;
    DecodedPdu decoded = decodePdu(charset, pdu.c_str());
    std::cout << static_cast<int>(decoded.result) << ' ' << static_cast<int>(decoded.kind) << ' '
              << decoded.headerFlag << ' ' << decoded.reference << ' ' << decoded.status << ' '
              << toHex(decoded.number) << ' ' << toHex(decoded.text) << ' '
              << toHex(decoded.firstTimeStamp) << ' ' << toHex(decoded.secondTimeStamp) << '\n';
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string command;
        fields >> command;
        if (command == "E") {
            encodeLine(fields);
        } else if (command == "D") {
            decodeLine(fields);
        } else {
            std::cout << "?\n";
        }
    }
    return 0;
}
