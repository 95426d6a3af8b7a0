#include "phone/indication_scanner.h"

#include <algorithm>

namespace {

// Highest slot number taken from a line; more digits make it no slot.
const int kMaxSlot = 99999;

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view withoutBlanks(std::string_view text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// `text` (blanks around it allowed) as a slot number, or -1.
int slotNumber(std::string_view text) {
    text = withoutBlanks(text);
    if (text.empty() || text.size() > 5) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= kMaxSlot ? value : -1;
}

void addOnce(std::vector<int>& slots, int slot) {
    if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
}

}  // namespace

int announcedSlot(std::string_view line) {
    if (!hasPrefix(line, "+CMTI:") && !hasPrefix(line, "+CDSI:")) return -1;
    // <mem> is a quoted name without a comma: the index follows the last one.
    size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) return -1;
    return slotNumber(line.substr(comma + 1));
}

int listedSlot(std::string_view line) {
    const std::string_view prefix = "+CMGL:";
    if (!hasPrefix(line, prefix)) return -1;
    std::string_view rest = line.substr(prefix.size());
    return slotNumber(rest.substr(0, rest.find(',')));
}

bool isRestartLine(std::string_view line) {
    return line == "RDY" || hasPrefix(line, "+CPIN: ") || line == "SMS Ready" ||
           line == "^SYSSTART" || line == "+CFUN: 1";
}

std::string IndicationScanner::takeRestartLine() {
    std::string seen;
    seen.swap(restartSeen);
    return seen;
}

void IndicationScanner::feed(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char c = data[i];
        if (c == '\r' || c == '\n') {
            takeLine();
        } else if (line.size() < kMaxLine) {
            line.push_back(c);
        } else {
            lineTooLong = true;
        }
    }
}

void IndicationScanner::restartLine() {
    line.clear();
    lineTooLong = false;
}

std::vector<int> IndicationScanner::takeAnnounced() {
    std::vector<int> slots;
    slots.swap(announced);
    return slots;
}

void IndicationScanner::startListing() {
    listing = true;
    listed.clear();
}

std::vector<int> IndicationScanner::finishListing() {
    listing = false;
    std::vector<int> slots;
    slots.swap(listed);
    return slots;
}

void IndicationScanner::takeLine() {
    if (!lineTooLong && !line.empty()) {
        int slot = announcedSlot(line);
        if (slot >= 0) addOnce(announced, slot);
        slot = listing ? listedSlot(line) : -1;
        if (slot >= 0) addOnce(listed, slot);
        if (isRestartLine(line)) restartSeen = line;
    }
    restartLine();
}
