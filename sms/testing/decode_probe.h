// Test helper: runs decodePdu on a copy of a PDU held in a buffer of exactly
// its size, with guard bytes after every output, and collects the outputs.
// The sanitizer build then catches any read past the text, and the guards
// any write past an output.
#ifndef TALVO_SMS_TESTING_DECODE_PROBE_H_
#define TALVO_SMS_TESTING_DECODE_PROBE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sms/gsm_charset.h"

namespace decode_probe {

// Output buffers as a caller lays them out, each followed by guard bytes
// that must survive every decode.
struct Outputs {
    static constexpr int kGuard = 8;
    char number[GsmCharset::kNumberSize + kGuard];
    char text[GsmCharset::kTextSize + kGuard];
    char firstTimeStamp[GsmCharset::kTimeStampSize + kGuard];
    char secondTimeStamp[GsmCharset::kTimeStampSize + kGuard];

    Outputs() {
        fill(number, GsmCharset::kNumberSize);
        fill(text, GsmCharset::kTextSize);
        fill(firstTimeStamp, GsmCharset::kTimeStampSize);
        fill(secondTimeStamp, GsmCharset::kTimeStampSize);
    }
    static void fill(char* buffer, int size) {
        std::memset(buffer, '#', size + kGuard);
        std::strcpy(buffer, "0");
    }
    static bool guardIntact(const char* buffer, int size) {
        for (int i = size; i < size + kGuard; ++i) {
            if (buffer[i] != '#') return false;
        }
        return true;
    }
    bool guardsIntact() const {
        return guardIntact(number, GsmCharset::kNumberSize) &&
               guardIntact(text, GsmCharset::kTextSize) &&
               guardIntact(firstTimeStamp, GsmCharset::kTimeStampSize) &&
               guardIntact(secondTimeStamp, GsmCharset::kTimeStampSize);
    }
};

struct Decoded {
    int result;
    std::string number;
    std::string text;
    int reference;
    std::string firstTimeStamp;
    std::string secondTimeStamp;
    int status;
    int kind;
    int headerFlag;
};

// Decodes a copy of `pdu` held in a buffer of exactly its size, so that the
// sanitizer build catches any read past the end of the text.
inline Decoded decode(const std::string& pdu) {
    std::unique_ptr<char[]> text(new char[pdu.size() + 1]);
    std::memcpy(text.get(), pdu.c_str(), pdu.size() + 1);
    GsmCharset charset;
    Outputs out;
    Decoded d;
    d.reference = -7;
    d.status = -7;
    d.kind = -7;
    d.headerFlag = -7;
    d.result = charset.decodePdu(text.get(), out.number, out.text, d.reference,
                                 out.firstTimeStamp, out.secondTimeStamp, d.status, d.kind,
                                 d.headerFlag);
    EXPECT_TRUE(out.guardsIntact()) << pdu;
    EXPECT_EQ(pdu, text.get()) << "the input was modified";
    d.number = out.number;
    d.text = out.text;
    d.firstTimeStamp = out.firstTimeStamp;
    d.secondTimeStamp = out.secondTimeStamp;
    return d;
}

}  // namespace decode_probe

#endif  // TALVO_SMS_TESTING_DECODE_PROBE_H_
