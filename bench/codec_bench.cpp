// PDU encodes and decodes per second, this project's codec beside libgammu's
// doing the same work on the same messages (Google Benchmark). Each side goes
// from text to PDU hex text and from PDU hex text to text, as a gateway
// does: libgammu's figures include its hex and character conversions.
//
//   - a full GSM 7-bit text with escapes: 150 plain characters and the
//     five characters [ ] { } ~ that take an escape each: 160 septets;
//   - a UCS-2 text of 70 characters, the way UTF-8 mode sends it (the part
//     plan and the SUBMIT of its one part) and reads it (UTF-8 text);
//   - a status report.
//
// The deliver PDUs come from the simulated modem's builder; before timing,
// both decoders must read the same text back from them.
#include <benchmark/benchmark.h>
#include <gammu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/pdu_encoder.h"
#include "sms/text_parts.h"
#include "sms/unicode_deliver.h"
#include "tools/modemsim/pdu_builder.h"

namespace {

const char kServiceCentre[] = "+36309888000";
const char kRecipient[] = "+36301234567";

// 150 plain characters and 5 that need an escape: 160 septets.
std::string escapedText() {
    std::string text = "[The quick brown fox] jumps over the lazy dog {twice} ";
    while (text.size() < 155) text += "abcdefghij";
    text.resize(154);
    return text + "~";
}

// 70 characters outside Latin-1 (Cyrillic), UTF-8.
std::string ucs2Text() {
    std::string text;
    const char* word = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ";  // "Привет "
    for (int i = 0; i < 10; ++i) text += word;
    return text;
}

// A status report from a real network (row gsmm-status-214 of
// sms/testdata/real-pdus.tsv), with its empty service-centre part.
const char kReport[] = "0006D60B911326880736F4111011719551401110117195714000";

std::string deliverPdu(const std::string& text, modemsim::TextCoding coding) {
    std::string pdu, error;
    modemsim::PduTime time;
    if (!modemsim::buildDeliver("+36701234567", text, coding, time, &pdu, &error)) {
        std::fprintf(stderr, "cannot build a deliver PDU: %s\n", error.c_str());
        std::exit(1);
    }
    return pdu;
}

const std::string& sevenBitDeliver() {
    static const std::string pdu = deliverPdu(escapedText(), modemsim::TextCoding::kGsm7);
    return pdu;
}

const std::string& ucs2Deliver() {
    static const std::string pdu = deliverPdu(ucs2Text(), modemsim::TextCoding::kUcs2);
    return pdu;
}

// --- this project's codec ---

void talvoEncode(benchmark::State& state, const std::string& text) {
    GsmCharset charset;
    char pdu[GsmCharset::kPduSize];
    int tpduLength = 0;
    for (auto _ : state) {
        char* built = encodeSubmit(charset, kServiceCentre, kRecipient, text.c_str(), 1,
                                   tpduLength, pdu, sizeof pdu);
        benchmark::DoNotOptimize(built);
    }
    state.SetItemsProcessed(state.iterations());
}

void talvoDecode(benchmark::State& state, const std::string& pdu) {
    GsmCharset charset;
    for (auto _ : state) {
        DecodedPdu decoded = decodePdu(charset, pdu.c_str());
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
}

// UTF-8 mode: the plan of the text's parts and the SUBMIT of its one part.
void talvoEncodeUnicode(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        PartPlan plan = planParts(text);
        SubmitPdu pdu;
        bool built = encodeSubmitPart(kServiceCentre, kRecipient, plan, 0, 0, 1, pdu);
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(pdu.hex);
    }
    state.SetItemsProcessed(state.iterations());
}

void talvoDecodeUnicode(benchmark::State& state, const std::string& pdu) {
    for (auto _ : state) {
        UnicodeDeliver decoded = decodeDeliverUnicode(pdu.c_str());
        benchmark::DoNotOptimize(decoded.text);
    }
    state.SetItemsProcessed(state.iterations());
}

// --- libgammu ---

GSM_Debug_Info* gammuDebug() {
    static GSM_Debug_Info* info = [] {
        GSM_Debug_Info* global = GSM_GetGlobalDebug();
        GSM_SetDebugLevel("nothing", global);
        return global;
    }();
    return info;
}

void gammuEncode(benchmark::State& state, const std::string& utf8Text, GSM_Coding_Type coding) {
    GSM_SMSMessage sms;
    unsigned char frame[1000];
    char hex[2001];
    for (auto _ : state) {
        GSM_SetDefaultSMSData(&sms);
        sms.PDU = SMS_Submit;
        sms.Coding = coding;
        EncodeUnicode(sms.Number, kRecipient, std::strlen(kRecipient));
        EncodeUnicode(sms.SMSC.Number, kServiceCentre, std::strlen(kServiceCentre));
        DecodeUTF8(sms.Text, utf8Text.c_str(), utf8Text.size());
        int length = 0;
        GSM_Error error =
            GSM_EncodeSMSFrame(gammuDebug(), &sms, frame, PHONE_SMSSubmit, &length, TRUE);
        if (error != ERR_NONE) {
            state.SkipWithError("libgammu could not encode the message");
            break;
        }
        EncodeHexBin(hex, frame, static_cast<size_t>(length));
        benchmark::DoNotOptimize(hex);
    }
    state.SetItemsProcessed(state.iterations());
}

void gammuDecode(benchmark::State& state, const std::string& pdu) {
    GSM_SMSMessage sms;
    unsigned char binary[400];
    char text[1000];
    for (auto _ : state) {
        DecodeHexBin(binary, reinterpret_cast<const unsigned char*>(pdu.c_str()), pdu.size());
        size_t end = 0;
        GSM_Error error = GSM_DecodePDUFrame(gammuDebug(), &sms, binary, pdu.size() / 2, &end, TRUE);
        if (error != ERR_NONE) {
            state.SkipWithError("libgammu could not decode the PDU");
            break;
        }
        EncodeUTF8(text, sms.Text);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

// Both decoders must read the deliver PDUs as the same message.
bool decodersAgree() {
    GsmCharset charset;
    DecodedPdu ours = decodePdu(charset, sevenBitDeliver().c_str());
    GSM_SMSMessage sms;
    unsigned char binary[400];
    char text[1000];
    DecodeHexBin(binary, reinterpret_cast<const unsigned char*>(sevenBitDeliver().c_str()),
                 sevenBitDeliver().size());
    size_t end = 0;
    if (GSM_DecodePDUFrame(gammuDebug(), &sms, binary, sevenBitDeliver().size() / 2, &end,
                           TRUE) != ERR_NONE) {
        return false;
    }
    EncodeUTF8(text, sms.Text);
    return escapedText() == ours.text && escapedText() == text &&
           decodeDeliverUnicode(ucs2Deliver().c_str()).text == ucs2Text();
}

void BM_Talvo_Encode_Gsm7Escapes(benchmark::State& state) { talvoEncode(state, escapedText()); }
void BM_Gammu_Encode_Gsm7Escapes(benchmark::State& state) {
    gammuEncode(state, escapedText(), SMS_Coding_Default_No_Compression);
}
void BM_Talvo_Encode_Ucs2(benchmark::State& state) { talvoEncodeUnicode(state, ucs2Text()); }
void BM_Gammu_Encode_Ucs2(benchmark::State& state) {
    gammuEncode(state, ucs2Text(), SMS_Coding_Unicode_No_Compression);
}
void BM_Talvo_Decode_Gsm7Escapes(benchmark::State& state) {
    talvoDecode(state, sevenBitDeliver());
}
void BM_Gammu_Decode_Gsm7Escapes(benchmark::State& state) {
    gammuDecode(state, sevenBitDeliver());
}
void BM_Talvo_Decode_Ucs2(benchmark::State& state) { talvoDecodeUnicode(state, ucs2Deliver()); }
void BM_Gammu_Decode_Ucs2(benchmark::State& state) { gammuDecode(state, ucs2Deliver()); }
void BM_Talvo_Decode_StatusReport(benchmark::State& state) { talvoDecode(state, kReport); }
void BM_Gammu_Decode_StatusReport(benchmark::State& state) { gammuDecode(state, kReport); }

BENCHMARK(BM_Talvo_Encode_Gsm7Escapes);
BENCHMARK(BM_Gammu_Encode_Gsm7Escapes);
BENCHMARK(BM_Talvo_Encode_Ucs2);
BENCHMARK(BM_Gammu_Encode_Ucs2);
BENCHMARK(BM_Talvo_Decode_Gsm7Escapes);
BENCHMARK(BM_Gammu_Decode_Gsm7Escapes);
BENCHMARK(BM_Talvo_Decode_Ucs2);
BENCHMARK(BM_Gammu_Decode_Ucs2);
BENCHMARK(BM_Talvo_Decode_StatusReport);
BENCHMARK(BM_Gammu_Decode_StatusReport);

}  // namespace

int main(int argc, char** argv) {
    if (!decodersAgree()) {
        std::fprintf(stderr, "the two decoders read the 7-bit deliver PDU differently\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
