/*
 * Reads the optional [hooks] and [status] groups of the settings file into an OpsSettings.
 * Problems come back as log sentences, and an unusable value leaves its setting at the default.
 * loadOpsSettings parses the file with FileConfig while FileConfig's own reports are discarded. It
 * then calls readHook for each of four events, readNumber for timeout and parallel, and checks the
 * Prometheus path's length. readHook breaks a hook value into words with splitHookWords, and
 * readNumber validates with parseWholeNumber, which writes its result only on success.
 */
#include "server/ops/ops_settings.h"

#include <algorithm>
#include <fstream>

#include "config/file_config.h"
#include "config/report_message.h"

namespace {

// A report sink that drops every report, so that syntax complaints from FileConfig are not
// reported a second time here.
void discardReport(const char*) {}

// A whole number from `minimum` to `maximum`, blanks around it allowed;
// false for anything else.
bool parseWholeNumber(const std::string& text, int minimum, int maximum, int* number) {
    // Leading and trailing blanks and tabs are ignored, so " 86400\t" is read as "86400".
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    // An empty or all-blank value has no digits and is refused.
    if (first == std::string::npos) return false;
    std::string digits = text.substr(first, last - first + 1);
    // Signs and points are refused as non-digits, so "-5" and "1.5" both fail. Nine digits at most
    // keep the value below 1,000,000,000, so std::stoi cannot overflow an int or throw.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int value = std::stoi(digits);
    // *number is left untouched on any failure, and readNumber relies on that to report the value
    // that stays.
    if (value < minimum || value > maximum) return false;
    *number = value;
    return true;
}

void readHook(FileConfig& config, MessageEvent event, OpsSettings& settings,
              std::vector<std::string>* problems) {
    const char* name = messageEventName(event);
    // A null result means the key is absent, which keeps the event without a hook and reports
    // nothing.
    const char* value = config.ReadEntry(name, nullptr);
    if (value == nullptr) return;
    const std::string text = value;
    const std::string key = std::string("[hooks] ") + name;
    // The length is checked on the value as read, blanks included, before it is split into words.
    if (text.size() > static_cast<size_t>(OpsSettings::kMaxHookLength)) {
        problems->push_back(key + " is longer than " + std::to_string(OpsSettings::kMaxHookLength) +
                            " characters: no hook runs for that event");
        return;
    }
    std::vector<std::string> words = splitHookWords(text);
    // A value of blanks alone splits into no words and is reported as empty.
    if (words.empty()) {
        problems->push_back(key + " is empty: no hook runs for that event");
        return;
    }
    // The words are stored at the slot indexed by the event, so every other event's slot stays
    // empty.
    settings.hooks[static_cast<int>(event)] = std::move(words);
}

void readNumber(FileConfig& config, const char* key, int maximum, int* field,
                std::vector<std::string>* problems) {
    const char* value = config.ReadEntry(key, nullptr);
    // An absent key, or a valid number already written to *field, needs no report.
    if (value == nullptr || parseWholeNumber(value, 1, maximum, field)) return;
    // *field still holds its earlier value, the default here, so "timeout = 0" gives "...from 1 to
    // 86400: it stays 60".
    problems->push_back(std::string("[hooks] ") + key + " = " + value +
                        " is not a whole number from 1 to " + std::to_string(maximum) +
                        ": it stays " + std::to_string(*field));
}

}  // namespace

// True as soon as one event has a non-empty word list.
bool OpsSettings::anyHook() const {
    return std::any_of(hooks.begin(), hooks.end(),
                       [](const std::vector<std::string>& words) { return !words.empty(); });
}

// Splits on runs of blanks and tabs with no quoting, so "/bin/prog  a\tb   " gives "/bin/prog",
// "a" and "b", and an all-blank value gives no words.
std::vector<std::string> splitHookWords(const std::string& value) {
    std::vector<std::string> words;
    size_t at = 0;
    for (;;) {
        size_t begin = value.find_first_not_of(" \t", at);
        if (begin == std::string::npos) break;
        size_t end = value.find_first_of(" \t", begin);
        // When no blank follows, a length of npos takes the rest of the string as the last word.
        words.push_back(value.substr(begin, end == std::string::npos ? end : end - begin));
        if (end == std::string::npos) break;
        at = end;
    }
    return words;
}

OpsSettings loadOpsSettings(const char* path, std::vector<std::string>* problems) {
    OpsSettings settings;
    std::vector<std::string> ignored;
    // A caller may pass null for problems; they are then collected into a local list and dropped.
    if (problems == nullptr) problems = &ignored;
    std::ifstream stream(path);
    // The sink is swapped only around the construction of FileConfig from the stream and is
    // restored right after it.
    ReportSink previous = SetReportSink(discardReport);
    FileConfig config(&stream);
    SetReportSink(previous);

    // Every ReadEntry after this one looks in the [hooks] group until the path is changed again.
    config.SetCurrentPath("hooks");
    // Hooks are read for these four events only, so the slots of any other event stay empty.
    for (MessageEvent event : {MessageEvent::kReceived, MessageEvent::kReport, MessageEvent::kSent,
                               MessageEvent::kFailed}) {
        readHook(config, event, settings, problems);
    }
    readNumber(config, "timeout", OpsSettings::kMaxHookTimeoutS, &settings.hookTimeoutS, problems);
    readNumber(config, "parallel", OpsSettings::kMaxHookParallel, &settings.hookParallel, problems);

    config.SetCurrentPath("status");
    if (const char* value = config.ReadEntry("prometheus", nullptr)) {
        // An overlong path is reported and leaves prometheusPath empty, so no Prometheus file is
        // written.
        if (std::string(value).size() > static_cast<size_t>(OpsSettings::kMaxPathLength)) {
            problems->push_back("[status] prometheus is longer than " +
                                std::to_string(OpsSettings::kMaxPathLength) +
                                " characters: no Prometheus file is written");
        } else {
            settings.prometheusPath = value;
        }
    }
    return settings;
}
