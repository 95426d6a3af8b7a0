/*
 * Turns the deliver command's argument list into a DeliverOptions, checking each option value as
 * it is read and checking the positional arguments and the reference after the loop. parseNumber
 * is the base check that every other parser goes through. digitsAt applies it to a fixed-width
 * field, and parseTimeStamp calls parseZone for any text after its first 19 characters.
 * parseTimeStamp and parseDeliverOptions build a local copy and write the caller's object only on
 * success.
 */
#include "tools/modemsim/deliver_options.h"

#include <cstdlib>

namespace modemsim {

namespace {

const int kMaxPartNumber = 255;
// 19:45 is 19*4+3 = 79 quarters, the largest zone parseZone accepts.
const int kMaxZoneQuarters = 79;

// Digits only, at most `maxDigits` of them, the value within low..high.
bool parseNumber(const std::string& text, size_t maxDigits, int low, int high, int* value) {
    // The digit check rejects signs and spaces before atoi runs, so "-1" and " 1" fail. maxDigits
    // bounds the length, so the single digit allowed for --class refuses "02".
    if (text.empty() || text.size() > maxDigits ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *value = std::atoi(text.c_str());
    return *value >= low && *value <= high;
}

// The digits at text[at..at+width) as a number, or -1.
int digitsAt(const std::string& text, size_t at, size_t width) {
    int value = -1;
    // The bounds are checked first so substr never runs past the end. A field with any non-digit
    // gives -1, which each caller's range test then refuses.
    if (at + width > text.size() || !parseNumber(text.substr(at, width), width, 0, 9999, &value)) {
        return -1;
    }
    return value;
}

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 2100 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must already be 1..12, since any other value would index outside kDays; parseTimeStamp
    // tests the range before calling.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "+HH:MM" or "-HH:MM" in quarters of an hour.
bool parseZone(const std::string& text, int* quarters) {
    // Exactly six characters are required, so "+0100" (five characters) or a zone with a trailing
    // space fails here.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return false;
    int hours = digitsAt(text, 1, 2), minutes = digitsAt(text, 4, 2);
    // Example: "-05:30" gives 5 and 30; 30 % 15 is 0, the total is 5*4+2 = 22, and it is stored as
    // -22.
    if (hours < 0 || minutes < 0 || minutes % 15 != 0) return false;
    int total = hours * 4 + minutes / 15;
    if (total > kMaxZoneQuarters) return false;
    *quarters = text[0] == '-' ? -total : total;
    return true;
}

}  // namespace

bool parsePartList(const std::string& text, std::vector<int>* parts) {
    // Each comma-separated item must be a 1-3 digit number from 1 to 255, so an empty item (from
    // "", "1,", ",1" or "1,,2") fails. On false, parts may keep the items read before the bad one.
    parts->clear();
    size_t begin = 0;
    for (;;) {
        size_t comma = text.find(',', begin);
        // With no comma left, npos as the length takes the rest of the text.
        std::string item = text.substr(begin, comma == std::string::npos ? comma : comma - begin);
        int part = 0;
        if (!parseNumber(item, 3, 1, kMaxPartNumber, &part)) return false;
        parts->push_back(part);
        if (comma == std::string::npos) return true;
        begin = comma + 1;
    }
}

bool parseTimeStamp(const std::string& text, PduTime* time) {
    // "YYYY-MM-DD HH:MM:SS" is 19 characters.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':') {
        return false;
    }
    PduTime parsed;
    parsed.year = digitsAt(text, 0, 4);
    parsed.month = digitsAt(text, 5, 2);
    parsed.day = digitsAt(text, 8, 2);
    parsed.hour = digitsAt(text, 11, 2);
    parsed.minute = digitsAt(text, 14, 2);
    parsed.second = digitsAt(text, 17, 2);
    // Order matters here: month is range-checked before daysInMonth uses it. A -1 from digitsAt
    // fails each lower bound.
    if (parsed.year < 2000 || parsed.year > 2099 || parsed.month < 1 || parsed.month > 12 ||
        parsed.day < 1 || parsed.day > daysInMonth(parsed.year, parsed.month) || parsed.hour < 0 ||
        parsed.hour > 23 || parsed.minute < 0 || parsed.minute > 59 || parsed.second < 0 ||
        parsed.second > 59) {
        return false;
    }
    // Any text after the 19 characters must be a whole zone. Without a zone, zoneQuarters keeps
    // PduTime's default, which is 0 in the tests.
    if (text.size() > 19 && !parseZone(text.substr(19), &parsed.zoneQuarters)) return false;
    *time = parsed;
    return true;
}

bool parseDeliverOptions(const std::vector<std::string>& args, DeliverOptions* options,
                         std::string* error) {
    DeliverOptions result;
    std::vector<std::string> plain;
    std::string referenceText;
    bool hasReference = false;
    bool hasTextFile = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value matches only when one follows, so a trailing "--ref" falls
        // through to the unknown-or-incomplete branch.
        bool hasValue = i + 1 < args.size();
        if (optionsEnded) {
            plain.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--ucs2") {
            result.coding = DeliverOptions::Coding::kUcs2;
        } else if (arg == "--gsm7") {
            result.coding = DeliverOptions::Coding::kGsm7;
        } else if (arg == "--ref16") {
            result.reference16 = true;
        } else if (arg == "--ref" && hasValue) {
            // The reference is only kept as text here, because --ref16, which sets its allowed
            // range, may come later.
            referenceText = args[++i];
            hasReference = true;
        } else if (arg == "--parts" && hasValue) {
            if (!parsePartList(args[++i], &result.parts)) {
                *error = "bad --parts " + args[i] + " (part numbers 1-255, separated by commas)";
                return false;
            }
        } else if (arg == "--time" && hasValue) {
            if (!parseTimeStamp(args[++i], &result.time)) {
                *error = "bad --time " + args[i] + " (YYYY-MM-DD HH:MM:SS[+HH:MM], 2000-2099)";
                return false;
            }
            result.hasTime = true;
        } else if (arg == "--class" && hasValue) {
            if (!parseNumber(args[++i], 1, 0, 3, &result.messageClass)) {
                *error = "bad --class " + args[i] + " (0-3)";
                return false;
            }
        } else if (arg == "--text-file" && hasValue) {
            result.textFile = args[++i];
            hasTextFile = true;
        } else if (arg.compare(0, 2, "--") == 0) {
            *error = "unknown or incomplete deliver option " + arg;
            return false;
        } else {
            plain.push_back(arg);
        }
    }
    // With --text-file exactly one plain argument (NUMBER) is needed; otherwise two (NUMBER and
    // TEXT).
    if (plain.size() != (hasTextFile ? 1u : 2u)) {
        *error = "deliver needs NUMBER and TEXT, or NUMBER and --text-file PATH";
        return false;
    }
    result.number = plain[0];
    if (!hasTextFile) result.text = plain[1];
    // 8-bit allows 0..255 and 16-bit allows 0..65535. Five digits cover the larger range, so
    // "4660" is accepted only with --ref16.
    int maxReference = result.reference16 ? 0xFFFF : 0xFF;
    if (hasReference && !parseNumber(referenceText, 5, 0, maxReference, &result.reference)) {
        *error = "bad --ref " + referenceText + " (0-" + std::to_string(maxReference) + ")";
        return false;
    }
    *options = result;
    return true;
}

}  // namespace modemsim
