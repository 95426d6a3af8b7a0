#include "settings/settings_file.h"

#include <cerrno>
#include <fstream>

#include "config/file_config.h"
#include "settings/setting_values.h"

namespace {

using Severity = SettingsProblem::Severity;

std::string cutTo(const std::string& text, size_t longest) { return text.substr(0, longest); }

// Reads the keys of one group after the other and keeps the problems.
class GroupReader {
  public:
    GroupReader(FileConfig& config, std::vector<SettingsProblem>& problems)
        : config(config), problems(problems) {}

    void enter(const char* name) {
        config.SetCurrentPath(name);
        group = name;
    }
    // The value of `key` in the current group; false when the file does
    // not give one.
    bool find(const char* key, std::string& value) {
        const char* text = config.ReadEntry(key, nullptr);
        if (text == nullptr) return false;
        value = text;
        return true;
    }
    void problem(Severity severity, const std::string& text) {
        problems.push_back(SettingsProblem{severity, group, text});
    }
    // A path is taken whole or refused: a cut path names another file.
    void readPath(const char* key, size_t longest, std::string& field) {
        std::string value;
        if (!find(key, value)) return;
        if (value.size() <= longest) {
            field = value;
            return;
        }
        problem(Severity::kRefused, "Setting " + std::string(key) + " in group " + group +
                                        " is too long: at most " + std::to_string(longest) +
                                        " characters are allowed.");
    }
    void readCut(const char* key, size_t longest, std::string& field) {
        std::string value;
        if (find(key, value)) field = cutTo(value, longest);
    }

  private:
    FileConfig& config;
    std::vector<SettingsProblem>& problems;
    std::string group;
};

// The SIM's PIN: 4 to 8 digits, or empty (none is entered).
void readPin(GroupReader& in, Settings& settings) {
    std::string value;
    if (!in.find("pin", value)) return;
    const bool digits = value.find_first_not_of("0123456789") == std::string::npos;
    if (value.empty() || (digits && value.size() >= 4 && value.size() <= 8)) {
        settings.pin = value;
        return;
    }
    in.problem(Severity::kRefused, "Setting pin in group gsmDevice must be 4 to 8 digits.");
}

// The program that resets the modem, split into words as a hook is; empty:
// the modem is reset with AT+CFUN=1,1.
void readResetCommand(GroupReader& in, Settings& settings) {
    std::string value;
    if (!in.find("resetCommand", value) || value.empty()) return;
    if (value.size() > HookSettings::kLongestValue) {
        in.problem(Severity::kRefused, "Setting resetCommand in group gsmDevice is too long: at "
                                       "most " + std::to_string(HookSettings::kLongestValue) +
                                           " characters are allowed.");
        return;
    }
    settings.resetCommand = splitHookWords(value);
}

// The sending keys of [gsmDevice]: whole numbers in their range, else
// refused (a guessed number of tries or wait would send differently from
// what was meant).
void readSendingNumber(GroupReader& in, const char* key, int low, int high, const char* unit,
                       int& field) {
    std::string value;
    if (!in.find(key, value) || parseWholeNumber(trimBlanks(value), low, high, field)) return;
    in.problem(Severity::kRefused, std::string("Setting ") + key +
                                       " in group gsmDevice must be a number" + unit + " from " +
                                       std::to_string(low) + " to " + std::to_string(high) +
                                       ", not \"" + value + "\".");
}

void readSending(GroupReader& in, Settings& settings) {
    readSendingNumber(in, "sendTimeout", 1, Settings::kMaxSendTimeoutS, " of seconds",
                      settings.sendTimeoutS);
    readSendingNumber(in, "tries", 1, Settings::kMaxTries, "", settings.tries);
    readSendingNumber(in, "retryInterval", 1, Settings::kMaxRetryIntervalS, " of seconds",
                      settings.retryIntervalS);
}

void readDevice(GroupReader& in, Settings& settings) {
    in.enter("gsmDevice");
    in.readPath("deviceFile", Settings::kLongestDeviceFile, settings.deviceFile);
    std::string value;
    if (in.find("speed", value)) {
        settings.speed = lineSpeedOf(cutTo(value, Settings::kLongestNumberText));
    }
    in.readCut("init1", Settings::kLongestCommand, settings.init1);
    in.readCut("init2", Settings::kLongestCommand, settings.init2);
    in.readCut("init3", Settings::kLongestCommand, settings.init3);
    if (in.find("memorysize", value)) {
        settings.memorySize = memorySizeOf(cutTo(value, Settings::kLongestMemorySizeText));
    }
    if (in.find("readMode", value)) settings.readMode = readModeOf(value);
    in.readCut("notifyCommand", Settings::kLongestCommand, settings.notifyCommand);
    if (in.find("pollInterval", value)) {
        settings.pollIntervalS = pollIntervalOf(value);
    }
    if (in.find("sendPause", value)) {
        settings.sendPauseMs = sendPauseOf(value);
    }
    readPin(in, settings);
    readResetCommand(in, settings);
    readSending(in, settings);
}

void readPhoneNumbers(GroupReader& in, Settings& settings) {
    in.enter("phoneNumbers");
    in.readCut("serviceCenter", Settings::kLongestNumberText, settings.serviceCenter);
    in.readCut("phoneNumber", Settings::kLongestNumberText, settings.phoneNumber);
}

void readDirectories(GroupReader& in, Settings& settings, size_t longestSpool) {
    in.enter("directories");
    in.readPath("spool", longestSpool, settings.spool);
}

// Every [messages] value the daemon would read differently from the person
// who wrote it is refused.
void readMessages(GroupReader& in, MessageSettings& messages) {
    in.enter("messages");
    std::string value;
    if (in.find("charset", value) && !parseCharset(value, messages.charset)) {
        in.problem(
            Severity::kRefused,
            "Setting charset in group messages must be latin1 or utf-8, not \"" + value + "\".");
    }
    if (in.find("maxParts", value) &&
        !parseWholeNumber(value, 1, MessageSettings::kHighestMaxParts, messages.maxParts)) {
        in.problem(Severity::kRefused,
                   "Setting maxParts in group messages must be a number from 1 to " +
                       std::to_string(MessageSettings::kHighestMaxParts) + ", not \"" + value +
                       "\".");
    }
    if (in.find("partTimeout", value) &&
        !parseWholeNumber(value, 1, kLargestWholeNumber, messages.partTimeoutS)) {
        in.problem(Severity::kRefused,
                   "Setting partTimeout in group messages must be a number of seconds from 1, "
                   "not \"" +
                       value + "\".");
    }
}

void readHook(GroupReader& in, const char* event, std::vector<std::string>& words) {
    std::string value;
    if (!in.find(event, value)) return;
    const std::string key = std::string("[hooks] ") + event;
    if (value.size() > HookSettings::kLongestValue) {
        in.problem(Severity::kIgnored, key + " is longer than " +
                                           std::to_string(HookSettings::kLongestValue) +
                                           " characters: no hook runs for that event");
        return;
    }
    std::vector<std::string> split = splitHookWords(value);
    if (split.empty()) {
        in.problem(Severity::kIgnored, key + " is empty: no hook runs for that event");
        return;
    }
    words = std::move(split);
}

// A hook number may have blanks around it.
void readHookNumber(GroupReader& in, const char* key, int maximum, int& field) {
    std::string value;
    if (!in.find(key, value) || parseWholeNumber(trimBlanks(value), 1, maximum, field)) return;
    in.problem(Severity::kIgnored,
               std::string("[hooks] ") + key + " = " + value + " is not a whole number from 1 to " +
                   std::to_string(maximum) + ": it stays " + std::to_string(field));
}

void readHooks(GroupReader& in, HookSettings& hooks) {
    in.enter("hooks");
    readHook(in, "received", hooks.received);
    readHook(in, "report", hooks.report);
    readHook(in, "sent", hooks.sent);
    readHook(in, "failed", hooks.failed);
    readHookNumber(in, "timeout", HookSettings::kMaxTimeoutS, hooks.timeoutS);
    readHookNumber(in, "parallel", HookSettings::kMaxParallel, hooks.parallel);
}

void readStatus(GroupReader& in, Settings& settings) {
    in.enter("status");
    std::string value;
    if (!in.find("prometheus", value)) return;
    if (value.size() <= Settings::kLongestPrometheusPath) {
        settings.prometheusPath = value;
        return;
    }
    in.problem(Severity::kIgnored, "[status] prometheus is longer than " +
                                       std::to_string(Settings::kLongestPrometheusPath) +
                                       " characters: no Prometheus file is written");
}

}  // namespace

const SettingsProblem* SettingsFile::firstRefusal() const {
    for (const SettingsProblem& problem : problems) {
        if (problem.severity == Severity::kRefused) return &problem;
    }
    return nullptr;
}

SettingsFile readSettingsFile(const std::string& path, size_t longestSpool) {
    SettingsFile file;
    std::ifstream stream(path);
    if (!stream.is_open()) {
        file.openError = errno;
        return file;
    }
    file.opened = true;
    FileConfig config(&stream);
    GroupReader in(config, file.problems);
    readDevice(in, file.settings);
    readPhoneNumbers(in, file.settings);
    readDirectories(in, file.settings, longestSpool);
    readMessages(in, file.settings.messages);
    readHooks(in, file.settings.hooks);
    readStatus(in, file.settings);
    return file;
}
