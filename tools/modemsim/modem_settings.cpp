/*
 * Parses and stores the simulator's settings. ModemSettings::set checks one key=value line and
 * applies it all or nothing. readSettings builds settings from the "settings" file of a control
 * directory, skipping lines that do not parse. changeSettings refuses the whole batch if any line
 * is bad, then replaces or removes entries by key. countDownSetting decrements one numeric entry
 * in that file and reports its value before the change.
 */
#include "tools/modemsim/modem_settings.h"

#include <cstdlib>
#include <sstream>

#include "tools/modemsim/control_list.h"

namespace modemsim {

namespace {

bool parseRange(const std::string& text, int low, int high, int* value) {
    // Only one to seven plain decimal digits pass, so atoi cannot overflow and no sign, space or
    // empty text gets through: "0025" gives 25, "-1" and "" fail. *value is written only on
    // success.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    int parsed = std::atoi(text.c_str());
    if (parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// auto-report's value: off, delivered (TP-ST 0x00), failed (0x41, a
// permanent error), pending (temporary error 0x21, then 0x00) or a TP-ST.
bool parseAutoReport(const std::string& text, int* value) {
    // Two names map to ModemSettings constants rather than a TP-ST. Any other text must be a
    // number from 0 to 255, so "65" and "failed" give the same status.
    const struct {
        const char* name;
        int status;
    } kNamed[] = {{"off", ModemSettings::kAutoReportOff},
                  {"delivered", 0x00},
                  {"failed", 0x41},
                  {"pending", ModemSettings::kAutoReportPending}};
    for (const auto& named : kNamed) {
        if (text != named.name) continue;
        *value = named.status;
        return true;
    }
    return parseRange(text, 0, 255, value);
}

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool isPhoneNumber(const std::string& text) {
    // An optional leading '+' followed by at least one digit. An empty text reads the terminating
    // character, which is not a digit, so it fails, and "+" alone fails too.
    return isDigits(text[0] == '+' ? text.substr(1) : text);
}

// A value shown inside quotes in an answer: no quote and no control character.
bool isQuotable(const std::string& text) {
    for (char c : text) {
        if (c == '"' || static_cast<unsigned char>(c) < ' ') return false;
    }
    return true;
}

// A final result put on the line as it is: one line of printable text.
bool isAnswerText(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < ' ') return false;
    }
    return true;
}

// With no '=' the whole line is its key.
std::string keyOf(const std::string& line) { return line.substr(0, line.find('=')); }

// Every key that set() handles; changeSettings accepts a removal line "key=" only for a key listed
// here.
const char* const kKeys[] = {
    "sim-busy", "cpin-busy", "pin",      "puk",          "cmee",         "imei",
    "creg",     "cereg",     "csq",      "operator",     "act",          "unregistered-error",
    "errors",   "error-answer", "me-slots", "me-base",   "sr-slots",     "sr-base",
    "cnma-timeout", "redeliveries", "send-delay", "refuse-sends", "refuse-to", "refuse-error",
    "refuse-deletes",
    "auto-report", "auto-report-delay",
};

bool isKnownKey(const std::string& key) {
    for (const char* known : kKeys) {
        if (key == known) return true;
    }
    return false;
}

ControlList settingsFile(const ControlDir& dir) { return ControlList(dir.file("settings")); }

}  // namespace

// Stat 1 and 5 count as registered; every other value does not.
bool isRegistered(int stat) { return stat == 1 || stat == 5; }

bool ModemSettings::set(const std::string& line) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    // Works on a copy, so a value that fails leaves *this as it was, even though some branches
    // store the value before knowing it is valid.
    ModemSettings changed = *this;
    bool ok = true;
    if (key == "sim-busy") {
        ok = parseRange(value, 0, 3600, &changed.simBusySeconds);
    } else if (key == "cpin-busy") {
        ok = value == "error" || value == "not-ready";
        changed.cpinNotReady = value == "not-ready";
    } else if (key == "pin") {
        ok = isDigits(value) && value.size() >= 4 && value.size() <= 8;
        changed.pin = value;
    } else if (key == "puk") {
        ok = isDigits(value) && value.size() == 8;
        changed.puk = value;
    } else if (key == "cmee") {
        ok = parseRange(value, 0, 2, &changed.cmee);
    } else if (key == "imei") {
        ok = isDigits(value) && value.size() <= 17;
        changed.imei = value;
    } else if (key == "creg") {
        ok = parseRange(value, 0, 5, &changed.creg);
    } else if (key == "cereg") {
        ok = parseRange(value, 0, 5, &changed.cereg);
    } else if (key == "csq") {
        size_t comma = value.find(',');
        ok = comma != std::string::npos &&
             parseRange(value.substr(0, comma), 0, 99, &changed.rssi) &&
             parseRange(value.substr(comma + 1), 0, 99, &changed.ber);
    } else if (key == "operator") {
        ok = !value.empty() && isQuotable(value);
        changed.operatorName = value;
    } else if (key == "act") {
        ok = parseRange(value, 0, 13, &changed.act);
    } else if (key == "unregistered-error") {
        ok = parseRange(value, 0, 511, &changed.unregisteredError);
    } else if (key == "errors") {
        if (value == "all") {
            // "all" is kept as -1, outside the numeric range 0 to 100000.
            changed.errors = -1;
        } else {
            ok = parseRange(value, 0, 100000, &changed.errors);
        }
    } else if (key == "error-answer") {
        ok = isAnswerText(value);
        changed.errorAnswer = value;
    } else if (key == "me-slots") {
        ok = parseRange(value, 0, 1000, &changed.meSlots);
    } else if (key == "me-base") {
        ok = parseRange(value, 0, 1, &changed.meBase);
    } else if (key == "sr-slots") {
        ok = parseRange(value, 0, 1000, &changed.srSlots);
    } else if (key == "sr-base") {
        ok = parseRange(value, 0, 1, &changed.srBase);
    } else if (key == "cnma-timeout") {
        ok = parseRange(value, 1, 600000, &changed.cnmaTimeoutMs);
    } else if (key == "redeliveries") {
        ok = parseRange(value, 0, 100, &changed.redeliveries);
    } else if (key == "send-delay") {
        ok = parseRange(value, 0, 600000, &changed.sendDelayMs);
    } else if (key == "refuse-sends") {
        ok = parseRange(value, 0, 100000, &changed.refuseSends);
    } else if (key == "refuse-to") {
        ok = isPhoneNumber(value);
        changed.refuseTo = value;
    } else if (key == "refuse-error") {
        ok = parseRange(value, 0, 511, &changed.refuseError);
    } else if (key == "refuse-deletes") {
        ok = parseRange(value, 0, 100000, &changed.refuseDeletes);
    } else if (key == "auto-report") {
        ok = parseAutoReport(value, &changed.autoReport);
    } else if (key == "auto-report-delay") {
        ok = parseRange(value, 0, 600000, &changed.autoReportDelayMs);
    } else {
        ok = false;
    }
    if (!ok) return false;
    *this = changed;
    // Marks that at least one line was applied.
    any = true;
    return true;
}

bool validSetting(const std::string& line) {
    ModemSettings scratch;
    return scratch.set(line);
}

ModemSettings readSettings(const ControlDir& dir) {
    ModemSettings settings;
    std::string text;
    if (!readFile(dir.file("settings"), &text)) return settings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Accepts CRLF files. A bad line is ignored, and a later line for the same key overrides
        // an earlier one.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        settings.set(line);
    }
    return settings;
}

bool changeSettings(const ControlDir& dir, const std::vector<std::string>& lines) {
    // All lines are checked before anything is written, so one bad line leaves the file unchanged.
    // A line that is just "key=" is a removal, for example {"send-delay=", "refuse-sends=2"} drops
    // send-delay and sets refuse-sends to 2.
    for (const std::string& line : lines) {
        const std::string key = keyOf(line);
        bool removal = line.size() == key.size() + 1;
        if (removal ? !isKnownKey(key) : !validSetting(line)) return false;
    }
    ControlList file = settingsFile(dir);
    if (!file.append("")) return false;  // creates the file, so update() sees it
    file.update([&lines](std::vector<std::string>* entries) {
        for (const std::string& line : lines) {
            const std::string key = keyOf(line);
            std::vector<std::string> kept;
            // Drops every entry with this key, duplicates included, before the line is put back.
            for (const std::string& entry : *entries) {
                if (keyOf(entry) != key) kept.push_back(entry);
            }
            // Only a line with a value is added back, at the end of the list.
            if (line.size() > key.size() + 1) kept.push_back(line);
            entries->swap(kept);
        }
        return true;
    });
    return true;
}

bool clearSettings(const ControlDir& dir) { return settingsFile(dir).clear(); }

// Returns the value before the decrement: 0 when the key is absent or its value does not parse,
// and -1 for "all", which is left in place. With refuse-deletes=2, calls return 2 and then 1, and
// the second call removes the entry; a third returns 0.
int countDownSetting(const ControlDir& dir, const std::string& key) {
    int before = 0;
    settingsFile(dir).update([&](std::vector<std::string>* entries) {
        for (auto entry = entries->begin(); entry != entries->end(); ++entry) {
            if (keyOf(*entry) != key) continue;
            const std::string value = entry->substr(key.size() + 1);
            if (value == "all") {
                before = -1;
                return false;
            }
            // parseRange writes only on success, so a bad value keeps before at 0 and the callback
            // reports no change.
            if (!parseRange(value, 0, 1000000, &before)) return false;
            // A count of 1 or 0 is removed rather than rewritten as 0 or a negative number.
            if (before <= 1) {
                entries->erase(entry);
            } else {
                *entry = key + "=" + std::to_string(before - 1);
            }
            return true;
        }
        return false;
    });
    return before;
}

}  // namespace modemsim
