/*
 * Turns the settings file into a Settings record and one list of problems, reading the groups in a
 * fixed order. readSettingsFile opens the file and hands it to FileConfig, then calls one reader
 * per group. Each reader works through a single GroupReader, which moves to the group, looks up
 * each key, remembers the line of the last value it found and files problems against that line.
 * Every lookup is recorded, so the reader ends with the list of keys it understands, and
 * warnUnknownKeys flags the other entries of those groups. A syntax error that FileConfig met is
 * then put first in the problem list.
 */
#include "settings/settings_file.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "settings/key_suggestion.h"
#include "settings/setting_values.h"
#include "util/baud_rates.h"

namespace {

using Severity = SettingsProblem::Severity;

// Keeps the first `longest` characters and returns a shorter text whole: cutTo("ATZ", 254) is
// "ATZ", while 300 digits keep their first 254.
std::string cutTo(const std::string& text, size_t longest) { return text.substr(0, longest); }

// Reads the keys of one group after the other and keeps the problems.
class GroupReader {
  public:
    // Holds references only, so the FileConfig and the problem list must outlive the reader;
    // problems from every group go into the one list the caller owns.
    GroupReader(FileConfig& config, std::vector<SettingsProblem>& problems)
        : config(config), problems(problems) {}

    // Later find() calls look in this group, and `group` labels their problems and recorded keys;
    // each reader enters its group once, before its first find().
    void enter(const char* name) {
        config.SetCurrentPath(name);
        group = name;
    }
    // The value of `key` in the current group; false when the file does
    // not give one.
    bool find(const char* key, std::string& value) {
        // The key is recorded even when the file lacks it, so askedKeys() lists every key this
        // program understands and warnUnknownKeys never flags a known key.
        asked.push_back(KnownKey{group, key});
        // With a null default, ReadEntry gives null for an absent key, which tells absence apart
        // from an empty value; an empty value comes back as empty text.
        const char* text = config.ReadEntry(key, nullptr);
        if (text == nullptr) return false;
        value = text;
        // The entry is looked up again only for its line, so that a later problem() can point at
        // where the value stands; 0 when no entry is found.
        const FileConfig::ConfigEntry* entry = config.CurrentGroup()->FindEntry(key);
        lastLine = entry != nullptr ? entry->Line() : 0;
        return true;
    }
    // A problem with the value find() gave last.
    void problem(Severity severity, const std::string& text) {
        // Uses the line of the most recent successful find(), so it must follow the find() of the
        // key it is about; after a failed find() it would carry an older line.
        SettingsProblem found{severity, group, text};
        found.line = lastLine;
        problems.push_back(found);
    }
    // Every key the reads above asked for, in order, with its group.
    const std::vector<KnownKey>& askedKeys() const { return asked; }
    // A path is taken whole or refused: a cut path names another file.
    void readPath(const char* key, size_t longest, std::string& field) {
        std::string value;
        if (!find(key, value)) return;
        // A value exactly at the limit is still taken: with the spool limit of 243, a
        // 243-character spool is kept, and a 244-character one is refused and leaves the field at
        // its default.
        if (value.size() <= longest) {
            field = value;
            return;
        }
        problem(Severity::kRefused, "Setting " + std::string(key) + " in group " + group +
                                        " is too long: at most " + std::to_string(longest) +
                                        " characters are allowed.");
    }
    // Cutting is silent: no problem is filed, and a value at or under the limit is taken as it is.
    void readCut(const char* key, size_t longest, std::string& field) {
        std::string value;
        if (find(key, value)) field = cutTo(value, longest);
    }

  private:
    FileConfig& config;
    std::vector<SettingsProblem>& problems;
    std::string group;
    // The line of the last value find() returned; a find() that fails leaves it as it was.
    int lastLine = 0;
    // Grows in read order, one group after another, which warnUnknownKeys relies on to list each
    // group only once.
    std::vector<KnownKey> asked;
};

// The SIM's PIN: 4 to 8 digits, or empty (none is entered).
void readPin(GroupReader& in, Settings& settings) {
    std::string value;
    if (!in.find("pin", value)) return;
    // Only ASCII digits count. The empty value also passes this test, so the explicit empty check
    // below is what lets it through, and the size test keeps out 1 to 3 digits and more than 8.
    const bool digits = value.find_first_not_of("0123456789") == std::string::npos;
    // An empty value leaves pin empty, meaning no PIN is entered, and files no problem.
    if (value.empty() || (digits && value.size() >= 4 && value.size() <= 8)) {
        settings.pin = value;
        return;
    }
    // The refusal does not quote the value, unlike the other refusals, so the PIN's text never
    // reaches a problem line.
    in.problem(Severity::kRefused, "Setting pin in group gsmDevice must be 4 to 8 digits.");
}

// The program that resets the modem, split into words as a hook is; empty:
// the modem is reset with AT+CFUN=1,1.
void readResetCommand(GroupReader& in, Settings& settings) {
    std::string value;
    // An empty value counts as no key: resetCommand stays empty and the modem is reset by AT
    // command.
    if (!in.find("resetCommand", value) || value.empty()) return;
    // Uses the same 1024-character limit as a hook value, but here an overlong value is refused,
    // not ignored.
    if (value.size() > HookSettings::kLongestValue) {
        in.problem(Severity::kRefused, "Setting resetCommand in group gsmDevice is too long: at "
                                       "most " + std::to_string(HookSettings::kLongestValue) +
                                           " characters are allowed.");
        return;
    }
    // Split the way hooks are, on blanks and without quoting, into the program and its words.
    settings.resetCommand = splitHookWords(value);
}

// baudRate and flowControl: a value the line could not be set to is refused.
// An empty baudRate is none: `speed` sets the line.
void readLineSettings(GroupReader& in, Settings& settings) {
    std::string value;
    // A value of only blanks counts as no rate. Any other value must pass parseBaudRate, and on a
    // refusal the tests expect baudRate to stay 0, so `speed` still sets the line.
    if (in.find("baudRate", value) && !trimBlanks(value).empty() &&
        !parseBaudRate(value, settings.baudRate)) {
        in.problem(Severity::kRefused,
                   "Setting baudRate in group gsmDevice must be a rate this system offers (" +
                       offeredBaudRatesText() + "), not \"" + value + "\".");
    }
    // `value` is reused: find() overwrites it only when flowControl is present, and the && keeps
    // the old baudRate text from being parsed here.
    if (in.find("flowControl", value) && !parseFlowControl(value, settings.flowControl)) {
        in.problem(Severity::kRefused,
                   "Setting flowControl in group gsmDevice must be rtscts or none, not \"" + value +
                       "\".");
    }
}

// The sending keys of [gsmDevice]: whole numbers in their range, else
// refused (a guessed number of tries or wait would send differently from
// what was meant).
void readSendingNumber(GroupReader& in, const char* key, int low, int high, const char* unit,
                       int& field) {
    std::string value;
    // An absent key, or a trimmed value that parses within low to high, returns here. What is left
    // is a given value that failed, such as tries = 256 against 1 to 255.
    if (!in.find(key, value) || parseWholeNumber(trimBlanks(value), low, high, field)) return;
    // `unit` goes right after "a number", so tries, with an empty unit, reads "a number from 1 to
    // 255" and sendTimeout reads "a number of seconds from 1 to 3600".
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
    // Only reportWindow starts at 0, since 0 is its off value and its default.
    readSendingNumber(in, "reportWindow", 0, Settings::kMaxReportWindowH, " of hours",
                      settings.reportWindowH);
}

// The order of these calls is the order of the [gsmDevice] problems and of its recorded keys.
void readDevice(GroupReader& in, Settings& settings) {
    in.enter("gsmDevice");
    in.readPath("deviceFile", Settings::kLongestDeviceFile, settings.deviceFile);
    std::string value;
    // speed is cut to 39 characters before it becomes a line speed. 36 zeros followed by 9600 make
    // 40 characters; the cut drops the final 0, and the tests expect 38400 from what is left.
    if (in.find("speed", value)) {
        settings.speed = lineSpeedOf(cutTo(value, Settings::kLongestNumberText));
    }
    in.readCut("init1", Settings::kLongestCommand, settings.init1);
    in.readCut("init2", Settings::kLongestCommand, settings.init2);
    in.readCut("init3", Settings::kLongestCommand, settings.init3);
    // memorysize is cut to 11 characters in the same way: ten zeros and 12 lose the 2, and the
    // tests expect 1.
    if (in.find("memorysize", value)) {
        settings.memorySize = memorySizeOf(cutTo(value, Settings::kLongestMemorySizeText));
    }
    // readMode, pollInterval and sendPause are not cut and file no problem; what any value becomes
    // is decided by the setting_values.h functions.
    if (in.find("readMode", value)) settings.readMode = readModeOf(value);
    in.readCut("notifyCommand", Settings::kLongestCommand, settings.notifyCommand);
    if (in.find("pollInterval", value)) {
        settings.pollIntervalS = pollIntervalOf(value);
    }
    if (in.find("sendPause", value)) {
        settings.sendPauseMs = sendPauseOf(value);
    }
    // These four readers may file refusals, which follow any deviceFile refusal from above.
    readPin(in, settings);
    readResetCommand(in, settings);
    readLineSettings(in, settings);
    readSending(in, settings);
}

void readPhoneNumbers(GroupReader& in, Settings& settings) {
    in.enter("phoneNumbers");
    // Phone numbers are cut at 39 characters without a problem and are never refused.
    in.readCut("serviceCenter", Settings::kLongestNumberText, settings.serviceCenter);
    in.readCut("phoneNumber", Settings::kLongestNumberText, settings.phoneNumber);
}

// The caller sets `longestSpool`; kAnySpoolLength is the largest size_t and lets every spool
// through.
void readDirectories(GroupReader& in, Settings& settings, size_t longestSpool) {
    in.enter("directories");
    in.readPath("spool", longestSpool, settings.spool);
}

// Every [messages] value the daemon would read differently from the person
// who wrote it is refused.

// The bounds on received parts kept: whole numbers from 1.
void readPartLimits(GroupReader& in, MessageSettings& messages) {
    // Each entry binds a reference to its member of `messages`, so the loop writes the parsed
    // number straight into the right field; the tests expect a refusal to leave that field at its
    // default.
    const struct {
        const char* key;
        int& field;
    } limits[] = {{"keptPartsPerSender", messages.keptPartsPerSender},
                  {"keptParts", messages.keptParts},
                  {"keptPartBytes", messages.keptPartBytes}};
    for (const auto& limit : limits) {
        std::string value;
        // Bounded below by 1 and above only by kLargestWholeNumber; unlike the sending keys, the
        // value is not trimmed first.
        if (in.find(limit.key, value) &&
            !parseWholeNumber(value, 1, kLargestWholeNumber, limit.field)) {
            in.problem(Severity::kRefused,
                       std::string("Setting ") + limit.key +
                           " in group messages must be a number from 1, not \"" + value + "\".");
        }
    }
}

void readMessages(GroupReader& in, MessageSettings& messages) {
    in.enter("messages");
    std::string value;
    // parseCharset decides which spellings are accepted; the tests expect utf-8 and latin1 in any
    // letter case, and a refusal for utf8.
    if (in.find("charset", value) && !parseCharset(value, messages.charset)) {
        in.problem(
            Severity::kRefused,
            "Setting charset in group messages must be latin1 or utf-8, not \"" + value + "\".");
    }
    // maxParts is held to 1 to 255, while partTimeout below is held only to at least 1.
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
    // The part limits come last, so their problems follow those of charset, maxParts and
    // partTimeout.
    readPartLimits(in, messages);
}

// Hook problems are kIgnored, not refusals: the event is left without a hook and the daemon still
// starts.
void readHook(GroupReader& in, const char* event, std::vector<std::string>& words) {
    std::string value;
    if (!in.find(event, value)) return;
    const std::string key = std::string("[hooks] ") + event;
    // The length is taken on the raw value, blanks included: "/bin/prog " plus 1015 characters
    // makes 1025 and is dropped, while 1024 is kept.
    if (value.size() > HookSettings::kLongestValue) {
        in.problem(Severity::kIgnored, key + " is longer than " +
                                           std::to_string(HookSettings::kLongestValue) +
                                           " characters: no hook runs for that event");
        return;
    }
    // A value of only blanks splits into no words and is reported as empty; `words` is assigned
    // only when there is at least one word.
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
    // Works like readSendingNumber, but the lower bound is always 1 and a failure is only ignored.
    if (!in.find(key, value) || parseWholeNumber(trimBlanks(value), 1, maximum, field)) return;
    // The text quotes `field` after the failed parse; the tests expect it to still hold the
    // default then, so timeout = 0 reports "it stays 60".
    in.problem(Severity::kIgnored,
               std::string("[hooks] ") + key + " = " + value + " is not a whole number from 1 to " +
                   std::to_string(maximum) + ": it stays " + std::to_string(field));
}

// The six event hooks are read before the three numbers, so within [hooks] their problems come
// first, whatever order the file uses.
void readHooks(GroupReader& in, HookSettings& hooks) {
    in.enter("hooks");
    readHook(in, "received", hooks.received);
    readHook(in, "report", hooks.report);
    readHook(in, "sent", hooks.sent);
    readHook(in, "failed", hooks.failed);
    readHook(in, "delivered", hooks.delivered);
    readHook(in, "undelivered", hooks.undelivered);
    readHookNumber(in, "timeout", HookSettings::kMaxTimeoutS, hooks.timeoutS);
    readHookNumber(in, "parallel", HookSettings::kMaxParallel, hooks.parallel);
    readHookNumber(in, "queue", HookSettings::kMaxQueue, hooks.queue);
}

void readStatus(GroupReader& in, Settings& settings) {
    in.enter("status");
    std::string value;
    // An absent key, or an empty value, leaves prometheusPath empty, which means no Prometheus
    // file.
    if (!in.find("prometheus", value)) return;
    // An overlong path here is ignored, not refused: the daemon goes on without the file.
    if (value.size() <= Settings::kLongestPrometheusPath) {
        settings.prometheusPath = value;
        return;
    }
    in.problem(Severity::kIgnored, "[status] prometheus is longer than " +
                                       std::to_string(Settings::kLongestPrometheusPath) +
                                       " characters: no Prometheus file is written");
}

// Folds only ASCII A to Z, with no locale involved; every other byte, UTF-8 included, passes
// through unchanged.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// [log] level and eventLogFile; any other value is refused.
void readLog(GroupReader& in, LogSettings& log) {
    in.enter("log");
    std::string value;
    if (in.find("level", value)) {
        // Blanks are trimmed and case is folded, so "Level = Warning" gives kWarning; the refusal
        // quotes the value as written.
        const std::string word = lowerCase(trimBlanks(value));
        const struct {
            const char* name;
            LogLevel level;
        } levels[] = {{"error", LogLevel::kError},
                      {"warning", LogLevel::kWarning},
                      {"info", LogLevel::kInfo},
                      {"debug", LogLevel::kDebug}};
        bool known = false;
        // The names are distinct, so at most one entry matches; the loop runs to the end, which
        // changes nothing.
        for (const auto& level : levels) {
            if (word == level.name) {
                log.level = level.level;
                known = true;
            }
        }
        if (!known) {
            in.problem(Severity::kRefused,
                       "Setting level in group log must be error, warning, info or debug, not \"" +
                           value + "\".");
        }
    }
    if (in.find("eventLogFile", value)) {
        const std::string word = lowerCase(trimBlanks(value));
        // Four spellings for each answer, after trimming and case folding; any other word, such as
        // maybe, is refused and leaves eventLogFile at true.
        if (word == "yes" || word == "true" || word == "on" || word == "1") {
            log.eventLogFile = true;
        } else if (word == "no" || word == "false" || word == "off" || word == "0") {
            log.eventLogFile = false;
        } else {
            in.problem(Severity::kRefused,
                       "Setting eventLogFile in group log must be yes or no, not \"" + value +
                           "\".");
        }
    }
}

// Every key of the daemon's own groups that no read asked for: ignored, but
// warned about with the known key it most likely stands for.
void warnUnknownKeys(FileConfig& config, const std::vector<KnownKey>& known,
                     std::vector<SettingsProblem>& problems) {
    // Each group forms one unbroken run in `known`, because every reader enters its group once, so
    // comparing with the last group listed is enough to list each group once.
    std::vector<std::string> groups;
    for (const KnownKey& key : known) {
        if (groups.empty() || groups.back() != key.group) groups.push_back(key.group);
    }
    for (const std::string& group : groups) {
        // Groups the file lacks are skipped. The root level and groups no reader enters are never
        // looked at, so their keys draw no warning.
        const FileConfig::ConfigGroup* found = config.RootGroup()->FindSubgroup(group.c_str());
        if (found == nullptr) continue;
        for (const FileConfig::ConfigEntry* entry = found->Entries(); entry != nullptr;
             entry = entry->Next()) {
            const std::string name = entry->Name();
            // Group and key are both compared ignoring letter case. A known key under another
            // group does not count, so spool under [gsmDevice] is warned about.
            const bool isKnown = std::any_of(known.begin(), known.end(), [&](const KnownKey& key) {
                return strcasecmp(key.group.c_str(), group.c_str()) == 0 &&
                       strcasecmp(key.key.c_str(), name.c_str()) == 0;
            });
            if (isKnown) continue;
            std::string text = "unknown key " + name + " in group " + group + " is ignored";
            // suggestKey may name a key in another group, and the text then adds that group; with
            // no likely match, the warning names only the unknown key.
            if (std::optional<KnownKey> meant = suggestKey(group, name, known)) {
                text += "; did you mean " + meant->key;
                if (meant->group != group) text += " in group " + meant->group;
                text += "?";
            }
            SettingsProblem problem{Severity::kWarned, group, text};
            // Warnings take the entry's own line, not lastLine, since no find() was made for these
            // keys.
            problem.line = entry->Line();
            problems.push_back(problem);
        }
    }
}

}  // namespace

std::string locatedProblem(const std::string& path, const SettingsProblem& problem) {
    // A line of 0 or less means the line is not known, and the text goes without it.
    if (problem.line <= 0) return path + ": " + problem.text;
    return path + ", line " + std::to_string(problem.line) + ": " + problem.text;
}

// The pointer points into `problems` and stays good only until that vector changes.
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
        // errno is read right after the failed open; the tests expect ENOENT for a missing file.
        // The record then holds all defaults and no problems.
        file.openError = errno;
        return file;
    }
    file.opened = true;
    // FileConfig parses the stream here; after a syntax error it holds only what came before that
    // line, so the readers below see only those keys.
    FileConfig config(&stream);
    GroupReader in(config, file.problems);
    // The order of the readers fixes the problem order: gsmDevice, phoneNumbers, directories,
    // messages, hooks, status, log, then the unknown-key warnings.
    readDevice(in, file.settings);
    readPhoneNumbers(in, file.settings);
    readDirectories(in, file.settings, longestSpool);
    readMessages(in, file.settings.messages);
    readHooks(in, file.settings.hooks);
    readStatus(in, file.settings);
    readLog(in, file.settings.log);
    // Runs after every reader, so askedKeys() is complete; run earlier, it would flag the known
    // keys of later groups as unknown.
    warnUnknownKeys(config, in.askedKeys(), file.problems);
    if (config.FailedLine() > 0) {
        // First, so that it is the refusal the daemon names.
        file.syntaxErrorLine = config.FailedLine();
        // The group is empty because the error belongs to the file, not to a group; locatedProblem
        // still gives its line.
        SettingsProblem syntax{Severity::kRefused, "",
                               "syntax error: the rest of the file is not read, so the daemon "
                               "does not start with it"};
        syntax.line = file.syntaxErrorLine;
        file.problems.insert(file.problems.begin(), syntax);
    }
    return file;
}
