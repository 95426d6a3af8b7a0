// End-to-end in UTF-8 mode: the real daemon and the simulated modem, whose
// own PDU builder and reader are independent of the daemon's codec. Texts in
// other alphabets, emoji, the GSM extension table and line breaks go both
// ways; long texts in parts, in any order, with parts missing or refused.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"
#include "server/loop/testing/broken_delivers.h"

namespace {

class UnicodeTest : public SmsdFixture {
  protected:
    UnicodeTest() { extraSettings = "[messages]\ncharset = utf-8\n"; }

    // The text lines of the regular files in the inbox but `squatters`,
    // once `count` complete ones are there; nothing else there is opened.
    std::vector<std::string> waitForFiledTexts(size_t count) {
        std::vector<std::string> texts;
        waitFor(
            [&] {
                texts.clear();
                for (const std::string& name : filedNames()) {
                    if (pathExists(folder("inbox/" + name + ".lock"))) return false;
                    std::vector<std::string> lines = fileLines(folder("inbox/" + name));
                    if (lines.size() < 9) return false;
                    texts.push_back(lines[2]);
                }
                return texts.size() == count;
            },
            kWaitMs);
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    std::vector<std::string> filedNames() const {
        std::vector<std::string> names;
        for (const std::string& name : listDirectory(folder("inbox"))) {
            struct stat status;
            if (lstat(folder("inbox/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                name.find(".lock") == std::string::npos &&
                std::find(squatters.begin(), squatters.end(), name) == squatters.end()) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Inbox files the test made.
    std::vector<std::string> squatters;

    // The texts the modem accepted, each message's parts joined in part
    // order, by message reference of the first part.
    std::vector<std::string> acceptedTexts() const {
        std::map<int, std::map<int, std::string>> byReference;
        std::vector<std::string> texts;
        for (const SubmittedPdu& pdu : sim.accepted()) {
            if (pdu.reference < 0) {
                texts.push_back(pdu.text);
            } else {
                byReference[pdu.reference][pdu.part] = pdu.text;
            }
        }
        for (const auto& message : byReference) {
            std::string joined;
            for (const auto& part : message.second) joined += part.second;
            texts.push_back(joined);
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Texts with what the message file's text line holds for them.
struct TextCase {
    std::string text;
    std::string line;
};

std::vector<TextCase> textsOfEveryKind() {
    return {
        {"Привет мир", "Привет мир"},
        {"你好，世界", "你好，世界"},
        {"Party 🎉😀 tonight", "Party 🎉😀 tonight"},
        {"Price: 5€ [a] {b} \\c ^d ~e |f", "Price: 5€ [a] {b} \\\\c ^d ~e |f"},
        {"first line\nsecond line\r\nthird", "first line\\nsecond line\\r\\nthird"},
        {repeated("Длинный текст. ", 12), repeated("Длинный текст. ", 12)},
        {repeated("€uro ", 40), repeated("€uro ", 40)},
    };
}

TEST_F(UnicodeTest, TextsOfEveryKindArriveAsTheyWereSent) {
    startAll({}, 12);
    std::vector<std::string> expected;
    for (const TextCase& c : textsOfEveryKind()) {
        ASSERT_FALSE(sim.deliverParts("+4915200000001", c.text).empty()) << c.text;
        expected.push_back(c.line);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(waitForFiledTexts(expected.size()), expected);
    EXPECT_EQ(stopDaemon(), 0);
}

// Ten SMS that cannot be read in full fill the simulated SIM's ten slots and
// would stop reception if they stayed: each is filed marked, with one log
// line saying why, its slot freed, and a good message after them arrives.
TEST_F(UnicodeTest, BrokenPdusAreFiledMarkedAndNeverBlockTheSim) {
    const std::vector<BrokenDeliver> broken = brokenDelivers();
    startAll({}, 10);
    std::vector<std::string> expected;
    int slot = 0;
    for (const BrokenDeliver& c : broken) {
        ASSERT_EQ(sim.storePdu(c.pdu, ++slot), slot) << c.name;
        expected.push_back(c.textLine);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(waitForFiledTexts(expected.size()), expected);
    EXPECT_TRUE(waitFor(
        [&] {
            for (int filled = 1; filled <= slot; ++filled) {
                if (sim.slotFilled(filled)) return false;
            }
            return true;
        },
        kWaitMs));

    ASSERT_GT(sim.deliver("+4915200000001", "Привет мир"), 0);
    expected.push_back("Привет мир");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(waitForFiledTexts(expected.size()), expected);
    ASSERT_TRUE(waitPasses(2));

    const std::string log = logEntries();
    for (const BrokenDeliver& c : broken) {
        EXPECT_NE(log.find(c.logLine), std::string::npos) << c.name;
    }
    size_t reasons = 0;
    for (const char* reason :
         {"has a user-data header that cannot be read", "Incoming PDU cannot be read"}) {
        for (size_t at = log.find(reason); at != std::string::npos; at = log.find(reason, at + 1)) {
            ++reasons;
        }
    }
    EXPECT_EQ(reasons, broken.size()) << "one line each, never repeated";
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(UnicodeTest, TextsOfEveryKindGoOutAsTheyWereWritten) {
    startAll({}, 3);
    std::vector<std::string> expected;
    int number = 0;
    for (const TextCase& c : textsOfEveryKind()) {
        writeFileText(folder("outbox/TEXT" + std::to_string(++number)),
                      "\n+4915200000009\n" + c.line + "\n");
        expected.push_back(c.text);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("sent")).size() == expected.size(); },
                        kWaitMs * 2));
    EXPECT_EQ(acceptedTexts(), expected);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(UnicodeTest, PartsInterleavedAndOutOfOrderAreJoinedIntoTwoMessages) {
    startAll({}, 10);
    const std::string three = repeated("Раз два три. ", 13);  // 169 UTF-16 units: 3 parts
    const std::string two = repeated("one two ", 25);         // 200 septets: 2 parts
    // One service-centre time for every part: the network's copy below is
    // then the very PDU it sent before.
    const std::string sent = "2026-12-15 10:00:00";
    ASSERT_EQ(
        sim.deliverParts("+4915200000001", three, {"--parts", "3,1", "--ref", "42", "--time", sent})
            .size(),
        2u);
    ASSERT_EQ(sim.deliverParts("+4915200000002", two, {"--parts", "2", "--ref", "42"}).size(), 1u);
    ASSERT_TRUE(waitPasses(2));
    EXPECT_TRUE(listDirectory(folder("inbox")).empty());
    ASSERT_EQ(sim.deliverParts("+4915200000002", two, {"--parts", "1", "--ref", "42"}).size(), 1u);
    ASSERT_EQ(
        sim.deliverParts("+4915200000001", three, {"--parts", "2", "--ref", "42", "--time", sent})
            .size(),
        1u);
    std::vector<std::string> expected = {three, two};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(waitForFiledTexts(2), expected);

    // A part the network sends again after its message was filed is dropped.
    ASSERT_EQ(
        sim.deliverParts("+4915200000001", three, {"--parts", "2", "--ref", "42", "--time", sent})
            .size(),
        1u);
    ASSERT_TRUE(waitForLog("Incoming part 2 of 3 from +4915200000001 came again: dropped"));
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 2u);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(UnicodeTest, AMissingPartIsMarkedWhenThePartTimeoutHasPassed) {
    extraSettings += "partTimeout = 2\n";
    startAll({}, 10);
    const std::string text = repeated("abcdefghi ", 40);  // 400 septets: 3 parts of 153
    ASSERT_EQ(sim.deliverParts("+4915200000001", text, {"--parts", "1,3", "--ref", "9"}).size(), 2u);
    std::vector<std::string> texts = waitForFiledTexts(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], text.substr(0, 153) + "[part 2 of 3 missing]" + text.substr(306));
    EXPECT_TRUE(waitForLog("Incomplete message from +4915200000001: missing parts 2"));
    EXPECT_EQ(stopDaemon(), 0);
}

// A sender claiming part 1 of 255, again and again: the message filed
// after the part timeout marks the 254 missing parts once, and past the
// sender's limit a part is filed at once as it is, not kept.
TEST_F(UnicodeTest, PartsOfHugeMessagesThatNeverCompleteStayBounded) {
    extraSettings += "partTimeout = 2\nkeptPartsPerSender = 1\n";
    startAll({}, 10);
    const std::string text = repeated("x", 255 * 153);  // 255 parts of 153 septets
    const std::string part1 = text.substr(0, 153);
    ASSERT_EQ(sim.deliverParts("+4915200000001", text, {"--parts", "1", "--ref", "1"}).size(), 1u);
    ASSERT_TRUE(waitForLog("Incoming part 1 of 255 from +4915200000001 kept"));
    ASSERT_EQ(sim.deliverParts("+4915200000001", text, {"--parts", "1", "--ref", "2"}).size(), 1u);
    const std::vector<std::string> expected = {"[part 1 of 255]" + part1,
                                               part1 + "[parts 2 to 255 of 255 missing]"};
    EXPECT_EQ(waitForFiledTexts(2), expected);
    EXPECT_TRUE(
        waitForLog("Incoming part 1 of 255 from +4915200000001: the parts store is at its limit "
                   "(keptPartsPerSender = 1); it is filed as a message of its own"));
    EXPECT_TRUE(waitForLog("Incomplete message from +4915200000001: missing parts 2 to 255"));
    for (const std::string& name : filedNames()) {
        EXPECT_LT(readFileText(folder("inbox/" + name)).size(), 300u) << name;
    }
    // The joined message's record alone stays (kept a day) once the filing
    // is done.
    const std::vector<std::string> recordAlone = {"n+4915200000001-1-255.joined"};
    EXPECT_TRUE(waitFor([&] { return listDirectory(folder("parts")) == recordAlone; }, kWaitMs))
        << listDirectory(folder("parts")).size();
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(UnicodeTest, TwoLongMessagesUnderOneReferenceAreBothFiledAndOnlyATrueCopyIsDropped) {
    startAll({}, 10);
    const std::string first = repeated("first message ", 15);  // 210 septets: 2 parts
    const std::string second = repeated("second text! ", 16);  // 208 septets: 2 parts
    ASSERT_EQ(
        sim.deliverParts("+4915200000001", first, {"--ref", "42", "--time", "2026-12-15 10:00:00"})
            .size(),
        2u);
    ASSERT_EQ(waitForFiledTexts(1), std::vector<std::string>{first});
    // The sender's phone uses reference 42 again for its next long text.
    ASSERT_EQ(
        sim.deliverParts("+4915200000001", second, {"--ref", "42", "--time", "2026-12-15 10:03:00"})
            .size(),
        2u);
    std::vector<std::string> expected = {first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(waitForFiledTexts(2), expected) << logEntries();

    // The network delivers part 2 of the second again: the very same PDU.
    const std::vector<int> slots = sim.deliverParts(
        "+4915200000001", second, {"--parts", "2", "--ref", "42", "--time", "2026-12-15 10:03:00"});
    ASSERT_EQ(slots.size(), 1u);
    ASSERT_TRUE(waitForLog("Incoming part 2 of 2 from +4915200000001 came again: dropped"));
    ASSERT_TRUE(waitPasses(1));
    EXPECT_EQ(filedNames().size(), 2u);
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(UnicodeTest, APartThatComesAfterItsMessageWasFiledIncompleteIsFiledAsAMessageOfItsOwn) {
    extraSettings += "partTimeout = 2\n";
    startAll({}, 10);
    const std::string text = repeated("abcdefghi ", 40);  // 400 septets: 3 parts of 153
    const std::vector<std::string> sent = {"--ref", "9", "--time", "2026-12-15 10:00:00"};
    std::vector<std::string> options = sent;
    options.insert(options.end(), {"--parts", "1,3"});
    ASSERT_EQ(sim.deliverParts("+4915200000001", text, options).size(), 2u);
    const std::string incomplete = text.substr(0, 153) + "[part 2 of 3 missing]" + text.substr(306);
    ASSERT_EQ(waitForFiledTexts(1), std::vector<std::string>{incomplete});
    const std::string filedFirst = filedNames()[0];

    options = sent;
    options.insert(options.end(), {"--parts", "2"});
    ASSERT_EQ(sim.deliverParts("+4915200000001", text, options).size(), 1u);
    std::vector<std::string> expected = {
        incomplete, "[late part 2 of 3 of message " + filedFirst + "]" + text.substr(153, 153)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(waitForFiledTexts(2), expected) << logEntries();
    EXPECT_TRUE(
        waitForLog("Incoming part 2 of 3 from +4915200000001 came after its message was "
                   "filed without it (" +
                   filedFirst + "): it is filed as a message of its own"));
    EXPECT_EQ(stopDaemon(), 0);
}

// Before joined messages took random names, a FIFO at the lock of the
// predictable name KEY-T held the daemon for good, and a file at KEY-T made
// it drop the real message.
TEST_F(UnicodeTest, WhatStandsAtTheNameAJoinedMessageOnceTookChangesNothing) {
    const std::string record = dir.at("hooks.record");
    const std::string hook = dir.at("record-hook");
    writeFileText(hook, "#!/bin/sh\nprintf '%s\\n' \"$TALVO_NUMBER\" >>'" + record + "'\n");
    ASSERT_EQ(chmod(hook.c_str(), 0755), 0);
    extraSettings = "[messages]\ncharset = utf-8\n[hooks]\nreceived = " + hook + "\n";
    startAll({}, 10);
    // FIFOs in the inbox and the outbox, where nothing is to wait on them.
    ASSERT_EQ(mkfifo(folder("inbox/pipe").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(folder("outbox/PIPE").c_str(), 0666), 0);

    const std::string text = repeated("abcdefghi ", 20);  // 200 septets: 2 parts
    const char* const senders[] = {"+4915200000001", "+4915200000002"};
    for (const char* sender : senders) {
        ASSERT_EQ(sim.deliverParts(sender, text, {"--parts", "1", "--ref", "5"}).size(), 1u);
    }
    std::string squatted[2];
    for (int i = 0; i < 2; ++i) {
        const std::string part = folder("parts/n" + std::string(senders[i]) + "-5-2.1");
        ASSERT_TRUE(waitFor([&] { return pathExists(part); }, kWaitMs)) << logEntries();
        struct stat status;
        ASSERT_EQ(stat(part.c_str(), &status), 0);
        squatted[i] = "n" + std::string(senders[i]) + "-5-2-" + std::to_string(status.st_mtime);
    }
    ASSERT_EQ(mkfifo(folder("inbox/" + squatted[0] + ".lock").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(folder("inbox/" + squatted[0]).c_str(), 0666), 0);
    writeFileText(folder("inbox/" + squatted[1]), "+4915200000002\n+36201112222\nforged\n");
    squatters.push_back(squatted[1]);
    for (const char* sender : senders) {
        ASSERT_EQ(sim.deliverParts(sender, text, {"--parts", "2", "--ref", "5"}).size(), 1u);
    }

    EXPECT_EQ(waitForFiledTexts(2), (std::vector<std::string>{text, text})) << logEntries();
    // Named like every other inbox file: ten capital letters.
    for (const std::string& name : filedNames()) {
        EXPECT_EQ(name.size(), 10u) << name;
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << name;
    }
    EXPECT_TRUE(waitFor([&] { return fileLines(record).size() == 2; }, kWaitMs));
    std::vector<std::string> told = fileLines(record);
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{senders[0], senders[1]}));
    EXPECT_EQ(readFileText(folder("inbox/" + squatted[1])),
              "+4915200000002\n+36201112222\nforged\n");
    EXPECT_EQ(logEntries().find("came again: dropped"), std::string::npos);
    writeFileText(folder("outbox/AFTER"), "\n+4915200000009\nstill sending\n");
    EXPECT_TRUE(waitFor([&] { return isSent("AFTER"); }, kWaitMs));
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(UnicodeTest, ARefusedPartIsSentAgainAloneUnderTheSameReference) {
    startAll({}, 3);
    ASSERT_TRUE(sim.setMode({"refuse-send=2"}));
    const std::string text = repeated("Ещё один длинный текст. ", 7);  // 168 units: 3 parts
    writeFileText(folder("outbox/RETRY"), "\n+4915200000009\n" + text + "\n");
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("waiting/RETRY")); }, kWaitMs));
    // The way to retry at once: move the waiting file back by hand.
    ASSERT_EQ(std::rename(folder("waiting/RETRY").c_str(), folder("outbox/RETRY").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return isSent("RETRY"); }, kWaitMs));

    std::vector<SubmittedPdu> accepted = sim.accepted();
    ASSERT_EQ(accepted.size(), 3u);
    std::vector<int> parts;
    std::string references;
    for (const SubmittedPdu& pdu : accepted) {
        EXPECT_EQ(pdu.reference, accepted[0].reference);
        EXPECT_EQ(pdu.count, 3);
        parts.push_back(pdu.part);
        references += (references.empty() ? "" : " ") + std::to_string(pdu.mr);
    }
    EXPECT_EQ(parts, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(sim.refused().size(), 1u);
    EXPECT_EQ(sim.refused()[0].part, 2);
    std::vector<std::string> lines = fileLines(folder("sent/RETRY"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], text);
    EXPECT_EQ(lines[3], references);
    EXPECT_EQ(stopDaemon(), 0);
}

// A program in a Latin-1 locale wrote the outbox file: its text is read as
// Latin-1 and sent, never deleted for its bytes. The PDU is the one
// python3-gammu decodes to "Grüße aus Köln" for +4915200000009 (7-bit: the
// GSM alphabet has ü, ß and ö).
const char kLatin1FilePdu[] =
    "07916303898800F021000D91945102000000F900000E47B9DF530685EB73D092CF7603";

TEST_F(UnicodeTest, AnOutboxFileInLatin1IsSentAsLatin1Text) {
    startAll({}, 3);
    writeFileText(folder("outbox/LATIN1"), "\n+4915200000009\nGr\xFC\xDF" "e aus K\xF6ln\n");
    ASSERT_TRUE(waitFor([&] { return isSent("LATIN1"); }, kWaitMs)) << logEntries();
    EXPECT_EQ(sim.pdus(), std::vector<std::string>{kLatin1FilePdu});
    EXPECT_EQ(acceptedTexts(), std::vector<std::string>{"Grüße aus Köln"});
    EXPECT_EQ(fileLine(folder("sent/LATIN1"), 2), "Grüße aus Köln");
    EXPECT_TRUE(listDirectory(folder("deleted")).empty());
    EXPECT_TRUE(waitForLog("Outgoing message text is not valid UTF-8: it is read as Latin-1, one "
                           "character a byte (" + folder("outbox/LATIN1") + ")"));
    EXPECT_EQ(stopDaemon(), 0);
}

TEST_F(UnicodeTest, ATextOverMaxPartsIsRefusedByTheClientAndDeletedByTheDaemon) {
    extraSettings += "maxParts = 2\n";
    startAll({}, 3);
    const std::string text = repeated("x", 400);  // 3 parts
    std::string output;
    const std::string command = std::string("'") + TALVO_SENDSMS_PATH + "' -c '" + settingsFile +
                                "' +4915200000009 " + text + " 2>&1";
    FILE* client = popen(command.c_str(), "r");
    ASSERT_NE(client, nullptr);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, client) != nullptr) output += buffer;
    EXPECT_NE(pclose(client), 0);
    EXPECT_NE(output.find("needs 3 parts, maxParts is 2"), std::string::npos) << output;
    EXPECT_TRUE(listDirectory(folder("outbox")).empty());

    writeFileText(folder("outbox/BYHAND"), "\n+4915200000009\n" + text + "\n");
    ASSERT_TRUE(waitFor([&] { return pathExists(folder("deleted/BYHAND")); }, kWaitMs));
    EXPECT_TRUE(waitForLog("Outgoing message deleted (" + folder("deleted/BYHAND") +
                           "): needs 3 parts, maxParts is 2"));
    EXPECT_TRUE(sim.accepted().empty());
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace

// A received text full of what terminals and line splitters act on, and an
// outbox file whose name and text would forge a log entry with their line
// feeds: the inbox file keeps its nine lines under any line splitting, and
// no log line begins where the sender or the file's writer wanted one.
TEST_F(UnicodeTest, ControlCharactersNeitherSplitFilesNorForgeLogLines) {
    startAll({}, 3);
    const std::string received =
        "A\xC2\x85"
        "B\xC2\x9B"
        "31m\x1B[2J\x0B\x0C\x1C|\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xAEgnp.exe \xE2\x81\xA6x\xE2\x81\xA9"
        "\tend";
    ASSERT_FALSE(sim.deliverParts("+4915200000001", received).empty());
    // Each character as "\u" and its code point; the tab stays.
    const std::string line =
        "A\\u0085B\\u009B31m\\u001B[2J\\u000B\\u000C\\u001C|\\u2028|\\u2029|\\u202Egnp.exe "
        "\\u2066x\\u2069\tend";
    EXPECT_EQ(waitForFiledTexts(1), std::vector<std::string>{line});
    const std::string inbox = readFileText(folder("inbox/" + filedNames().at(0)));
    EXPECT_EQ(std::count(inbox.begin(), inbox.end(), '\n'), 9);
    // What Python's str.splitlines and the Unicode line-break property break
    // at, besides LF, and what a terminal acts on: none is left raw.
    for (const std::string raw : {"\r", "\x0B", "\x0C", "\x1B", "\x1C", "\xC2\x85", "\xC2\x9B",
                                  "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAE", "\xE2\x81\xA6"}) {
        EXPECT_EQ(inbox.find(raw), std::string::npos) << "inbox holds raw " << line;
    }

    const std::string forgedName = "FORGE\n2001-01-01 00:00 AM - Outgoing message sent (";
    writeFileText(folder("outbox/" + forgedName),
                  "\n+4915200000009\nfirst\\n2001-01-01 00:00 AM - Server stoped.\n");
    ASSERT_TRUE(waitFor([&] { return isSent(forgedName); }, kWaitMs));
    EXPECT_EQ(stopDaemon(), 0);
    const std::string log = readFileText(logPath());
    EXPECT_EQ(log.find("\n2001-01-01"), std::string::npos) << log;
    EXPECT_NE(log.find("FORGE\\x0A2001-01-01 00:00 AM - Outgoing message sent ("),
              std::string::npos);
    EXPECT_NE(log.find("first\\x0A2001-01-01 00:00 AM - Server stoped."), std::string::npos);
    for (const std::string raw : {"\x0B", "\x0C", "\x1B", "\x1C", "\xC2\x85", "\xC2\x9B",
                                  "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAE", "\xE2\x81\xA6"}) {
        EXPECT_EQ(log.find(raw), std::string::npos) << "log holds a raw control character";
    }
}
