/*
 * Reads a modem's answers to network queries as text: the registration state, the signal in dBm,
 * the operator name and the numeric codes of CMS and CME errors. Each parser uses lineAfter to
 * find the first line that begins with its prefix. It then splits the rest with fields() and reads
 * numbers with smallNumber(). An absent or malformed answer gives nothing or -1 rather than an
 * error, and the functions share no state.
 */
#include "phone/network_replies.h"

#include <vector>

#include "phone/reply_lines.h"

namespace {

// The text after `prefix` on the first line of `reply` that begins with it.
std::optional<std::string_view> lineAfter(std::string_view reply, std::string_view prefix) {
    // A reply may begin with its line at offset 0 (no line end before it).
    std::string_view first = reply.substr(0, reply.find_first_of("\r\n"));
    if (first.substr(0, prefix.size()) == prefix) return first.substr(prefix.size());
    ReplyLines lines(reply);
    while (lines.next()) {
        if (lines.beginsWith(prefix)) return lines.line().substr(prefix.size());
    }
    return std::nullopt;
}

// A field of a comma-separated list: blanks around it dropped.
std::string_view trimmed(std::string_view field) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    return field;
}

// The comma-separated fields of `text`; a quoted field may hold commas.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0;
    bool quoted = false;
    // Letting i reach the size pushes the last field. A quote toggles quoting, so "AT&T, Inc"
    // stays one field, and an empty text gives one empty field.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') quoted = !quoted;
        if (i == text.size() || (text[i] == ',' && !quoted)) {
            result.push_back(trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return result;
}

// A whole decimal number of at most four digits; -1 otherwise.
int smallNumber(std::string_view field) {
    // At most four digits keep the value below 10000; a sign, a blank or a letter gives -1, so
    // both -1 and x fail.
    if (field.empty() || field.size() > 4) return -1;
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool isRegistered(Registration registration) {
    return registration == Registration::kHome || registration == Registration::kRoaming;
}

Registration betterRegistration(Registration first, Registration second) {
    // Home on either side wins; otherwise the first registered state wins, else the first:
    // (kDenied, kSearching) gives kDenied.
    if (first == Registration::kHome || second == Registration::kHome) return Registration::kHome;
    if (isRegistered(first)) return first;
    if (isRegistered(second)) return second;
    return first;
}

std::optional<Registration> parseRegistration(std::string_view reply, bool eps, bool queryAnswer) {
    std::optional<std::string_view> rest = lineAfter(reply, eps ? "+CEREG:" : "+CREG:");
    if (!rest) return std::nullopt;
    std::vector<std::string_view> list = fields(*rest);
    // A query answer puts <n> before <stat>, so in +CREG: 0,5 the state is the second field.
    const size_t index = queryAnswer ? 1 : 0;
    if (list.size() <= index) return std::nullopt;
    const int stat = smallNumber(list[index]);
    switch (stat) {
        case 0: case 1: case 2: case 3: case 4: case 5:
            // The values 0 to 5 are the enum's own values and are cast straight across.
            return static_cast<Registration>(stat);
        case 6: case 9:
            return Registration::kHome;
        case 7: case 10:
            return Registration::kRoaming;
        case 8:
            return Registration::kNotRegistered;
        default:
            return std::nullopt;
    }
}

std::optional<int> parseSignalDbm(std::string_view reply) {
    std::optional<std::string_view> rest = lineAfter(reply, "+CSQ:");
    if (!rest) return std::nullopt;
    std::vector<std::string_view> list = fields(*rest);
    // Exactly two fields are needed, so +CSQ: 17 alone gives nothing.
    if (list.size() != 2) return std::nullopt;
    const int rssi = smallNumber(list[0]);
    // The value 99 and anything outside 0 to 31 fail the range check; an rssi of 20 gives -113 +
    // 40 = -73.
    if (rssi < 0 || rssi > 31) return std::nullopt;
    return -113 + 2 * rssi;
}

std::optional<std::string> parseOperatorName(std::string_view reply) {
    std::optional<std::string_view> rest = lineAfter(reply, "+COPS:");
    if (!rest) return std::nullopt;
    std::vector<std::string_view> list = fields(*rest);
    if (list.size() < 3) return std::nullopt;
    std::string_view name = list[2];
    // An unquoted or one-character name gives nothing.
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') return std::nullopt;
    return std::string(name.substr(1, name.size() - 2));
}

int parseCmsError(std::string_view reply) {
    std::optional<std::string_view> rest = lineAfter(reply, "+CMS ERROR:");
    if (!rest) return -1;
    // The space after the colon is trimmed; a text error such as unknown error fails smallNumber()
    // and gives -1.
    return smallNumber(trimmed(*rest));
}

int parseCmeError(std::string_view reply) {
    std::optional<std::string_view> rest = lineAfter(reply, "+CME ERROR:");
    if (!rest) return -1;
    return smallNumber(trimmed(*rest));
}
