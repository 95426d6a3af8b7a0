/*
 * Reads and writes the optional wish lines after a message file's nine record lines and turns them
 * into submit options. readWishes skips the first nine lines and lets each Flash, Report or
 * Validity line overwrite a default of MessageWishes, with parseValidity turning a period such as
 * "12h" into minutes. wishLines writes the lines back, naming only what differs from the defaults.
 * Values that cannot be read go into one note for the event log.
 */
#include "spool/message_wishes.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

namespace {

// The lines before the wishes: the nine of every message file.
constexpr size_t kRecordLines = 9;
// The test expects an eighth digit, as in "12345678m", to be refused.
constexpr size_t kMostPeriodDigits = 7;

constexpr const char kFlashName[] = "Flash";
constexpr const char kValidityName[] = "Validity";
constexpr const char kReportName[] = "Report";

struct Unit {
    char letter;
    long minutes;
};
// Largest first, as wishLines picks the unit.
constexpr Unit kUnits[] = {{'w', 7 * 24 * 60}, {'d', 24 * 60}, {'h', 60}, {'m', 1}};

// Drops spaces, tabs and CRs at both ends, so CR LF line ends and blanks around names and values
// vanish.
std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// 1 for yes, 0 for no, -1 for anything else.
int yesOrNo(const std::string& value) {
    if (strcasecmp(value.c_str(), "yes") == 0) return 1;
    if (strcasecmp(value.c_str(), "no") == 0) return 0;
    return -1;
}

// The event log shows at most this much of a line, its control characters
// as "?".
constexpr size_t kMostNotedCharacters = 40;

// The first line noted gets the log sentence in front of it, and each later one a comma.
void addNote(std::string& note, const std::string& line) {
    note += note.empty() ? "Outgoing message wish cannot be read, it is left out: " : ", ";
    for (size_t i = 0; i < line.size() && i < kMostNotedCharacters; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        note += c < 0x20 || c == 0x7F ? '?' : line[i];
    }
}

}  // namespace

bool parseValidity(const std::string& text, long& minutes, std::string& why) {
    // digits is where the first non-digit stands: 0 means no number and npos means no unit.
    // Exactly one character must follow the digits, so "30 m" and "1.5h" fail.
    const size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || digits > kMostPeriodDigits ||
        digits + 1 != text.size()) {
        why = "validity \"" + text +
              "\" is not a number followed by m, h, d or w (e.g. 30m, 12h, 1d, 1w)";
        return false;
    }
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
    for (const Unit& unit : kUnits) {
        if (unit.letter != letter) continue;
        // "0012h" is 12 * 60 = 720 minutes, and "441d" is 635040, that is 63 weeks. "0m" and
        // "442d" fall outside the range.
        const long value = std::atol(text.substr(0, digits).c_str()) * unit.minutes;
        if (value < 1 || value > kLongestValidityMinutes) {
            why = "validity \"" + text + "\" is outside 1m to 63w";
            return false;
        }
        minutes = value;
        return true;
    }
    // Reached for a last character that is no unit, as in "30s".
    why = "validity \"" + text + "\" is not a number followed by m, h, d or w (e.g. 30m, 12h, 1d, 1w)";
    return false;
}

std::string wishLines(const MessageWishes& wishes) {
    std::string lines;
    if (wishes.flash) lines += std::string(kFlashName) + ": yes\n";
    if (wishes.validityMinutes >= 1) {
        // The largest unit comes first and m divides everything, so 90 writes "90m" and 120 writes
        // "2h".
        for (const Unit& unit : kUnits) {
            if (wishes.validityMinutes % unit.minutes != 0) continue;
            lines += std::string(kValidityName) + ": " +
                     std::to_string(wishes.validityMinutes / unit.minutes) + unit.letter + "\n";
            break;
        }
    }
    if (!wishes.report) lines += std::string(kReportName) + ": no\n";
    return lines;
}

MessageWishes readWishes(const std::string& fileText, std::string& note) {
    MessageWishes wishes;
    note.clear();
    size_t start = 0;
    // A final line feed ends the loop without adding an empty extra line.
    for (size_t line = 0; start < fileText.size(); ++line) {
        size_t end = fileText.find('\n', start);
        if (end == std::string::npos) end = fileText.size();
        const std::string text = fileText.substr(start, end - start);
        start = end + 1;
        if (line < kRecordLines) continue;
        const size_t colon = text.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = trimmed(text.substr(0, colon));
        const std::string value = trimmed(text.substr(colon + 1));
        // Only whole trimmed names match, so "Flashy" is ignored. A later line of a name
        // overwrites an earlier one, while an unreadable one keeps the earlier value.
        if (strcasecmp(name.c_str(), kFlashName) == 0 ||
            strcasecmp(name.c_str(), kReportName) == 0) {
            const int answer = yesOrNo(value);
            if (answer < 0) {
                addNote(note, trimmed(text));
            } else if (strcasecmp(name.c_str(), kFlashName) == 0) {
                wishes.flash = answer == 1;
            } else {
                wishes.report = answer == 1;
            }
        } else if (strcasecmp(name.c_str(), kValidityName) == 0) {
            long minutes = 0;
            std::string why;
            if (parseValidity(value, minutes, why)) {
                wishes.validityMinutes = minutes;
            } else {
                addNote(note, trimmed(text));
            }
        }
    }
    return wishes;
}

SubmitOptions submitOptionsOf(const MessageWishes& wishes) {
    SubmitOptions options;
    options.statusReport = wishes.report;
    options.flash = wishes.flash;
    options.validityPeriod =
        wishes.validityMinutes >= 0 ? relativeValidityPeriod(wishes.validityMinutes) : -1;
    return options;
}
