// Runs the decoders over PDUs captured from real phones and carriers
// (testdata/real-pdus.tsv). Where the gateway's Latin-1 rules match the
// standard decoding (digits of numbers, time stamps, plain 7-bit and Latin-1
// texts, references, status values) the results must agree with the file;
// the UTF-8 decoder must give every SMS-DELIVER its text, its 8-bit data and
// its concatenation element as the file states them; on every row both
// decoders must stay within their input and outputs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sms/decoded_pdu.h"
#include "sms/testing/decode_probe.h"
#include "sms/text_encoding.h"
#include "sms/unicode_deliver.h"
#include "sms/utf8.h"

namespace {

using Row = std::map<std::string, std::string>;

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.push_back("");
    return fields;
}

std::vector<Row> readRows() {
    std::ifstream in(TALVO_REAL_PDUS_TSV);
    EXPECT_TRUE(in.is_open()) << TALVO_REAL_PDUS_TSV;
    std::string line;
    std::getline(in, line);
    std::vector<std::string> columns = splitTabs(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> fields = splitTabs(line);
        Row row;
        for (size_t i = 0; i < columns.size(); ++i) {
            row[columns[i]] = i < fields.size() ? fields[i] : "";
        }
        rows.push_back(row);
    }
    return rows;
}

// The file writes backslash, tab, newline and carriage return escaped.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else
            out += next;
    }
    return out;
}

// UTF-8 to Latin-1; false when a character lies beyond U+00FF.
bool toLatin1(const std::string& utf8, std::string& latin1) {
    std::u32string codes;
    if (!decodeUtf8(utf8, codes)) return false;
    latin1.clear();
    for (char32_t code : codes) {
        if (code > 0xFF) return false;
        latin1 += static_cast<char>(code);
    }
    return true;
}

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

using decode_probe::decode;

void expectNumberDigits(const Row& row, const DecodedPdu& d) {
    std::string digits = row.at("number");
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    if (!allDigits(digits)) return;  // alphanumeric senders and * # digits
    EXPECT_EQ("+" + digits, d.number);
}

void checkDeliver(const Row& row, const DecodedPdu& d) {
    ASSERT_EQ(PduResult::kReceivedMessage, d.result);
    EXPECT_EQ(PduKind::kDeliver, d.kind);
    EXPECT_EQ(row.at("udh") == "1" ? 1 : 0, d.headerFlag);
    EXPECT_EQ(0, d.reference);
    EXPECT_EQ(0, d.status);
    EXPECT_EQ(row.at("scts"), d.firstTimeStamp);
    EXPECT_STREQ("", d.secondTimeStamp);
    expectNumberDigits(row, d);

    // Texts the gateway writes as the standard reads them: 7-bit (DCS 00,
    // F0) or 16-bit (DCS 08), after whatever header they carry, with all
    // characters within Latin-1. GSM 0x06 (u with grave) is the one 7-bit
    // letter the gateway reads otherwise.
    const std::string& dcs = row.at("dcs");
    const bool sevenBit = dcs == "00" || dcs == "F0";
    if (!sevenBit && dcs != "08") return;
    std::string expected;
    if (!toLatin1(unescape(row.at("text_utf8")), expected)) return;
    if (sevenBit && expected.find('\xF9') != std::string::npos) return;
    EXPECT_EQ(expected, d.text);
}

void checkStatusReport(const Row& row, const DecodedPdu& d) {
    const bool notYetReceived = row.at("dt").compare(0, 2, "00") == 0;
    ASSERT_EQ(notYetReceived ? PduResult::kReportNotYetReceived : PduResult::kStatusReport,
              d.result);
    EXPECT_EQ(PduKind::kStatusReport, d.kind);
    EXPECT_EQ(row.at("udh") == "1" ? 1 : 0, d.headerFlag);
    EXPECT_EQ(std::stoi(row.at("mr")), d.reference);
    EXPECT_EQ(std::stoi(row.at("st"), nullptr, 16), d.status);
    EXPECT_EQ(row.at("scts"), d.firstTimeStamp);
    EXPECT_EQ(notYetReceived ? "" : row.at("dt"), d.secondTimeStamp);
    EXPECT_STREQ("", d.text);
    expectNumberDigits(row, d);
}

TEST(RealPdusTest, AgreesWithTheStandardDecodingWhereTheRulesMeet) {
    std::vector<Row> rows = readRows();
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at("id") + " " + row.at("pdu"));
        DecodedPdu d = decode(row.at("pdu"));
        const std::string& kind = row.at("kind");
        if (kind == "deliver") {
            checkDeliver(row, d);
        } else if (kind == "status") {
            checkStatusReport(row, d);
        } else {
            // A stored SMS-SUBMIT takes the status-report path: whatever it
            // yields, it is never taken for a received message.
            EXPECT_EQ(PduKind::kStatusReport, d.kind);
            EXPECT_NE(PduResult::kReceivedMessage, d.result);
        }
    }
}

// What the notes column says of a row's header and 8-bit data, in the forms
// "UDH: concat8 ref 4C part 2/2" and "8-bit UD after UDH: <hex>".
struct NotedFacts {
    bool concat = false;
    bool sixteenBit = false;
    int reference = 0, number = 0, count = 0;
    std::string eightBitData;
};

NotedFacts notedFacts(const std::string& notes) {
    NotedFacts facts;
    std::smatch match;
    static const std::regex kConcat("concat(8|16) ref ([0-9A-F]+) part ([0-9]+)/([0-9]+)");
    if (std::regex_search(notes, match, kConcat)) {
        facts.concat = true;
        facts.sixteenBit = match[1] == "16";
        facts.reference = std::stoi(match[2], nullptr, 16);
        facts.number = std::stoi(match[3]);
        facts.count = std::stoi(match[4]);
    }
    static const std::regex kEightBit("8-bit UD after UDH: ([0-9A-F]+)");
    if (std::regex_search(notes, match, kEightBit)) facts.eightBitData = match[1];
    return facts;
}

// The alphabet each data coding scheme of the file means (3GPP TS 23.038).
TextEncoding encodingOfRow(const std::string& dcs) {
    if (dcs == "04" || dcs == "06" || dcs == "F4" || dcs == "F5") return TextEncoding::kEightBit;
    if (dcs == "08" || dcs == "19") return TextEncoding::kUcs2;
    return TextEncoding::kGsm7;  // 00, 03, 11, F0, F1
}

TEST(RealPdusTest, Utf8DecoderGivesEveryDeliverItsText) {
    int delivers = 0, parts = 0, eightBit = 0;
    for (const Row& row : readRows()) {
        if (row.at("kind") != "deliver") continue;
        SCOPED_TRACE(row.at("id") + " " + row.at("pdu"));
        const UnicodeDeliver u = decode_probe::decodeUnicode(row.at("pdu"));
        const DecodedPdu latin = decode(row.at("pdu"));
        ASSERT_EQ(PduResult::kReceivedMessage, u.result);
        EXPECT_EQ(latin.number, u.sender);
        EXPECT_EQ(row.at("scts"), u.timeStamp);
        EXPECT_EQ(row.at("udh") == "1" ? 1 : 0, u.headerFlag);
        ++delivers;

        const TextEncoding encoding = encodingOfRow(row.at("dcs"));
        EXPECT_EQ(encoding, u.encoding);
        const NotedFacts facts = notedFacts(row.at("notes"));
        if (encoding == TextEncoding::kEightBit) {
            ASSERT_FALSE(facts.eightBitData.empty()) << "the notes give no 8-bit data";
            EXPECT_EQ(facts.eightBitData, u.text);
            ++eightBit;
        } else {
            EXPECT_EQ(unescape(row.at("text_utf8")), u.text);
        }
        EXPECT_EQ(facts.concat, u.concat.present);
        if (facts.concat) {
            EXPECT_EQ(facts.sixteenBit, u.concat.sixteenBitReference);
            EXPECT_EQ(facts.reference, u.concat.reference);
            EXPECT_EQ(facts.number, u.concat.number);
            EXPECT_EQ(facts.count, u.concat.count);
            ++parts;
        }
    }
    // The file's own mix: a change to it shows here.
    EXPECT_EQ(48, delivers);
    EXPECT_EQ(9, parts);
    EXPECT_EQ(7, eightBit);
}

TEST(RealPdusTest, EveryPrefixOfEveryRowIsHandled) {
    for (const Row& row : readRows()) {
        const std::string& pdu = row.at("pdu");
        for (size_t length = 0; length < pdu.size(); ++length) {
            // decode() checks the input and the fields' ends; a usable
            // prefix must still carry a sender and a whole time stamp.
            DecodedPdu d = decode(pdu.substr(0, length));
            UnicodeDeliver u = decode_probe::decodeUnicode(pdu.substr(0, length));
            if (u.result != PduResult::kNothingUsable) {
                EXPECT_EQ(PduResult::kReceivedMessage, d.result) << row.at("id") << " " << length;
                EXPECT_EQ(d.number, u.sender) << row.at("id") << " " << length;
                EXPECT_EQ(d.firstTimeStamp, u.timeStamp) << row.at("id") << " " << length;
            }
            if (d.result == PduResult::kNothingUsable) continue;
            EXPECT_EQ('+', d.number[0]) << row.at("id") << " " << length;
            EXPECT_EQ(19u, std::strlen(d.firstTimeStamp)) << row.at("id") << " " << length;
        }
    }
}

}  // namespace
