/*
 * Finds the known key that a mistyped or foreign settings key most likely means. It first looks in
 * a table of foreign spellings. Then it searches the key's own group, and after that the other
 * groups, for a known key the input begins, else for the nearest key by keyDistance within a bound
 * that grows with length.
 */
#include "settings/key_suggestion.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace {

// Keys as other gateways and serial programs spell them, and ours for each.
struct ForeignSpelling {
    const char* foreign;
    const char* ours;
};
const ForeignSpelling kForeignSpellings[] = {
    {"device", "deviceFile"},        {"port", "deviceFile"},
    {"modem", "deviceFile"},         {"serialport", "deviceFile"},
    {"serial_port", "deviceFile"},   {"tty", "deviceFile"},
    {"smsc", "serviceCenter"},       {"smsc_number", "serviceCenter"},
    {"smsc-number", "serviceCenter"}, {"smscnumber", "serviceCenter"},
    {"sca", "serviceCenter"},        {"service_center", "serviceCenter"},
    {"baud", "baudRate"},            {"baud_rate", "baudRate"},
    {"bitrate", "baudRate"},         {"rtscts", "flowControl"},
    {"flow_control", "flowControl"}, {"handshake", "flowControl"},
    {"init", "init1"},               {"initstring", "init1"},
    {"init_string", "init1"},        {"pincode", "pin"},
    {"pin_code", "pin"},             {"simpin", "pin"},
    {"sim_pin", "pin"},              {"number", "phoneNumber"},
    {"own_number", "phoneNumber"},   {"msisdn", "phoneNumber"},
    {"spool_dir", "spool"},          {"spooldir", "spool"},
    {"outgoing", "spool"},           {"incoming", "spool"},
    {"encoding", "charset"},
};

bool sameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool beginsWith(const std::string& text, const std::string& start) {
    // The text must be strictly longer, so a key equal to the start is no prefix and an exact
    // match is left to the distance step, where it scores 0.
    return text.size() > start.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// The most slips a key of `length` letters may be away from a known key.
size_t slipsAllowed(size_t length) { return std::min<size_t>(3, 1 + length / 5); }

}  // namespace

size_t keyDistance(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    const size_t n = a.size();
    const size_t m = b.size();
    // Three rows of the optimal-string-alignment table.
    std::vector<size_t> beforeLast(m + 1), last(m + 1), row(m + 1);
    for (size_t j = 0; j <= m; ++j) last[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        row[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            // A swap of neighbours costs one step over beforeLast; e.g. "seped" to "speed" is 1.
            // Only that pair may be swapped, so "ca" to "abc" costs 3, not 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1])) {
                row[j] = std::min(row[j], beforeLast[j - 2] + 1);
            }
        }
        // Rotating keeps three rows of m + 1 entries. After the loop last holds row n; for an
        // empty a it is still the start row 0..m, giving m.
        beforeLast.swap(last);
        last.swap(row);
    }
    return last[m];
}

std::optional<KnownKey> suggestKey(const std::string& group, const std::string& key,
                                   const std::vector<KnownKey>& known) {
    if (key.empty()) return std::nullopt;
    for (const ForeignSpelling& spelling : kForeignSpellings) {
        // A foreign spelling whose key of ours is not in known yields nothing here and falls
        // through to the searches below.
        if (!sameText(key, spelling.foreign)) continue;
        for (const KnownKey& candidate : known) {
            if (sameText(candidate.key, spelling.ours)) return candidate;
        }
    }
    // Its own group first, then the others.
    for (bool ownGroup : {true, false}) {
        const KnownKey* best = nullptr;
        // Only a distance up to slipsAllowed qualifies: 4 letters allow 1 slip, 5 to 9 allow 2,
        // and 10 or more allow 3, so "serviceCentre" (13 letters) may be 3 away.
        size_t bestDistance = slipsAllowed(key.size()) + 1;
        for (const KnownKey& candidate : known) {
            if (sameText(candidate.group, group) != ownGroup) continue;
            // A prefix is returned at once, even before a nearer key later in known. Keys under 3
            // letters never take this route.
            if (key.size() >= 3 && beginsWith(candidate.key, key)) return candidate;
            const size_t distance = keyDistance(key, candidate.key);
            // The comparison is strict, so among equally near keys the first in known is kept.
            if (distance < bestDistance) {
                best = &candidate;
                bestDistance = distance;
            }
        }
        if (best != nullptr) return *best;
    }
    return std::nullopt;
}
