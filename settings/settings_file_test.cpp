/*
 * Tests readSettingsFile from end to end: each test writes a settings file into a temporary
 * directory, reads it back, and checks the typed values and the problem list. Expected and
 * expectSettings compare a core set of fields against a table, and kDefaults is that table for an
 * untouched record, so a test can check that a refused or ignored value left everything at its
 * default. The cases cover defaults, letter case, unknown-key warnings, syntax errors, length
 * limits, each group's value rules, and the order of the problems.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "config/report_message.h"
#include "util/testing/temp_dir.h"

namespace {

using Severity = SettingsProblem::Severity;
using Words = std::vector<std::string>;

// Each test gets a fresh TempDir. read() always writes the same file name and overwrites it, so
// one test can read several texts in turn.
class SettingsFileTest : public ::testing::Test {
  protected:
    // Writes `text` as the settings file and reads it.
    SettingsFile read(const std::string& text, size_t longestSpool = Settings::kLongestSpool) {
        // `longestSpool` is passed on so a test can read the file as a reader with another spool
        // limit would.
        writeFileText(path, text);
        return readSettingsFile(path, longestSpool);
    }

    TempDir dir;
    // Declared after `dir`, so the directory is built before the path is taken from it.
    std::string path = dir.at("smsconf.ini");
};

// Every value the settings file can set, as a test expects them.
struct Expected {
    // The fields are filled by position from kDefaults and from each test's table, so their order
    // must match those initializers.
    std::string deviceFile;
    int speed;
    std::string init1, init2, init3;
    int memorySize;
    ReadMode readMode;
    std::string notifyCommand;
    int pollIntervalS, sendPauseMs;
    std::string serviceCenter, phoneNumber, spool;
    MessageCharset charset;
    int maxParts, partTimeoutS;
    Words received, report, sent, failed;
    int hookTimeoutS, hookParallel;
    std::string prometheusPath;
};

// The built-in defaults, as the README's settings table gives them.
const Expected kDefaults = {"/dev/tty0", 19200, "AT", "AT", "AT", 10, ReadMode::kSlots,
                            "AT+CNMI=2,1,0,2,0", 30, 2000, "+15550000001", "+15550000000",
                            "/var/sms", MessageCharset::kLatin1, 6, 600, {}, {}, {}, {}, 60, 4,
                            ""};

// Checks only the fields Expected names; pin, the line and sending keys, the part limits, the hook
// queue, the delivery hooks and [log] are checked by the tests that set them.
void expectSettings(const Settings& s, const Expected& e) {
    EXPECT_EQ(s.deviceFile, e.deviceFile);
    EXPECT_EQ(s.speed, e.speed);
    EXPECT_EQ(s.init1, e.init1);
    EXPECT_EQ(s.init2, e.init2);
    EXPECT_EQ(s.init3, e.init3);
    EXPECT_EQ(s.memorySize, e.memorySize);
    EXPECT_EQ(s.readMode, e.readMode);
    EXPECT_EQ(s.notifyCommand, e.notifyCommand);
    EXPECT_EQ(s.pollIntervalS, e.pollIntervalS);
    EXPECT_EQ(s.sendPauseMs, e.sendPauseMs);
    EXPECT_EQ(s.serviceCenter, e.serviceCenter);
    EXPECT_EQ(s.phoneNumber, e.phoneNumber);
    EXPECT_EQ(s.spool, e.spool);
    EXPECT_EQ(s.messages.charset, e.charset);
    EXPECT_EQ(s.messages.maxParts, e.maxParts);
    EXPECT_EQ(s.messages.partTimeoutS, e.partTimeoutS);
    EXPECT_EQ(s.hooks.received, e.received);
    EXPECT_EQ(s.hooks.report, e.report);
    EXPECT_EQ(s.hooks.sent, e.sent);
    EXPECT_EQ(s.hooks.failed, e.failed);
    EXPECT_EQ(s.hooks.timeoutS, e.hookTimeoutS);
    EXPECT_EQ(s.hooks.parallel, e.hookParallel);
    EXPECT_EQ(s.prometheusPath, e.prometheusPath);
}

// Used after a refused or ignored value to show that no other field moved.
void expectDefaults(const Settings& s) { expectSettings(s, kDefaults); }

// Drops severity, group and line, for tests that compare only the wording of the problems.
std::vector<std::string> texts(const std::vector<SettingsProblem>& problems) {
    std::vector<std::string> lines;
    for (const SettingsProblem& problem : problems) lines.push_back(problem.text);
    return lines;
}

// 12 characters: a plus sign, then eleven digits, checked from index 1 on.
TEST(SettingsTest, DefaultPhoneNumbersArePlusAndElevenDigits) {
    for (const char* number : {Settings::kDefaultServiceCenter, Settings::kDefaultPhoneNumber}) {
        std::string text = number;
        ASSERT_EQ(text.size(), 12u) << text;
        EXPECT_EQ(text[0], '+');
        EXPECT_EQ(text.find_first_not_of("0123456789", 1), std::string::npos) << text;
    }
}

// 243 plus the 12 characters of /logs/smslog is 255, the limit the event log path must fit.
TEST(SettingsTest, TheSpoolLeavesRoomForTheEventLogPath) {
    EXPECT_EQ(Settings::kLongestSpool + std::strlen("/logs/smslog"), 255u);
}

// --- the file as a whole ---

TEST_F(SettingsFileTest, AMissingFileGivesTheDefaultsAndSaysWhy) {
    // Read directly, not through read(), so the file is never written and the open fails.
    SettingsFile file = readSettingsFile(dir.at("none.ini"));
    EXPECT_FALSE(file.opened);
    EXPECT_EQ(file.openError, ENOENT);
    // Nothing was read, so there are no problems, only openError.
    EXPECT_TRUE(file.problems.empty());
    expectDefaults(file.settings);
}

TEST_F(SettingsFileTest, AFileWithoutTheKeysGivesTheDefaults) {
    // Empty text, a lone comment, bare group headers, and a key set to its own default all leave
    // every value at its default.
    for (const char* text : {"", "; comment only\n", "[messages]\n", "[hooks]\n[status]\n",
                             "[gsmDevice]\ndeviceFile = /dev/tty0\n"}) {
        SCOPED_TRACE(text);
        SettingsFile file = read(text);
        EXPECT_TRUE(file.opened);
        EXPECT_TRUE(file.problems.empty());
        EXPECT_EQ(file.firstRefusal(), nullptr);
        expectDefaults(file.settings);
    }
}

TEST_F(SettingsFileTest, ReadsEveryKeyFromItsGroup) {
    SettingsFile file = read(
        "[gsmDevice]\n"
        "deviceFile = /dev/ttyUSB0\n"
        "speed = 9600\n"
        "init1 = ATZ\n"
        "init2 = AT+CPMS=\"SM\"\n"
        "init3 = ATE0\n"
        "memorysize = 3\n"
        "readMode = notify\n"
        "notifyCommand = AT+CNMI=1,1,0,2,0\n"
        "pollInterval = 45\n"
        "sendPause = 250\n"
        "[phoneNumbers]\n"
        "serviceCenter = +36301234567\n"
        "phoneNumber = +36209876543\n"
        "[directories]\n"
        "spool = /srv/sms\n"
        "[messages]\n"
        "charset = utf-8\n"
        "maxParts = 4\n"
        "partTimeout = 90\n"
        "[hooks]\n"
        "received = /usr/local/bin/on-sms --to ops@example.org\n"
        "report = /usr/local/bin/on-report\n"
        "sent = logger -t talvo sent\n"
        "failed = /usr/local/bin/alarm\n"
        "timeout = 5\n"
        "parallel = 1\n"
        "[status]\n"
        "prometheus = /var/lib/prometheus/node-exporter/talvo.prom\n");
    // No problem at all: every key is known and every value usable.
    EXPECT_TRUE(file.problems.empty());
    // The hook values come back split on blanks into the program and its words.
    expectSettings(file.settings,
                   {"/dev/ttyUSB0", 9600, "ATZ", "AT+CPMS=\"SM\"", "ATE0", 3, ReadMode::kNotify,
                    "AT+CNMI=1,1,0,2,0", 45, 250, "+36301234567", "+36209876543", "/srv/sms",
                    MessageCharset::kUtf8, 4, 90,
                    Words{"/usr/local/bin/on-sms", "--to", "ops@example.org"},
                    Words{"/usr/local/bin/on-report"}, Words{"logger", "-t", "talvo", "sent"},
                    Words{"/usr/local/bin/alarm"}, 5, 1,
                    "/var/lib/prometheus/node-exporter/talvo.prom"});
}

TEST_F(SettingsFileTest, OneKeyLeavesTheOthersAtTheirDefaults) {
    SettingsFile file = read("[gsmDevice]\ndeviceFile=/dev/ttyS1\n");
    EXPECT_EQ(file.settings.deviceFile, "/dev/ttyS1");
    // Putting deviceFile back to its default lets expectDefaults check that no other field moved.
    file.settings.deviceFile = "/dev/tty0";
    expectDefaults(file.settings);
}

TEST_F(SettingsFileTest, GroupsAndKeysAreFoundWhateverTheirLetterCase) {
    // Upper-case group and key names are found, and maxparts in lower case matches maxParts.
    SettingsFile file = read(
        "[GSMDEVICE]\nDEVICEFILE = /dev/a\nSpeed = 4800\n"
        "[Directories]\nSPOOL = /b\n"
        "[Messages]\nCharset = UTF-8\nmaxparts = 4\n"
        "[HOOKS]\nReceived = /bin/on-sms\n");
    EXPECT_EQ(file.settings.deviceFile, "/dev/a");
    EXPECT_EQ(file.settings.speed, 4800);
    EXPECT_EQ(file.settings.spool, "/b");
    EXPECT_EQ(file.settings.messages.charset, MessageCharset::kUtf8);
    EXPECT_EQ(file.settings.messages.maxParts, 4);
    EXPECT_EQ(file.settings.hooks.received, Words{"/bin/on-sms"});
}

TEST_F(SettingsFileTest, AKeyUnderTheWrongGroupOrUnknownIsIgnored) {
    SettingsFile file = read(
        "spool = /root-level\n"
        "[gsmDevice]\nspool = /wrong\nphoneNumber = +1\ncharset = utf-8\n"
        "[other]\ndeviceFile = /dev/other\n"
        "[directories]\nunknown = 1\n"
        "[messages]\nreceived = /bin/prog\n");
    // None of the misplaced values is taken, so every setting keeps its default.
    expectDefaults(file.settings);
    // Each key of the daemon's own groups that it does not read is warned
    // about, with its line; the root and other groups are no concern of it.
    struct Warning {
        int line;
        std::string group;
        std::string text;
    };
    const Warning expected[] = {
        {3, "gsmDevice",
         "unknown key spool in group gsmDevice is ignored; did you mean spool in group "
         "directories?"},
        {4, "gsmDevice",
         "unknown key phoneNumber in group gsmDevice is ignored; did you mean phoneNumber in "
         "group phoneNumbers?"},
        {5, "gsmDevice",
         "unknown key charset in group gsmDevice is ignored; did you mean charset in group "
         "messages?"},
        {9, "directories", "unknown key unknown in group directories is ignored"},
        {11, "messages",
         "unknown key received in group messages is ignored; did you mean received in group "
         "hooks?"},
    };
    ASSERT_EQ(file.problems.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(file.problems[i].severity, Severity::kWarned) << i;
        EXPECT_EQ(file.problems[i].line, expected[i].line) << i;
        EXPECT_EQ(file.problems[i].group, expected[i].group) << i;
        EXPECT_EQ(file.problems[i].text, expected[i].text) << i;
    }
    // Warnings alone never make a refusal.
    EXPECT_EQ(file.firstRefusal(), nullptr);
}

TEST_F(SettingsFileTest, OtherGatewaysSpellingsAndSlipsAreWarnedWithTheKeyMeant) {
    // Speed matches speed in any letter case and is read, so it draws no warning; device, smsc and
    // serviceCentre do.
    SettingsFile file = read(
        "[gsmDevice]\ndevice = /dev/ttyUSB0\nSpeed = 9600\nsmsc = +1555\n"
        "[phoneNumbers]\nserviceCentre = +1555\n[hooks]\nsent = /bin/true\n");
    Words texts;
    for (const SettingsProblem& problem : file.problems) {
        texts.push_back(locatedProblem("smsconf.ini", problem));
    }
    // A suggestion in the same group names only the key; one in another group adds that group.
    EXPECT_EQ(texts,
              (Words{"smsconf.ini, line 2: unknown key device in group gsmDevice is ignored; did "
                     "you mean deviceFile?",
                     "smsconf.ini, line 4: unknown key smsc in group gsmDevice is ignored; did you "
                     "mean serviceCenter in group phoneNumbers?",
                     "smsconf.ini, line 6: unknown key serviceCentre in group phoneNumbers is "
                     "ignored; did you mean serviceCenter?"}));
    // The unknown device key changes nothing: deviceFile keeps its default.
    EXPECT_EQ(file.settings.deviceFile, "/dev/tty0");
    EXPECT_EQ(file.settings.speed, 9600);
}

TEST_F(SettingsFileTest, AGroupGivenTwiceKeepsTheLaterValue) {
    // Both headers name the same group, and the value under the second one is the one read.
    SettingsFile file = read("[directories]\nspool=/srv/sms\n[directories]\nspool=/srv/later\n");
    EXPECT_EQ(file.settings.spool, "/srv/later");
}

TEST_F(SettingsFileTest, AnEmptyValueEmptiesATextAndIsNoNumber) {
    SettingsFile file = read("[gsmDevice]\ninit2 =\nspeed=\nmemorysize=\n");
    EXPECT_EQ(file.settings.init2, "");
    // An empty speed is not one of the speeds taken as given, so it becomes 38400; an empty
    // memorysize becomes 0, not the default 10.
    EXPECT_EQ(file.settings.speed, 38400);
    EXPECT_EQ(file.settings.memorySize, 0);
    // init1 is not in the file, so only init2 was emptied.
    EXPECT_EQ(file.settings.init1, "AT");
}

TEST_F(SettingsFileTest, CarriageReturnsStayInTheValues) {
    SettingsFile file = read(
        "[gsmDevice]\r\ndeviceFile = /dev/ttyS0\r\nmemorysize = 5\r\nreadMode = notify\r\n"
        "[directories]\r\nspool = /s\r\n");
    // With CRLF line ends the carriage return stays at the end of each value, so the path keeps a
    // trailing CR.
    EXPECT_EQ(file.settings.deviceFile, "/dev/ttyS0\r");
    EXPECT_EQ(file.settings.memorySize, 5);
    // The tests expect memorysize to read 5 despite the CR, while readMode "notify\r" is not
    // recognised and stays kSlots.
    EXPECT_EQ(file.settings.readMode, ReadMode::kSlots);
    EXPECT_EQ(file.settings.spool, "/s\r");
}

// collectReport takes only the line, so it reaches the test's vector through this global, which is
// set only while the read runs.
std::vector<std::string>* reportedLines = nullptr;
void collectReport(const char* line) { reportedLines->push_back(line); }

TEST_F(SettingsFileTest, ASyntaxErrorIsReportedOnceAndKeepsTheKeysReadBeforeIt) {
    std::vector<std::string> reports;
    reportedLines = &reports;
    // SetReportSink returns the sink it replaces. That sink is put back right after the read, so
    // later reports do not go into a vector that no longer exists.
    ReportSink previous = SetReportSink(collectReport);
    SettingsFile file = read("[gsmDevice]\nspeed = 2400\nbad key = 1\ninit1 = ATX\n");
    SetReportSink(previous);
    reportedLines = nullptr;

    // Exactly one report reaches the sink, for the line where parsing stopped.
    EXPECT_EQ(reports, Words{"Expected '=' at line 3.\n"});
    EXPECT_EQ(file.settings.speed, 2400);
    EXPECT_EQ(file.settings.init1, "AT");
    // The daemon does not start with a file it read only in part.
    EXPECT_EQ(file.syntaxErrorLine, 3);
    ASSERT_NE(file.firstRefusal(), nullptr);
    EXPECT_EQ(locatedProblem(path, *file.firstRefusal()),
              path + ", line 3: syntax error: the rest of the file is not read, so the daemon "
                     "does not start with it");
}

TEST_F(SettingsFileTest, TheSyntaxErrorComesBeforeTheOtherRefusalsAndAFileReadWholeHasNone) {
    SettingsFile broken = read("[messages]\ncharset = utf8\n[gsmDevice\n");
    ASSERT_EQ(broken.problems.size(), 2u);
    EXPECT_EQ(broken.problems[0].line, 3);
    EXPECT_EQ(broken.problems[0].group, "");
    EXPECT_EQ(broken.problems[1].group, "messages");
    EXPECT_EQ(broken.problems[1].line, 2);
    // A file read to its end has syntaxErrorLine 0 and, with a valid charset, no problems.
    SettingsFile whole = read("[messages]\ncharset = utf-8\n");
    EXPECT_EQ(whole.syntaxErrorLine, 0);
    EXPECT_TRUE(whole.problems.empty());
}

// --- the line: baudRate and flowControl ---

TEST_F(SettingsFileTest, BaudRateOverridesNothingButIsKeptAndFlowControlIsRead) {
    // 57600 is not among the speeds taken as given, so speed becomes 38400 on its own, and
    // baudRate keeps the exact rate beside it.
    SettingsFile file = read("[gsmDevice]\nspeed = 57600\nbaudRate = 115200\nflowControl = none\n");
    EXPECT_TRUE(file.problems.empty());
    EXPECT_EQ(file.settings.speed, 38400);  // speed keeps its own mapping
    EXPECT_EQ(file.settings.baudRate, 115200);
    EXPECT_EQ(file.settings.flowControl, FlowControl::kNone);
    // A blank baudRate is no rate: it stays 0 without a problem, and flowControl keeps RTS/CTS.
    SettingsFile plain = read("[gsmDevice]\nspeed = 9600\nbaudRate =\n");
    EXPECT_TRUE(plain.problems.empty());
    EXPECT_EQ(plain.settings.baudRate, 0);
    EXPECT_EQ(plain.settings.flowControl, FlowControl::kRtsCts);
}

TEST_F(SettingsFileTest, ALineSettingTheLineCannotTakeIsRefusedWithItsLine) {
    struct Case {
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {"baudRate = 14400",
         "Setting baudRate in group gsmDevice must be a rate this system offers (9600, 19200, "
         "38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600), not \"14400\"."},
        {"baudRate = fast",
         "Setting baudRate in group gsmDevice must be a rate this system offers (9600, 19200, "
         "38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600), not \"fast\"."},
        {"flowControl = xonxoff",
         "Setting flowControl in group gsmDevice must be rtscts or none, not \"xonxoff\"."},
    };
    for (const Case& c : cases) {
        SettingsFile file = read(std::string("[gsmDevice]\nspeed = 9600\n") + c.line + "\n");
        ASSERT_NE(file.firstRefusal(), nullptr) << c.line;
        EXPECT_EQ(file.firstRefusal()->text, c.text);
        EXPECT_EQ(file.firstRefusal()->line, 3) << c.line;
        // A refused setting leaves its field at the default.
        EXPECT_EQ(file.settings.baudRate, 0) << c.line;
        EXPECT_EQ(file.settings.flowControl, FlowControl::kRtsCts) << c.line;
    }
}

// --- how long a value may be ---

TEST_F(SettingsFileTest, OverlongTextsAreCutToTheirField) {
    // 300 characters is more than every limit checked here.
    const std::string sevens(300, '7');
    struct Case {
        const char* group;
        const char* key;
        size_t keptLength;
        // Each case gives a lambda with no captures, which converts to this function pointer, to
        // pick its field.
        std::string (*field)(const Settings&);
    };
    const Case cases[] = {
        {"gsmDevice", "init1", 254, [](const Settings& s) { return s.init1; }},
        {"gsmDevice", "init2", 254, [](const Settings& s) { return s.init2; }},
        {"gsmDevice", "init3", 254, [](const Settings& s) { return s.init3; }},
        {"gsmDevice", "notifyCommand", 254, [](const Settings& s) { return s.notifyCommand; }},
        {"phoneNumbers", "phoneNumber", 39, [](const Settings& s) { return s.phoneNumber; }},
        {"phoneNumbers", "serviceCenter", 39, [](const Settings& s) { return s.serviceCenter; }},
    };
    for (const Case& c : cases) {
        SettingsFile file =
            read(std::string("[") + c.group + "]\n" + c.key + " = " + sevens + "\n");
        // Each text is cut to its field's length, 254 for commands and 39 for numbers, and cutting
        // files no problem.
        EXPECT_EQ(c.field(file.settings), sevens.substr(0, c.keptLength)) << c.key;
        EXPECT_TRUE(file.problems.empty()) << c.key;
    }
}

// A number is read from what is left of its text after the cut: leading
// zeros that push the digits past the field change the value.
TEST_F(SettingsFileTest, NumbersAreReadFromTheirCutText) {
    // Each case sets only one of the two keys, so the other keeps its default: 10 for memorysize,
    // 19200 for speed.
    const struct {
        std::string line;
        int speed;
        int memorySize;
    } cases[] = {
        {"speed = " + std::string(35, '0') + "9600", 9600, 10},     // 39 characters
        {"speed = " + std::string(36, '0') + "9600", 38400, 10},    // 40: "...960" is left
        {"memorysize = " + std::string(9, '0') + "12", 19200, 12},  // 11 characters
        {"memorysize = " + std::string(10, '0') + "12", 19200, 1},  // 12: "...1" is left
    };
    for (const auto& c : cases) {
        SettingsFile file = read("[gsmDevice]\n" + c.line + "\n");
        EXPECT_EQ(file.settings.speed, c.speed) << c.line;
        EXPECT_EQ(file.settings.memorySize, c.memorySize) << c.line;
    }
}

TEST_F(SettingsFileTest, PathsAreTakenWholeOrRefused) {
    struct Case {
        const char* group;
        const char* key;
        size_t length;
        const char* refusal;  // null: taken
    };
    const Case cases[] = {
        {"gsmDevice", "deviceFile", 200, nullptr},  // the long by-id names of USB modems
        {"gsmDevice", "deviceFile", 255, nullptr},
        {"gsmDevice", "deviceFile", 256,
         "Setting deviceFile in group gsmDevice is too long: at most 255 characters are "
         "allowed."},
        {"directories", "spool", 243, nullptr},
        {"directories", "spool", 244,
         "Setting spool in group directories is too long: at most 243 characters are allowed."},
        {"directories", "spool", 300,
         "Setting spool in group directories is too long: at most 243 characters are allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.length));
        // A slash plus length - 1 letters makes exactly `length` characters, so 255 and 243 test
        // each limit itself, and 256 and 244 the first length past it.
        const std::string value = "/" + std::string(c.length - 1, 'p');
        SettingsFile file = read(std::string("[") + c.group + "]\n" + c.key + " = " + value + "\n");
        // Only the two path fields appear in the table, so the key picks which one to check.
        const std::string& field =
            std::string(c.key) == "spool" ? file.settings.spool : file.settings.deviceFile;
        if (c.refusal == nullptr) {
            EXPECT_TRUE(file.problems.empty());
            EXPECT_EQ(field, value);
            continue;
        }
        ASSERT_EQ(file.problems.size(), 1u);
        // The refusal is the only problem, it names the group of its key, and firstRefusal returns
        // it.
        EXPECT_EQ(file.problems[0].severity, Severity::kRefused);
        EXPECT_EQ(file.problems[0].group, c.group);
        EXPECT_EQ(file.problems[0].text, c.refusal);
        EXPECT_EQ(file.firstRefusal(), &file.problems[0]);
        expectDefaults(file.settings);  // nothing cut was taken
    }
}

TEST_F(SettingsFileTest, AReaderTakingAnySpoolLengthGetsTheSpoolAsWritten) {
    // 300 characters, well past 243, is kept whole when the caller passes kAnySpoolLength.
    const std::string spool = "/" + std::string(299, 'p');
    SettingsFile file = read("[directories]\nspool = " + spool + "\n", kAnySpoolLength);
    EXPECT_TRUE(file.problems.empty());
    EXPECT_EQ(file.settings.spool, spool);
}

// --- [messages] ---

TEST_F(SettingsFileTest, ReadsEachMessagesKey) {
    struct Case {
        const char* text;
        MessageCharset charset;
        int maxParts;
        int partTimeoutS;
    };
    // Charset names match in any letter case; partTimeout has no upper bound of its own, so 86400
    // is kept.
    const Case cases[] = {
        {"[messages]\ncharset = utf-8\n", MessageCharset::kUtf8, 6, 600},
        {"[messages]\ncharset = UTF-8\n", MessageCharset::kUtf8, 6, 600},
        {"[messages]\ncharset = Latin1\n", MessageCharset::kLatin1, 6, 600},
        {"[messages]\nmaxParts = 1\npartTimeout = 1\n", MessageCharset::kLatin1, 1, 1},
        {"[messages]\nmaxParts = 255\npartTimeout = 86400\n", MessageCharset::kLatin1, 255, 86400},
    };
    for (const Case& c : cases) {
        SettingsFile file = read(c.text);
        EXPECT_TRUE(file.problems.empty()) << c.text;
        EXPECT_EQ(file.settings.messages.charset, c.charset) << c.text;
        EXPECT_EQ(file.settings.messages.maxParts, c.maxParts) << c.text;
        EXPECT_EQ(file.settings.messages.partTimeoutS, c.partTimeoutS) << c.text;
    }
}

TEST_F(SettingsFileTest, ReadsThePartLimits) {
    struct Case {
        const char* text;
        int perSender, total, bytes;
    };
    // With no keys the limits are their defaults; keptPartBytes is then 4 * 1024 * 1024 = 4194304.
    const Case cases[] = {
        {"[messages]\n", 300, 3000, 4194304},
        {"[messages]\nkeptPartsPerSender = 1\nkeptParts = 1\nkeptPartBytes = 1\n", 1, 1, 1},
        {"[messages]\nkeptPartsPerSender = 1000\nkeptParts = 100000\nkeptPartBytes = 100000000\n",
         1000, 100000, 100000000},
    };
    for (const Case& c : cases) {
        SettingsFile file = read(c.text);
        EXPECT_TRUE(file.problems.empty()) << c.text;
        EXPECT_EQ(file.settings.messages.keptPartsPerSender, c.perSender) << c.text;
        EXPECT_EQ(file.settings.messages.keptParts, c.total) << c.text;
        EXPECT_EQ(file.settings.messages.keptPartBytes, c.bytes) << c.text;
    }
}

TEST_F(SettingsFileTest, RefusesMessagesValuesItWouldHaveToGuessAt) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // utf8 without the hyphen, other charset names, numbers out of range, and words or units where
    // a number belongs are all refused.
    const Case cases[] = {
        {"[messages]\ncharset = utf8\n",
         "Setting charset in group messages must be latin1 or utf-8, not \"utf8\"."},
        {"[messages]\ncharset = iso-8859-1\n",
         "Setting charset in group messages must be latin1 or utf-8, not \"iso-8859-1\"."},
        {"[messages]\nmaxParts = 0\n",
         "Setting maxParts in group messages must be a number from 1 to 255, not \"0\"."},
        {"[messages]\nmaxParts = 256\n",
         "Setting maxParts in group messages must be a number from 1 to 255, not \"256\"."},
        {"[messages]\nmaxParts = six\n",
         "Setting maxParts in group messages must be a number from 1 to 255, not \"six\"."},
        {"[messages]\npartTimeout = 0\n",
         "Setting partTimeout in group messages must be a number of seconds from 1, not \"0\"."},
        {"[messages]\npartTimeout = -5\n",
         "Setting partTimeout in group messages must be a number of seconds from 1, not \"-5\"."},
        {"[messages]\nkeptPartsPerSender = 0\n",
         "Setting keptPartsPerSender in group messages must be a number from 1, not \"0\"."},
        {"[messages]\nkeptParts = many\n",
         "Setting keptParts in group messages must be a number from 1, not \"many\"."},
        {"[messages]\nkeptPartBytes = 4M\n",
         "Setting keptPartBytes in group messages must be a number from 1, not \"4M\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsFile file = read(c.text);
        ASSERT_EQ(file.problems.size(), 1u);
        EXPECT_EQ(file.problems[0].severity, Severity::kRefused);
        EXPECT_EQ(file.problems[0].group, "messages");
        EXPECT_EQ(file.problems[0].text, c.problem);
        // Each refusal leaves every checked setting at its default.
        expectDefaults(file.settings);
    }
}

TEST_F(SettingsFileTest, ReadsTheLogGroupAndRefusesWhatItWouldHaveToGuessAt) {
    struct Case {
        const char* text;
        LogLevel level;
        bool eventLogFile;
        const char* problem;  // "" for none
    };
    // The empty text shows the defaults, info and an event log file; [LOG] and eventlogfile in
    // other letter cases still match.
    const Case cases[] = {
        {"", LogLevel::kInfo, true, ""},
        {"[log]\nlevel = debug\n", LogLevel::kDebug, true, ""},
        {"[LOG]\nLevel = Warning\neventlogfile = no\n", LogLevel::kWarning, false, ""},
        {"[log]\nlevel = error\neventLogFile = off\n", LogLevel::kError, false, ""},
        {"[log]\nlevel = info\neventLogFile = yes\n", LogLevel::kInfo, true, ""},
        {"[log]\nlevel = verbose\n", LogLevel::kInfo, true,
         "Setting level in group log must be error, warning, info or debug, not \"verbose\"."},
        {"[log]\neventLogFile = maybe\n", LogLevel::kInfo, true,
         "Setting eventLogFile in group log must be yes or no, not \"maybe\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsFile file = read(c.text);
        EXPECT_EQ(file.settings.log.level, c.level);
        EXPECT_EQ(file.settings.log.eventLogFile, c.eventLogFile);
        // An empty problem text means the case must produce no problem at all.
        if (*c.problem == '\0') {
            EXPECT_TRUE(file.problems.empty());
        } else {
            ASSERT_EQ(file.problems.size(), 1u);
            EXPECT_EQ(file.problems[0].severity, Severity::kRefused);
            EXPECT_EQ(file.problems[0].group, "log");
            EXPECT_EQ(file.problems[0].text, c.problem);
        }
    }
}

// --- the sending keys of [gsmDevice] ---

TEST_F(SettingsFileTest, SendingKeysAreTakenInTheirRangeAndRefusedOutsideIt) {
    struct Case {
        const char* text;
        int sendTimeoutS, tries, retryIntervalS;
        const char* problem;  // "" = none
    };
    // The bounds themselves are taken (1, 3600, 255, 86400) and one past each is refused; a
    // refused key leaves all three at their defaults.
    const Case cases[] = {
        {"[gsmDevice]\n", 180, 6, 900, ""},
        {"[gsmDevice]\nsendTimeout = 1\ntries = 1\nretryInterval = 1\n", 1, 1, 1, ""},
        {"[gsmDevice]\nsendTimeout = 3600\ntries = 255\nretryInterval = 86400\n", 3600, 255,
         86400, ""},
        {"[gsmDevice]\nsendTimeout = 0\n", 180, 6, 900,
         "Setting sendTimeout in group gsmDevice must be a number of seconds from 1 to 3600, not "
         "\"0\"."},
        {"[gsmDevice]\nsendTimeout = 3601\n", 180, 6, 900,
         "Setting sendTimeout in group gsmDevice must be a number of seconds from 1 to 3600, not "
         "\"3601\"."},
        {"[gsmDevice]\ntries = 0\n", 180, 6, 900,
         "Setting tries in group gsmDevice must be a number from 1 to 255, not \"0\"."},
        {"[gsmDevice]\ntries = 256\n", 180, 6, 900,
         "Setting tries in group gsmDevice must be a number from 1 to 255, not \"256\"."},
        {"[gsmDevice]\ntries = six\n", 180, 6, 900,
         "Setting tries in group gsmDevice must be a number from 1 to 255, not \"six\"."},
        {"[gsmDevice]\nretryInterval = -900\n", 180, 6, 900,
         "Setting retryInterval in group gsmDevice must be a number of seconds from 1 to 86400, "
         "not \"-900\"."},
        {"[gsmDevice]\nretryInterval = 86401\n", 180, 6, 900,
         "Setting retryInterval in group gsmDevice must be a number of seconds from 1 to 86400, "
         "not \"86401\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsFile file = read(c.text);
        EXPECT_EQ(file.settings.sendTimeoutS, c.sendTimeoutS);
        EXPECT_EQ(file.settings.tries, c.tries);
        EXPECT_EQ(file.settings.retryIntervalS, c.retryIntervalS);
        if (*c.problem == '\0') {
            EXPECT_TRUE(file.problems.empty());
            continue;
        }
        ASSERT_EQ(file.problems.size(), 1u);
        EXPECT_EQ(file.problems[0].severity, Severity::kRefused);
        EXPECT_EQ(file.problems[0].group, "gsmDevice");
        EXPECT_EQ(file.problems[0].text, c.problem);
    }
}

// reportWindow: hours, 0 (off, the default) to a year; anything else is
// refused and leaves it off.
// The delivery tracking hooks, read as the others are; absent: none.
TEST_F(SettingsFileTest, DeliveredAndUndeliveredHooksAreRead) {
    // Only delivered and undelivered are set, and that is enough for any() to be true.
    SettingsFile file = read(
        "[hooks]\ndelivered = /usr/local/bin/on-delivered --quiet\n"
        "undelivered = logger -t talvo undelivered\n");
    EXPECT_TRUE(file.problems.empty());
    EXPECT_EQ(file.settings.hooks.delivered,
              (std::vector<std::string>{"/usr/local/bin/on-delivered", "--quiet"}));
    EXPECT_EQ(file.settings.hooks.undelivered,
              (std::vector<std::string>{"logger", "-t", "talvo", "undelivered"}));
    EXPECT_TRUE(file.settings.hooks.any());
    SettingsFile none = read("[hooks]\n");
    EXPECT_TRUE(none.settings.hooks.delivered.empty());
    EXPECT_TRUE(none.settings.hooks.undelivered.empty());
    // An empty [hooks] group sets no hook, so any() is false.
    EXPECT_FALSE(none.settings.hooks.any());
}

// 0 and 8760 are the bounds; 8761 and a value with a unit are refused, and reportWindowH stays 0,
// off.
TEST_F(SettingsFileTest, ReportWindowIsTakenInItsRangeAndRefusedOutsideIt) {
    const struct {
        const char* text;
        int hours;
        const char* problem;  // "" = none
    } cases[] = {
        {"[gsmDevice]\n", 0, ""},
        {"[gsmDevice]\nreportWindow = 0\n", 0, ""},
        {"[gsmDevice]\nreportWindow = 48\n", 48, ""},
        {"[gsmDevice]\nreportWindow = 8760\n", 8760, ""},
        {"[gsmDevice]\nreportWindow = 8761\n", 0,
         "Setting reportWindow in group gsmDevice must be a number of hours from 0 to 8760, not "
         "\"8761\"."},
        {"[gsmDevice]\nreportWindow = 2d\n", 0,
         "Setting reportWindow in group gsmDevice must be a number of hours from 0 to 8760, not "
         "\"2d\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsFile file = read(c.text);
        EXPECT_EQ(file.settings.reportWindowH, c.hours);
        if (*c.problem == '\0') {
            EXPECT_TRUE(file.problems.empty());
            continue;
        }
        ASSERT_EQ(file.problems.size(), 1u);
        EXPECT_EQ(file.problems[0].severity, Severity::kRefused);
        EXPECT_EQ(file.problems[0].text, c.problem);
    }
}

// The PIN is never repeated in a problem: the file is often readable by
// more people than the SIM's owner.
TEST_F(SettingsFileTest, PinAndResetCommandAreTakenWhenUsableAndAPinOtherwiseRefused) {
    struct Case {
        const char* text;
        const char* pin;
        Words resetCommand;
        const char* problem;  // "" = none
    };
    // An empty pin means no PIN and files no problem; too few, too many or non-digit characters
    // are refused and leave pin empty. resetCommand splits into the program and its argument, and
    // an empty one stays empty without a problem.
    const Case cases[] = {
        {"[gsmDevice]\n", "", {}, ""},
        {"[gsmDevice]\npin = 1234\n", "1234", {}, ""},
        {"[gsmDevice]\npin = 12345678\n", "12345678", {}, ""},
        {"[gsmDevice]\npin =\n", "", {}, ""},
        {"[gsmDevice]\npin = 123\n", "", {}, "Setting pin in group gsmDevice must be 4 to 8 digits."},
        {"[gsmDevice]\npin = 123456789\n", "", {}, "Setting pin in group gsmDevice must be 4 to 8 digits."},
        {"[gsmDevice]\npin = 12a4\n", "", {}, "Setting pin in group gsmDevice must be 4 to 8 digits."},
        {"[gsmDevice]\nresetCommand = /usr/local/bin/usb-power-cycle 1-1.2\n", "",
         {"/usr/local/bin/usb-power-cycle", "1-1.2"}, ""},
        {"[gsmDevice]\nresetCommand =\n", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsFile file = read(c.text);
        EXPECT_EQ(file.settings.pin, c.pin);
        EXPECT_EQ(file.settings.resetCommand, c.resetCommand);
        if (*c.problem == '\0') {
            EXPECT_TRUE(file.problems.empty());
        } else {
            ASSERT_EQ(file.problems.size(), 1u);
            EXPECT_EQ(file.problems[0].severity, Severity::kRefused);
            EXPECT_EQ(file.problems[0].text, c.problem);
        }
    }
}

// --- [hooks] and [status] ---

TEST_F(SettingsFileTest, HookValuesAreSplitOnBlanksWithoutQuoting) {
    struct Case {
        const char* value;
        Words words;
    };
    // No quoting: quote characters stay inside the words they touch, and tabs separate words as
    // spaces do.
    const Case cases[] = {
        {"/bin/prog", {"/bin/prog"}},
        {"/bin/prog  a\tb   ",
         {"/bin/prog", "a", "b"}},  // the trailing blanks are part of the value
        {"/bin/prog 'two words'", {"/bin/prog", "'two", "words'"}},
        {"/bin/prog \"x y\"", {"/bin/prog", "\"x", "y\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(read(std::string("[hooks]\nsent = ") + c.value + "\n").settings.hooks.sent,
                  c.words);
    }
}

TEST_F(SettingsFileTest, UnusableHookAndStatusValuesAreIgnoredAndKeepTheirDefaults) {
    // The 10 characters of "/bin/prog " plus 1015 make 1025, one past the limit; with 1014 the
    // value is exactly 1024 and kept.
    const std::string longHook = "/bin/prog " + std::string(1015, 'x');  // 1025 characters
    const std::string longestHook = "/bin/prog " + std::string(1014, 'x');
    struct Case {
        std::string text;
        std::string problem;  // "" when the value is used
    };
    // Each case sets one value. An ignored value names its setting and, for a number, the default
    // it keeps.
    const Case cases[] = {
        {"[hooks]\nreceived =\n", "[hooks] received is empty: no hook runs for that event"},
        {"[hooks]\nreceived =    \n", "[hooks] received is empty: no hook runs for that event"},
        {"[hooks]\nreport = " + longHook + "\n",
         "[hooks] report is longer than 1024 characters: no hook runs for that event"},
        {"[hooks]\nreport = " + longestHook + "\n", ""},
        {"[hooks]\ntimeout = 0\n",
         "[hooks] timeout = 0 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = -5\n",
         "[hooks] timeout = -5 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = 1.5\n",
         "[hooks] timeout = 1.5 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = 86401\n",
         "[hooks] timeout = 86401 is not a whole number from 1 to 86400: it stays 60"},
        {"[hooks]\ntimeout = 86400\n", ""},
        {"[hooks]\ntimeout = 30 \t\n", ""},  // blanks around a hook number are allowed
        {"[hooks]\nparallel = many\n",
         "[hooks] parallel = many is not a whole number from 1 to 64: it stays 4"},
        {"[hooks]\nparallel = 65\n",
         "[hooks] parallel = 65 is not a whole number from 1 to 64: it stays 4"},
        {"[hooks]\nqueue = 0\n",
         "[hooks] queue = 0 is not a whole number from 1 to 1000000: it stays 1000"},
        {"[hooks]\nqueue = 1000001\n",
         "[hooks] queue = 1000001 is not a whole number from 1 to 1000000: it stays 1000"},
        {"[hooks]\nqueue = 1000000\n", ""},
        {"[status]\nprometheus = /" + std::string(4095, 'p') + "\n",
         "[status] prometheus is longer than 4095 characters: no Prometheus file is written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        SettingsFile file = read(c.text);
        EXPECT_EQ(texts(file.problems), c.problem.empty() ? Words{} : Words{c.problem});
        if (c.problem.empty()) continue;
        // Every problem here is kIgnored, so none of them is a refusal.
        EXPECT_EQ(file.problems[0].severity, Severity::kIgnored);
        EXPECT_EQ(file.firstRefusal(), nullptr);
        expectDefaults(file.settings);
    }
}

// --- the problems together ---

TEST_F(SettingsFileTest, ProblemsComeInTheOrderOfTheKeysWhereverTheFileHasThem) {
    // The file gives its groups in reverse order, and within [hooks] it gives parallel before
    // timeout.
    const std::string longPath = "/" + std::string(299, 'p');
    SettingsFile file = read("[status]\nprometheus = /" + std::string(4095, 'p') + "\n" +
                             "[hooks]\nparallel = 0\ntimeout = 0\n"
                             "[messages]\npartTimeout = 0\ncharset = utf8\n"
                             "[directories]\nspool = " +
                             longPath + "\n" + "[gsmDevice]\ndeviceFile = " + longPath + "\n");
    // The problems follow the readers' order, not the file's: gsmDevice, directories, messages,
    // hooks, status, with timeout before parallel.
    EXPECT_EQ(texts(file.problems),
              (Words{
                  "Setting deviceFile in group gsmDevice is too long: at most 255 characters "
                  "are allowed.",
                  "Setting spool in group directories is too long: at most 243 characters are "
                  "allowed.",
                  "Setting charset in group messages must be latin1 or utf-8, not \"utf8\".",
                  "Setting partTimeout in group messages must be a number of seconds from 1, "
                  "not \"0\".",
                  "[hooks] timeout = 0 is not a whole number from 1 to 86400: it stays 60",
                  "[hooks] parallel = 0 is not a whole number from 1 to 64: it stays 4",
                  "[status] prometheus is longer than 4095 characters: no Prometheus file is "
                  "written",
              }));
    // The deviceFile refusal is first in the list, so firstRefusal returns it.
    EXPECT_EQ(file.firstRefusal(), &file.problems[0]);
}

}  // namespace
