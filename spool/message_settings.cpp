#include "spool/message_settings.h"

#include <cctype>
#include <fstream>

#include "config/file_config.h"

namespace {

std::string lowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A whole decimal number from `low` to `high`, nothing else.
bool parseBoundedNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    int number = std::stoi(text);
    if (number < low || number > high) return false;
    value = number;
    return true;
}

}  // namespace

bool parseCharset(const std::string& value, MessageCharset& charset) {
    const std::string lower = lowerCase(value);
    if (lower == "latin1") {
        charset = MessageCharset::kLatin1;
    } else if (lower == "utf-8") {
        charset = MessageCharset::kUtf8;
    } else {
        return false;
    }
    return true;
}

bool loadMessageSettings(const char* path, MessageSettings& settings, std::string& problem) {
    std::ifstream in(path);
    if (!in.is_open()) return true;
    FileConfig config(&in);
    config.SetCurrentPath(kMessagesGroup);
    bool accepted = true;
    auto refuse = [&](const std::string& why) {
        if (accepted) problem = why;
        accepted = false;
    };

    const char* charset = config.ReadEntry("charset", nullptr);
    if (charset != nullptr && !parseCharset(charset, settings.charset)) {
        refuse(std::string("Setting charset in group messages must be latin1 or utf-8, not \"") +
               charset + "\".");
    }
    const char* maxParts = config.ReadEntry("maxParts", nullptr);
    if (maxParts != nullptr &&
        !parseBoundedNumber(maxParts, 1, MessageSettings::kHighestMaxParts, settings.maxParts)) {
        refuse(std::string("Setting maxParts in group messages must be a number from 1 to 255, "
                           "not \"") +
               maxParts + "\".");
    }
    const char* partTimeout = config.ReadEntry("partTimeout", nullptr);
    if (partTimeout != nullptr &&
        !parseBoundedNumber(partTimeout, 1, 999999999, settings.partTimeoutS)) {
        refuse(std::string("Setting partTimeout in group messages must be a number of seconds "
                           "from 1, not \"") +
               partTimeout + "\".");
    }
    return accepted;
}
