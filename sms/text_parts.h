// How a UTF-8 text goes out as SMS: in the GSM 7-bit alphabet when every
// character has a form there (default alphabet or extension table), else in
// UCS-2 (UTF-16), and in how many parts. The daemon and talvo-sendsms count
// parts with this same plan.
#ifndef TALVO_SMS_TEXT_PARTS_H_
#define TALVO_SMS_TEXT_PARTS_H_

#include <string>
#include <vector>

#include "sms/text_encoding.h"

// What one SMS holds alone, and what a part of a concatenated message holds
// beside its six-octet concatenation header.
constexpr int kSinglePartSeptets = 160, kSinglePartUnits = 70, kConcatPartSeptets = 153,
              kConcatPartUnits = 67;
// The part count of a concatenation header is one octet.
constexpr int kMaxConcatParts = 255;

struct PlannedPart {
    std::vector<unsigned char> septets;  // kGsm7: GSM codes, an escape pair as 0x1B and its code
    std::vector<unsigned short> units;   // kUcs2: UTF-16 code units
};

struct PartPlan {
    bool validUtf8 = true;  // false: parts is empty
    // kGsm7 when every character has a GSM 7-bit form, else kUcs2; no
    // character is ever replaced by a look-alike.
    TextEncoding encoding = TextEncoding::kGsm7;
    // One part (maybe empty) for a text of at most 160 septets or 70 units;
    // else parts of at most 153 septets or 67 units each, filled in order,
    // never splitting an escape pair or a surrogate pair. The plan may hold
    // more than kMaxConcatParts parts; such a text cannot be sent.
    std::vector<PlannedPart> parts;
};

// The plan for `utf8Text`; the same text always gives the same plan.
PartPlan planParts(const std::string& utf8Text);

// One line for people: "GSM 7-bit, 2 parts", "UCS-2, 1 part", or "not valid
// UTF-8".
std::string describePlan(const PartPlan& plan);

#endif  // TALVO_SMS_TEXT_PARTS_H_
