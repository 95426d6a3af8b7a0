/*
 * Turns setting texts into values. Some rules read with std::atoi and map anything else to a
 * default. Others accept only exact words or whole numbers and report a refusal, leaving the
 * output untouched. parseWholeNumber and trimBlanks serve the stricter rules and wholeNumberOr,
 * which keeps a fallback where parsing fails.
 */
#include "settings/setting_values.h"

#include <strings.h>

#include <cstdlib>

#include "util/baud_rates.h"

namespace {

constexpr const char* kBlanks = " \t";

// `text` as a whole number from `low` up, or `fallback`.
int wholeNumberOr(const std::string& text, int low, int fallback) {
    int value = fallback;
    // parseWholeNumber writes value only on success, so any refusal leaves the fallback; e.g.
    // "20s" for pollInterval gives 30.
    parseWholeNumber(text, low, kLargestWholeNumber, value);
    return value;
}

}  // namespace

int lineSpeedOf(const std::string& text) {
    const int speed = std::atoi(text.c_str());
    switch (speed) {
        case 50:
        case 75:
        case 110:
        case 134:
        case 150:
        case 200:
        case 300:
        case 600:
        case 1200:
        case 1800:
        case 2400:
        case 4800:
        case 9600:
        case 19200:
            return speed;
        default:
            // std::atoi yields 0 for no number, so an empty text or a word also lands here.
            return 38400;
    }
}

bool parseBaudRate(const std::string& text, int& rate) {
    int number = 0;
    speed_t code;
    // exactBaudRateCode must accept the number; its code is discarded and only the number is kept.
    if (!parseWholeNumber(trimBlanks(text), 1, kLargestWholeNumber, number) ||
        !exactBaudRateCode(number, code)) {
        return false;
    }
    rate = number;
    return true;
}

bool parseFlowControl(const std::string& text, FlowControl& flow) {
    const std::string word = trimBlanks(text);
    if (strcasecmp(word.c_str(), "rtscts") == 0) {
        flow = FlowControl::kRtsCts;
    } else if (strcasecmp(word.c_str(), "none") == 0) {
        flow = FlowControl::kNone;
    } else {
        return false;
    }
    return true;
}

int memorySizeOf(const std::string& text) { return std::atoi(text.c_str()); }

ReadMode readModeOf(const std::string& text) {
    // No trimming here: "notify " with a trailing blank is kSlots.
    return strcasecmp(text.c_str(), "notify") == 0 ? ReadMode::kNotify : ReadMode::kSlots;
}

bool parseCharset(const std::string& text, MessageCharset& charset) {
    if (strcasecmp(text.c_str(), "latin1") == 0) {
        charset = MessageCharset::kLatin1;
    } else if (strcasecmp(text.c_str(), "utf-8") == 0) {
        charset = MessageCharset::kUtf8;
    } else {
        return false;
    }
    return true;
}

int pollIntervalOf(const std::string& text) {
    return wholeNumberOr(text, 1, Settings::kDefaultPollIntervalS);
}

int sendPauseOf(const std::string& text) {
    return wholeNumberOr(text, 0, Settings::kDefaultSendPauseMs);
}

bool parseWholeNumber(const std::string& text, int low, int high, int& value) {
    // At most nine digits keeps std::atoi within int, with 999999999 the largest text taken. No
    // sign or blank passes the digit check.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    const int number = std::atoi(text.c_str());
    if (number < low || number > high) return false;
    value = number;
    return true;
}

std::string trimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return "";
    // When a non-blank exists, find_last_not_of finds one too; e.g. " \t60\t " gives first 2, last
    // 3 and length 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string> splitHookWords(const std::string& value) {
    std::vector<std::string> words;
    size_t at = 0;
    for (;;) {
        const size_t begin = value.find_first_not_of(kBlanks, at);
        if (begin == std::string::npos) break;
        const size_t end = value.find_first_of(kBlanks, begin);
        // With no blank after the word, npos as the length takes the rest of the value.
        words.push_back(value.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) break;
        at = end;
    }
    return words;
}
