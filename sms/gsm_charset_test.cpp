// The alphabet tables, checked through the codecs against PDUs that
// python3-gammu 3.2 made (gammu.EncodePDU, pasted here once), and the hex
// helpers.
#include "sms/gsm_charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sms/decoded_pdu.h"
#include "sms/pdu_encoder.h"
#include "sms/testing/decode_probe.h"
#include "sms/utf8.h"

namespace {

// The GSM 7-bit default alphabet of 3GPP TS 23.038 (6.2.1), codes 0x00 to
// 0x7F in order but for the escape 0x1B, then the characters of its
// extension table (6.2.1.1) in code order: 0x0A form feed, 0x14 ^, 0x28 {,
// 0x29 }, 0x2F \, 0x3C [, 0x3D ~, 0x3E ], 0x40 | and 0x65 euro sign.
const char kAlphabet[] =
    "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà"
    "\f^{}\\[~]|€";

// gammu.EncodePDU of kAlphabet as an SMS-DELIVER from +12345: TP-UDL 0x93,
// 127 septets and 10 escape pairs.
const char kAlphabetDeliver[] =
    "04912143F50005912143F5000030407151322500938080604028180E888462C168381E90886442A9582E"
    "988C86D3F17C4021D18854329D5029D58AD572BD6031D98C56B3DD7039DD8ED7F3FD8041E19058341E91"
    "49E592D9743EA151E9945AB55EB159ED96DBF57EC161F1985C369FD169F59ADD76BFE171F99C5EB7DFF1"
    "79FD9EDFF7FF378A0D6583DAA436AF0D6FD3DBF836C04D19";

// The byte the gateway writes for a character of the alphabet: its Latin-1
// byte, except for the three it writes otherwise.
char gatewayByte(char32_t c) {
    if (c >= U'\u0391' && c <= U'\u03A9') return '\xB6';  // Greek capitals: pilcrow
    if (c == U'\u00F9') return '\xFA';                    // GSM 0x06, u with grave, as u with acute
    if (c == U'\u20AC') return '\xA4';                    // the euro sign where ISO 8859-15 has it
    return static_cast<char>(c);
}

TEST(GsmCharsetTest, ReadsTheWholeAlphabet) {
    std::u32string codes;
    ASSERT_TRUE(decodeUtf8(kAlphabet, codes));
    ASSERT_EQ(137u, codes.size());
    std::string expected;
    for (char32_t c : codes) expected += gatewayByte(c);

    DecodedPdu d = decode_probe::decode(kAlphabetDeliver);
    EXPECT_EQ(PduResult::kReceivedMessage, d.result);
    EXPECT_EQ("+12345", std::string(d.number));
    EXPECT_EQ(expected, d.text);
}

// Bytes 0x80 to 0xFF go out as GSM characters: 0x80 to 0xAF as the letters
// of code page 437 (the IBM PC character set), 0xB0 to 0xBF as spaces and
// 0xC0 to 0xFF as Latin-1, a letter that the GSM alphabet lacks as the
// nearest one it has. Row by row, the bytes and what a phone shows:
//   80 ÇüéâäàåçêëèïîìÄÅ  ÇüéääàåÇééèìììÄÅ
//   90 ÉæÆôöòûùÿÖÜ¢£¥₧ƒ  EæÆööòüù_ÖÜà£¥_¿
//   A0 áíóúñÑªº¿⌐¬½¼¡«»  àìòùñÑ"¤¿__  ¡<>
//   B0 (anything)        sixteen spaces
//   C0 ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ  AAAAAÅÆÇÉÉÉÉIIII
//   D0 ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß  DÑOOÖOÖ 0UUUÜYΠß
//   E0 àáâãäåæçèéêëìíîï  àààääåæcèéééìììì
//   F0 ðñòóôõö÷øùúûüýþÿ  öñòòööö/0ùùüüyPy
// The golden is gammu.EncodePDU of what the phone shows.
TEST(GsmCharsetTest, SendsTheUpperHalfAsNearGsmCharacters) {
    std::string text;
    for (int byte = 0x80; byte <= 0xFF; ++byte) text += static_cast<char>(byte);
    const std::string golden =
        "04912143F5210005912143F5000080097F61BFFF3F128502E170386C1DC50E87CF47F80D11AEF71F1844"
        "C0FF03C2D0EF8A48E048040402F27C2010080402814020100804028140C16030187470129FCFE7934C26"
        "93C4EEF3C97D7241B06AB5EACD5A3CFFFF7FBF7F74C68442A170381C0EFC3E02C1E7F35F3083C1EFCF43"
        "F3";
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    ASSERT_NE(nullptr, encodeSubmit(charset, "+12345", "+12345", text.c_str(), 1, tpduLength, pdu,
                                    sizeof(pdu)));
    EXPECT_EQ(golden, pdu);
}

TEST(GsmCharsetTest, RoundTripsThatDoNotGiveBackTheSameCode) {
    GsmCharset charset;
    // Received pound sign, A with diaeresis and Greek capitals come back as
    // other codes when sent again.
    EXPECT_EQ(0x06, charset.latinToGsmAt(charset.gsmToLatinAt(0x01)));
    EXPECT_EQ(0x41, charset.latinToGsmAt(charset.gsmToLatinAt(0x5B)));
    EXPECT_EQ(0x20, charset.latinToGsmAt(charset.gsmToLatinAt(0x13)));
    // GSM 0x24 and escape 0x65 both give 0xA4, which is sent as 0x7D.
    EXPECT_EQ(0xA4, charset.gsmToLatinAt(0x24));
    EXPECT_EQ(0xA4, charset.extToLatinAt(0x65));
    EXPECT_EQ(0x7D, charset.latinToGsmAt(0xA4));
    // Underscore both ways; the backquote is sent as GSM 0x60, which reads as 0xBF.
    EXPECT_EQ(0x11, charset.latinToGsmAt('_'));
    EXPECT_EQ('_', charset.gsmToLatinAt(0x11));
    EXPECT_EQ(0x60, charset.latinToGsmAt('`'));
    EXPECT_EQ(0xBF, charset.gsmToLatinAt(0x60));
    EXPECT_EQ(0x79, charset.latinToGsmAt(0xFF));
    EXPECT_EQ(0x20, charset.latinToGsmAt(0xB6));
}

TEST(GsmCharsetTest, HexValueKnowsOnlyUpperCaseDigits) {
    const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i, GsmCharset::hexValue(digits[i]));
    EXPECT_NE(10, GsmCharset::hexValue('a'));
    EXPECT_GT(GsmCharset::hexValue('a'), 15);
}

TEST(GsmCharsetTest, HexDigitIsUpperCase) {
    std::string digits;
    for (int i = 0; i < 16; ++i) digits += GsmCharset::hexDigit(i);
    EXPECT_EQ("0123456789ABCDEF", digits);
}

TEST(GsmCharsetTest, AppendHexByteWritesLowEightBitsAndAdvances) {
    char text[8];
    size_t position = 0;
    EXPECT_TRUE(GsmCharset::appendHexByte(0x1A5, text, sizeof(text), position));
    EXPECT_TRUE(GsmCharset::appendHexByte(0x0F, text, sizeof(text), position));
    EXPECT_TRUE(GsmCharset::appendHexByte(-1, text, sizeof(text), position));
    EXPECT_EQ(6u, position);
    EXPECT_STREQ("A50FFF", text);
}

TEST(GsmCharsetTest, AppendHexByteRefusesToOverrun) {
    char text[6] = {'#', '#', '#', '#', '#', '#'};
    size_t position = 0;
    EXPECT_TRUE(GsmCharset::appendHexByte(0x12, text, 4, position));
    EXPECT_FALSE(GsmCharset::appendHexByte(0x34, text, 4, position));
    EXPECT_EQ(2u, position);
    EXPECT_STREQ("12", text);
    EXPECT_EQ('#', text[3]);
    EXPECT_EQ('#', text[4]);
}

struct SwapCase {
    const char* text;
    size_t outSize;
    bool fitted;
    const char* result;
};

TEST(GsmCharsetTest, SwapSemiOctets) {
    const SwapCase cases[] = {
        {"1234", 8, true, "2143"}, {"", 1, true, ""},         {"12345F", 7, true, "2143F5"},
        {"123", 8, true, "213"},   {"1234", 5, true, "2143"}, {"1234", 4, false, "21"},
        {"123", 3, false, "21"},   {"12", 1, false, ""},
    };
    for (const SwapCase& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(c.fitted, GsmCharset::swapSemiOctets(c.text, out, c.outSize)) << c.text;
        EXPECT_STREQ(c.result, out) << c.text << " in " << c.outSize;
        EXPECT_EQ('#', out[c.outSize]);
    }
}

TEST(GsmCharsetTest, SwapSemiOctetsInPlace) {
    char text[] = "0123456789";
    EXPECT_TRUE(GsmCharset::swapSemiOctets(text, text, sizeof(text)));
    EXPECT_STREQ("1032547698", text);
}

}  // namespace
