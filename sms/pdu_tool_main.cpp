// talvo_sms_pdu_tool: a line-oriented front end to the PDU codecs, used by
// the tests that compare them with another codec.
//
// Input lines (text fields as hex of their bytes, "-" for an empty field):
//   E <service centre> <destination> <text> <statusReport>
//   D <pdu>
//   P <service centre> <destination> <UTF-8 text> <concatReference> <statusReport>
//   U <pdu>
// Output, one line each:
//   E: <pdu> <tpduLength>                    (or "FAIL" when it does not fit)
//   D: <result> <kind> <headerFlag> <reference> <status> <number> <text>
//       <firstTimeStamp> <secondTimeStamp>   (texts as hex, "-" when empty)
//   P: <encoding> <part count> then <pdu>:<tpduLength> for each part
//       (encoding 0 GSM 7-bit, 1 UCS-2; "INVALID" for text that is not
//       UTF-8; "FAIL" in place of a part that cannot be built)
//   U: <result> <encoding> <headerFlag> <concat present> <16-bit reference>
//       <reference> <count> <number> <sender> <timeStamp> <text>
//       (encoding 0 GSM 7-bit, 1 UCS-2, 2 8-bit data; texts as hex)
#include <iostream>
#include <sstream>
#include <string>

#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/pdu_encoder.h"
#include "sms/text_parts.h"
#include "sms/unicode_deliver.h"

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

std::string toHex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char byte : text) {
        unsigned char c = static_cast<unsigned char>(byte);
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

void planLine(std::istringstream& fields) {
    std::string serviceCenter, destination, text;
    int concatReference = 0, statusReport = 0;
    fields >> serviceCenter >> destination >> text >> concatReference >> statusReport;
    serviceCenter = fromHex(serviceCenter);
    destination = fromHex(destination);
    const PartPlan plan = planParts(fromHex(text));
    if (!plan.validUtf8) {
        std::cout << "INVALID\n";
        return;
    }
    std::cout << static_cast<int>(plan.encoding) << ' ' << plan.parts.size();
    for (size_t i = 0; i < plan.parts.size(); ++i) {
        SubmitPdu pdu;
        if (encodeSubmitPart(serviceCenter.c_str(), destination.c_str(), plan, i, concatReference,
                             statusReport, pdu)) {
            std::cout << ' ' << pdu.hex << ':' << pdu.tpduLength;
        } else {
            std::cout << " FAIL";
        }
    }
    std::cout << '\n';
}

void unicodeLine(std::istringstream& fields) {
    std::string pdu;
    fields >> pdu;
    const UnicodeDeliver d = decodeDeliverUnicode(pdu.c_str());
    std::cout << static_cast<int>(d.result) << ' ' << static_cast<int>(d.encoding) << ' '
              << d.headerFlag << ' ' << d.concat.present << ' ' << d.concat.sixteenBitReference
              << ' ' << d.concat.reference << ' ' << d.concat.count << ' ' << d.concat.number << ' '
              << toHex(d.sender) << ' ' << toHex(d.timeStamp) << ' ' << toHex(d.text) << '\n';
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
        } else if (command == "P") {
            planLine(fields);
        } else if (command == "U") {
            unicodeLine(fields);
        } else {
            std::cout << "?\n";
        }
    }
    return 0;
}
