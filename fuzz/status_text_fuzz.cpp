// Fuzz target: what --status reads from a status file, and the hook values
// of the settings file.
//
// The status reader must take any text: every key and value it keeps is
// one line's, the report for a person is made for every state, and a time
// it accepts writes back (in the local zone) to a text that reads as the
// same second. A hook value splits into words that hold no blank and,
// joined with single blanks, give the value with its blanks collapsed.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "server/ops/status_board.h"
#include "server/ops/status_query.h"
#include "settings/setting_values.h"

namespace {

void checkStatusText(const std::string& text) {
    StatusValues values = parseStatusText(text);
    for (const auto& value : values) {
        FUZZ_CHECK(value.first.find('\n') == std::string::npos);
        FUZZ_CHECK(value.second.find('\n') == std::string::npos);
    }
    for (InstanceState state : {InstanceState::kRunning, InstanceState::kEnded,
                                InstanceState::kStopped, InstanceState::kUnknown}) {
        std::string report = describeInstance(values, state, "/var/sms", 1713360232);
        FUZZ_CHECK(!report.empty() && report.back() == '\n');
    }
    judgeInstance(values, [](pid_t) { return false; });
    for (const auto& value : values) {
        std::time_t when = parseStatusTime(value.second);
        if (when < 0) continue;
        FUZZ_CHECK(parseStatusTime(localTimeText(when)) == when);
    }
}

void checkHookWords(const std::string& value) {
    std::string collapsed;
    bool blank = true;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !collapsed.empty()) collapsed += ' ';
        blank = false;
        collapsed += c;
    }
    std::string joined;
    for (const std::string& word : splitHookWords(value)) {
        FUZZ_CHECK(!word.empty());
        FUZZ_CHECK(word.find_first_of(" \t") == std::string::npos);
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    FUZZ_CHECK(joined == collapsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkStatusText(text);
    checkHookWords(text);
    return 0;
}
