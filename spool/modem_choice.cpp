/*
 * Finds the instance a message file names on its first "Modem:" line after the nine record lines,
 * giving "" when there is none.
 */
#include "spool/modem_choice.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr int kOwnLines = 9;
constexpr const char* kModemName = "Modem:";

std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

}  // namespace

std::string chosenModem(const std::string& text) {
    size_t start = 0;
    // Skips nine line feeds; a text with fewer has no line after the record and names no modem.
    for (int line = 0; line < kOwnLines; ++line) {
        start = text.find('\n', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    const size_t nameLength = std::strlen(kModemName);
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A case-blind prefix match on "Modem:", so "Modems:" fails; the rest of the line,
        // trimmed, is the name.
        if (end - start >= nameLength && strncasecmp(text.c_str() + start, kModemName, nameLength) == 0) {
            return trimmed(text.substr(start + nameLength, end - start - nameLength));
        }
        start = end + 1;
    }
    return "";
}
