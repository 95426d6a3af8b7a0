// Test helper: runs decodePdu (or decodeDeliverUnicode) on a copy of a PDU
// held in a buffer of exactly its size, so that the sanitizer build catches
// any read past the text, and checks that the input is unchanged and every
// text field of the result is zero-terminated within its buffer.
#ifndef TALVO_SMS_TESTING_DECODE_PROBE_H_
#define TALVO_SMS_TESTING_DECODE_PROBE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sms/decoded_pdu.h"
#include "sms/gsm_charset.h"
#include "sms/pdu_decoder.h"
#include "sms/unicode_deliver.h"

namespace decode_probe {

inline bool terminatedWithin(const char* field, size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

inline DecodedPdu decode(const std::string& pdu) {
    std::unique_ptr<char[]> text(new char[pdu.size() + 1]);
    std::memcpy(text.get(), pdu.c_str(), pdu.size() + 1);
    GsmCharset charset;
    DecodedPdu decoded = decodePdu(charset, text.get());
    EXPECT_EQ(pdu, text.get()) << "the input was modified";
    EXPECT_TRUE(terminatedWithin(decoded.number, sizeof(decoded.number)) &&
                terminatedWithin(decoded.text, sizeof(decoded.text)) &&
                terminatedWithin(decoded.firstTimeStamp, sizeof(decoded.firstTimeStamp)) &&
                terminatedWithin(decoded.secondTimeStamp, sizeof(decoded.secondTimeStamp)))
        << pdu;
    return decoded;
}

inline UnicodeDeliver decodeUnicode(const std::string& pdu) {
    std::unique_ptr<char[]> text(new char[pdu.size() + 1]);
    std::memcpy(text.get(), pdu.c_str(), pdu.size() + 1);
    UnicodeDeliver decoded = decodeDeliverUnicode(text.get());
    EXPECT_EQ(pdu, text.get()) << "the input was modified";
    return decoded;
}

}  // namespace decode_probe

#endif  // TALVO_SMS_TESTING_DECODE_PROBE_H_
