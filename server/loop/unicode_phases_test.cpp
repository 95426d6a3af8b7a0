// The polling phases in UTF-8 mode on a scripted phone: received messages
// decoded from their PDUs, multi-part messages kept as parts and joined, and
// long texts sent in parts that are never sent twice. The DELIVER PDUs are
// python3-gammu's (EncodeSMS with ConcatenatedTextLong, then EncodePDU as a
// Deliver), so the texts expected are the ones gammu was given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <regex>
#include <string>
#include <vector>

#include "server/loop/incoming.h"
#include "server/loop/outgoing.h"
#include "server/loop/requeue.h"
#include "server/loop/testing/broken_delivers.h"
#include "server/loop/testing/phase_fixture.h"
#include "spool/in_hand_recovery.h"
#include "spool/received_parts.h"
#include "util/testing/temp_dir.h"

namespace {

// "Привет мир\n😀" from +4915200000001, UCS-2, one part.
const char kCyrillicWithEmoji[] =
    "07916303898800F0000D91945102000000F10008622151010203001A041F044004380432043504420020043C0438"
    "0440000AD83DDE00";
// "Long text € [1] " * 20 (320 characters) from +4915200000001 in three 7-bit parts,
// 8-bit reference 42.
const char* const kLongGsm[] = {
    "07916303898800F0400D91945102000000F1000062215101020300A00500032A0301986FF719442FE3E9A04D19B4"
    "E1C5363E10F3ED3E83E8653C1DB4298336BCD8C60762BEDD6710BD8CA7833665D08617DBF840CCB7FB0CA297F174"
    "D0A60CDAF0621B1F88F9769F41F4329E0EDA94411B5E6CE30331DFEE33885EC6D3419B3268C38B6D7C20E6DB7D06"
    "D1CB783A6853066D78B18D0FC47CBBCF207A194F076DCAA00D2FB6F18198",
    "07916303898800F0400D91945102000000F1000062215101020300A00500032A0302DEEE33885EC6D3419B3268C3"
    "8B6D7C20E6DB7D06D1CB783A6853066D78B18D0FC47CBBCF207A194F076DCAA00D2FB6F181986FF719442FE3E9A0"
    "4D19B4E1C5363E10F3ED3E83E8653C1DB4298336BCD8C60762BEDD6710BD8CA7833665D08617DBF840CCB7FB0CA2"
    "97F174D0A60CDAF0621B1F88F9769F41F4329E0EDA94411B5E6CE30331DF",
    "07916303898800F0400D91945102000000F1000062215101020300510500032A0303DC6710BD8CA7833665D08617"
    "DBF840CCB7FB0CA297F174D0A60CDAF0621B1F88F9769F41F4329E0EDA94411B5E6CE30331DFEE33885EC6D3419B"
    "3268C38B6D7C20",
};
// "Ж" * 100 from +4915200000002 in two UCS-2 parts, 8-bit reference 7.
const char* const kLongCyrillic[] = {
    "07916303898800F0400D91945102000000F20008622151010203008C050003070201041604160416041604160416"
    "04160416041604160416041604160416041604160416041604160416041604160416041604160416041604160416"
    "04160416041604160416041604160416041604160416041604160416041604160416041604160416041604160416"
    "041604160416041604160416041604160416041604160416041604160416",
    "07916303898800F0400D91945102000000F200086221510102030048050003070202041604160416041604160416"
    "04160416041604160416041604160416041604160416041604160416041604160416041604160416041604160416"
    "0416041604160416",
};

// Each piece is 16 characters, with the euro sign counted as one, so 20 pieces make 320
// characters.
std::string longGsmText() {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "Long text € [1] ";
    return text;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The text line (the third) of a message file.
std::string textLine(const std::string& fileText) {
    // Skips two line breaks and returns what lies between the second and the third:
    // "a\nb\ntext\n0\n" gives "text".
    size_t start = fileText.find('\n', fileText.find('\n') + 1) + 1;
    return fileText.substr(start, fileText.find('\n', start) - start);
}

class UnicodePhasesTest : public PhaseFixture {
  protected:
    // SettingsForm re-reads the settings at each call, so a test may still switch to Latin-1 after
    // this. The parts folder is made here and the parts store is handed to the context, so the
    // phases can keep the parts of a multi-part message.
    UnicodePhasesTest() {
        settings.messages.charset = MessageCharset::kUtf8;
        mkdir(folder("parts").c_str(), 0755);
        context.parts = &receivedParts;
    }

    // The parts store's clock moves only when the test says.
    void advance(int seconds) { steadyMs += seconds * 1000LL; }

    // The steady clock starts at this value in milliseconds and moves only through advance; the
    // wall clock is the real time.
    long long steadyMs = 1000000;
    ReceivedParts receivedParts{
        spool, log, settings.messages.partTimeoutS,
        PartClock{[this] { return steadyMs; }, [] { return std::time(nullptr); }}};

    // By default, six slots cover every slot these tests fill.
    void pass(int slots = 6) {
        pollSimSlots(context, slots);
    }

    std::vector<std::string> inbox() const { return listDirectory(folder("inbox")); }
    std::vector<std::string> parts() const { return listDirectory(folder("parts")); }
};

TEST_F(UnicodePhasesTest, ASinglePartIsDecodedIntoTheUtf8FormWithItsLineBreakEscaped) {
    drawNames({"CYRILLIC01"});
    phone.putPdu(2, kCyrillicWithEmoji);
    // The PDU sits in slot 2 and the pass reads 3 slots. The file keeps the line break as the two
    // characters \n on its text line.
    pass(3);
    EXPECT_EQ(readFileText(folder("inbox/CYRILLIC01")),
              "+4915200000001\n+36201112222\nПривет мир\\n😀\n0\n2026-12-15 10:20:30\n6\n1\n0\n0\n");
    EXPECT_EQ(phone.count("delete 2"), 1);
}

TEST_F(UnicodePhasesTest, Latin1ModeKeepsTheLowByteOfEachCharacter) {
    settings.messages.charset = MessageCharset::kLatin1;
    drawNames({"LATIN00001"});
    phone.putPdu(1, kCyrillicWithEmoji);
    pass(1);
    // Only checks that Latin-1 mode does not produce the UTF-8 reading; a single part leaves
    // nothing in the parts folder.
    EXPECT_NE(textLine(readFileText(folder("inbox/LATIN00001"))), "Привет мир\\n😀");
    EXPECT_TRUE(parts().empty());
}

TEST_F(UnicodePhasesTest, PartsOfTwoMessagesInterleavedAndOutOfOrderAreJoinedOnce) {
    // Three parts of two messages arrive out of order and none of them completes. Each part is
    // kept as its own file, named by sender, reference, count and part number, and its slot is
    // freed.
    phone.putPdu(1, kLongGsm[2]);
    phone.putPdu(2, kLongCyrillic[1]);
    phone.putPdu(3, kLongGsm[0]);
    pass();
    EXPECT_TRUE(inbox().empty());
    EXPECT_EQ(parts(), (std::vector<std::string>{"n+4915200000001-42-3.1", "n+4915200000001-42-3.3",
                                                 "n+4915200000002-7-2.2"}));
    EXPECT_EQ(phone.count("delete"), 3);

    // Joined messages take fresh names like any other inbox file.
    drawNames({"JOINEDGSMA", "JOINEDCYRB"});
    // The missing first Cyrillic part and the middle GSM part complete both messages in one pass.
    // Their part files give way to one .joined record each.
    phone.putPdu(4, kLongCyrillic[0]);
    phone.putPdu(5, kLongGsm[1]);
    pass();
    EXPECT_EQ(inbox(), (std::vector<std::string>{"JOINEDCYRB", "JOINEDGSMA"}));
    EXPECT_EQ(parts(), (std::vector<std::string>{"n+4915200000001-42-3.joined",
                                                 "n+4915200000002-7-2.joined"}));
    const std::string gsm = readFileText(folder("inbox/JOINEDGSMA"));
    EXPECT_EQ(gsm.substr(0, 15), "+4915200000001\n");
    EXPECT_EQ(textLine(gsm), longGsmText());
    EXPECT_EQ(gsm.substr(gsm.size() - 2), "1\n") << "line 9: a header";
    const std::string cyrillic = readFileText(folder("inbox/JOINEDCYRB"));
    EXPECT_EQ(cyrillic.substr(0, 15), "+4915200000002\n");
    EXPECT_EQ(textLine(cyrillic), repeated("Ж", 100));

    // A copy of a part of a message filed lately is dropped, its slot freed.
    phone.putPdu(1, kLongGsm[0]);
    pass();
    EXPECT_EQ(inbox().size(), 2u);
    // The .joined record is what lets a late copy of part 1 be recognised, so it is dropped
    // instead of starting a new message.
    EXPECT_FALSE(phone.holds(1));
    EXPECT_NE(logEntries().find("Incoming part 1 of 3 from +4915200000001 came again: dropped"),
              std::string::npos);
}

TEST_F(UnicodePhasesTest, APartThatComesTwiceBeforeItsMessageIsCompleteIsKeptOnce) {
    // Two copies of part 1 arrive in one pass: the second is dropped and its slot freed, so only
    // one part file exists.
    phone.putPdu(1, kLongGsm[0]);
    phone.putPdu(2, kLongGsm[0]);
    pass();
    EXPECT_EQ(parts(), std::vector<std::string>{"n+4915200000001-42-3.1"});
    EXPECT_FALSE(phone.holds(2));
}

TEST_F(UnicodePhasesTest, MissingPartsAreMarkedOnceThePartTimeoutHasPassed) {
    phone.putPdu(1, kLongGsm[0]);
    phone.putPdu(2, kLongGsm[2]);
    pass();
    // At 590 s the incomplete message is still waiting; at 601 s in all it is past the part
    // timeout and gets filed with a marker for part 2.
    advance(590);
    fileReadyParts(context);
    EXPECT_TRUE(inbox().empty());

    advance(11);
    fileReadyParts(context);
    ASSERT_EQ(inbox().size(), 1u);
    const std::string text = longGsmText();
    // Part 1 holds the first 153 septets: each euro sign takes two.
    const std::string file = readFileText(folder("inbox/" + inbox()[0]));
    EXPECT_NE(textLine(file).find("[part 2 of 3 missing]"), std::string::npos);
    EXPECT_EQ(textLine(file).rfind(text.substr(0, 20), 0), 0u);
    EXPECT_NE(logEntries().find("Incomplete message from +4915200000001: missing parts 2"),
              std::string::npos);
    EXPECT_EQ(parts(), std::vector<std::string>{"n+4915200000001-42-3.joined"});

    // The record of the filed message goes a day later.
    advance(86399);
    fileReadyParts(context);
    EXPECT_EQ(parts(), std::vector<std::string>{"n+4915200000001-42-3.joined"});
    advance(1);
    fileReadyParts(context);
    EXPECT_TRUE(parts().empty());
}

TEST_F(UnicodePhasesTest, AJoinARestartFindsHalfDoneIsFinishedAndNeverFiledTwice) {
    // One whole join, to learn the files it leaves at each step.
    phone.putPdu(1, kLongCyrillic[1]);
    // Part 2 is kept, read and its file removed; then part 1 is kept and read. Putting part 2 back
    // completes the join with only JOINEDNAME left to draw.
    pass();
    const std::string partTwo = readFileText(folder("parts/n+4915200000002-7-2.2"));
    std::remove(folder("parts/n+4915200000002-7-2.2").c_str());
    phone.putPdu(1, kLongCyrillic[0]);
    pass();
    const std::string partOne = readFileText(folder("parts/n+4915200000002-7-2.1"));
    drawNames({"JOINEDNAME"});
    phone.putPdu(2, kLongCyrillic[1]);
    pass();
    ASSERT_EQ(inbox(), std::vector<std::string>{"JOINEDNAME"});
    const std::string joined = readFileText(folder("inbox/JOINEDNAME"));
    const std::string marker = folder("parts/n+4915200000002-7-2.joined");
    const std::string record = readFileText(marker);
    // The record holds the inbox name, a sent line, and then each part's number and PDU.
    EXPECT_EQ(record, "JOINEDNAME\nsent 2026-12-15 10:20:30\n1 " + std::string(kLongCyrillic[0]) +
                          "\n2 " + std::string(kLongCyrillic[1]) + "\n");
    // This file holds the name drawn for the join before the inbox file is written.
    const std::string filing = folder("parts/n+4915200000002-7-2.filing");

    struct Case {
        const char* state;
        bool filingLeft;       // the record of the name drawn is still there
        bool lockLeft;         // the inbox file's lock is still there
        const char* fileLeft;  // what stands at the inbox name: "" nothing
        bool recordLeft;       // the joined record was written
        bool firstPartLeft;  // the stop came before the parts were removed
        bool filedAgain;     // under a new name
        bool fileStays;      // what stood at the name is still there
    };
    const std::string whole = joined;
    // Each case rebuilds the files that a stop at one step would leave behind, and fileReadyParts
    // must end with the message in the inbox exactly once. A stranger's file at the drawn name
    // stays and the message is refiled as REFILEDONE. A half-written file with its lock is
    // replaced by a refiling. Once the record exists, nothing is filed again, even if a reader
    // already took the file.
    const Case cases[] = {
        {"stopped after drawing the name, a stranger's file there", true, false, "stranger\n",
         false, true, true, true},
        {"stopped while writing the file", true, true, "+49152", false, true, true, false},
        {"stopped after the record, before the lock went", true, true, whole.c_str(), true, true,
         false, true},
        {"stopped after the lock went", true, false, whole.c_str(), true, true, false, true},
        {"stopped after filing, a reader took the file", false, false, "", true, true, false,
         false},
        {"stopped after removing part 1, file still there", false, false, whole.c_str(), true,
         false, false, true},
    };
    for (const Case& c : cases) {
        // Both folders are cleared, and then exactly this case's files are laid down.
        for (const std::string& name : inbox()) std::remove(folder("inbox/" + name).c_str());
        for (const std::string& name : parts()) std::remove(folder("parts/" + name).c_str());
        if (c.firstPartLeft) writeFileText(folder("parts/n+4915200000002-7-2.1"), partOne);
        writeFileText(folder("parts/n+4915200000002-7-2.2"), partTwo);
        if (c.filingLeft) writeFileText(filing, "JOINEDNAME\n");
        if (c.recordLeft) writeFileText(marker, record);
        if (c.lockLeft) writeFileText(folder("inbox/JOINEDNAME.lock"), "");
        if (*c.fileLeft != '\0') writeFileText(folder("inbox/JOINEDNAME"), c.fileLeft);

        drawNames({"REFILEDONE"});
        fileReadyParts(context);
        std::vector<std::string> expected;
        if (c.filedAgain) expected.push_back("REFILEDONE");
        if (c.fileStays) expected.push_back("JOINEDNAME");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(inbox(), expected) << c.state;
        if (c.filedAgain) {
            EXPECT_EQ(readFileText(folder("inbox/REFILEDONE")), joined) << c.state;
        }
        if (c.fileStays) {
            EXPECT_EQ(readFileText(folder("inbox/JOINEDNAME")), c.fileLeft) << c.state;
        }
        // Whatever the case, only the .joined record remains in the parts folder.
        EXPECT_EQ(parts(), std::vector<std::string>{"n+4915200000002-7-2.joined"}) << c.state;
        // Nothing is left to be filed once the part timeout has passed.
        advance(700);
        fileReadyParts(context);
        EXPECT_EQ(inbox(), expected) << c.state;
    }
}

// What the event log says of each, in order: "found", then its note, then
// the file or the part kept.
TEST_F(UnicodePhasesTest, TheEventLogTellsOfEachReceivedMessageInTurn) {
    const char kRuler[] = ")\n------------------------\n";
    const char kClosingRuler[] = "\n------------------------\n";
    const std::string eightBitFile =
        "+18005551212\n+36201112222\nE8329BFD4697D9EC37DE\n0\n2011-01-01 12:34:56\n6\n1\n0\n0\n";
    const struct {
        const char* name;
        const char* pdu;
        std::string log;
    } cases[] = {
        // Row mm-pdu3-8bit of sms/testdata/real-pdus.tsv: 8-bit data.
        {"8-bit data", "07912143658709F1040B918100551512F20004111010214365000AE8329BFD4697D9EC37DE",
         entry("Incoming message found....\n") +
             entry("Incoming message holds 8-bit data: its text is filed as hexadecimal digits "
                   "of the user data") +
             entry("Incoming message (") + entry(folder("inbox/EIGHTBIT01")) + entry(kRuler) +
             entry(eightBitFile) + entry(kClosingRuler)},
        {"a part", kLongCyrillic[1],
         entry("Incoming message found....\n") +
             entry("Incoming part 2 of 2 from +4915200000002 kept until its message is complete "
                   "(" +
                   folder("parts/n+4915200000002-7-2.2") + ")")},
        {"a header longer than its user data",
         "07916303898800F0440D91945102000000F1000862211201020380020A00",
         entry("Incoming message found....\n") +
             entry("Incoming message from +4915200000001 has a user-data header that cannot be "
                   "read (its length goes past the user data): its user data is filed as "
                   "hexadecimal digits") +
             entry("Incoming message (") + entry(folder("inbox/BADHEADER1")) + entry(kRuler) +
             entry("+4915200000001\n+36201112222\n[header unreadable: user data in hex] "
                   "0A00\n0\n2026-12-21 10:20:30\n6\n1\n0\n1\n") +
             entry(kClosingRuler)},
    };
    // The part case files into the parts folder, not the inbox, so the name queued for it never
    // appears in its log.
    const char* names[] = {"EIGHTBIT01", "NOTDRAWN01", "BADHEADER1"};
    int drawn = 0;
    for (const auto& c : cases) {
        // The log is removed before each case, so logEntries holds only that message's entries.
        std::remove(logPath.c_str());
        drawNames({names[drawn++]});
        phone.putPdu(1, c.pdu);
        pass(1);
        EXPECT_EQ(logEntries(), c.log) << c.name;
    }
    // The 8-bit case's inbox file is still intact after the later cases.
    EXPECT_EQ(readFileText(folder("inbox/EIGHTBIT01")), eightBitFile);
}

// Occurrences of `piece` in `text`.
int countOf(const std::string& text, const std::string& piece) {
    int found = 0;
    // The search resumes one past each match, so overlapping matches count: "aa" in "aaa" counts
    // 2.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++found;
    }
    return found;
}

// Ten PDUs that cannot be read in full fill slots 1 to 10, a good one slot
// 11: one pass files all eleven, frees every slot and logs each reason once.
TEST_F(UnicodePhasesTest, EveryBrokenPduIsFiledMarkedAndItsSlotFreed) {
    const std::vector<BrokenDeliver> broken = brokenDelivers();
    std::vector<std::string> names;
    for (size_t slot = 1; slot <= broken.size() + 1; ++slot) {
        // 'A' + slot makes slot 1 BROKENAAAB and slot 2 BROKENAAAC, so names[i] belongs to slot i
        // + 1 and the last name to the good PDU.
        names.push_back("BROKENAAA" + std::string(1, static_cast<char>('A' + slot)));
        if (slot <= broken.size()) phone.putPdu(static_cast<int>(slot), broken[slot - 1].pdu);
    }
    phone.putPdu(static_cast<int>(broken.size() + 1), kCyrillicWithEmoji);
    drawNames(names);
    pass(static_cast<int>(broken.size() + 1));

    const std::string log = logEntries();
    for (size_t slot = 1; slot <= broken.size() + 1; ++slot) {
        EXPECT_FALSE(phone.holds(static_cast<int>(slot))) << slot;
        // Whole commands are counted, so "delete 1" never matches "delete 10".
        EXPECT_EQ(std::count(phone.commands.begin(), phone.commands.end(),
                             "delete " + std::to_string(slot)),
                  1)
            << slot;
    }
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(broken[i].name);
        EXPECT_EQ(textLine(readFileText(folder("inbox/" + names[i]))), broken[i].textLine);
        EXPECT_NE(log.find(entry(broken[i].logLine)), std::string::npos);
    }
    EXPECT_EQ(textLine(readFileText(folder("inbox/" + names.back()))), "Привет мир\\n😀");
    // There is one "found" entry per slot, and the broken PDUs split into 8 with an unreadable
    // header and 2 that cannot be read at all.
    EXPECT_EQ(countOf(log, entry("Incoming message found....\n")), 11);
    EXPECT_EQ(countOf(log, "has a user-data header that cannot be read"), 8);
    EXPECT_EQ(countOf(log, "Incoming PDU cannot be read"), 2);
    EXPECT_TRUE(parts().empty());
}

// In Latin-1 mode the same PDUs are filed too: a broken header is read as it
// always was, a PDU nothing can be read from is filed as in UTF-8 mode.
TEST_F(UnicodePhasesTest, Latin1ModeFilesEveryBrokenPduAndFreesItsSlot) {
    settings.messages.charset = MessageCharset::kLatin1;
    const std::vector<BrokenDeliver> broken = brokenDelivers();
    std::vector<std::string> names;
    for (size_t slot = 1; slot <= broken.size(); ++slot) {
        names.push_back("LATINAAAA" + std::string(1, static_cast<char>('A' + slot)));
        phone.putPdu(static_cast<int>(slot), broken[slot - 1].pdu);
    }
    drawNames(names);
    pass(static_cast<int>(broken.size()));
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(broken[i].name);
        EXPECT_FALSE(phone.holds(static_cast<int>(i + 1)));
        const std::string line = textLine(readFileText(folder("inbox/" + names[i])));
        // Broken PDUs whose UTF-8 line starts with "[PDU unreadable" are filed the same way in
        // Latin-1; the others get a Latin-1 reading with no bracketed marker.
        if (broken[i].textLine.rfind("[PDU unreadable", 0) == 0) {
            EXPECT_EQ(line, broken[i].textLine);
        } else {
            EXPECT_EQ(line.find('['), std::string::npos) << "the Latin-1 reading, unmarked";
        }
    }
    EXPECT_EQ(countOf(logEntries(), "Incoming PDU cannot be read"), 2);
    EXPECT_EQ(countOf(logEntries(), "has a user-data header that cannot be read"), 0);
}

// --- sending ---

class UnicodeSendingTest : public UnicodePhasesTest {
  protected:
    void send() {
        sendOutbox(context);
    }

    // Only sends that describeSubmit left verbatim are collected: any part with a header, or any
    // DCS other than 0x00, such as UCS-2.
    std::vector<std::string> submits() const {
        std::vector<std::string> found;
        for (const std::string& command : phone.commands) {
            if (command.rfind("submit ", 0) == 0) found.push_back(command);
        }
        return found;
    }
};

// The concatenation header of a submitted part: reference, count, number.
struct PartHeader {
    int reference = -1;
    int count = 0;
    int number = 0;
};

PartHeader headerOf(const std::string& submit) {
    std::smatch match;
    PartHeader header;
    // Matches the 8-bit concatenation element in the hex: "050003070201" gives reference 7, count
    // 2, number 1. With no match, reference stays -1 and count stays 0.
    if (std::regex_search(submit, match, std::regex("050003([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})"))) {
        header.reference = std::stoi(match[1], nullptr, 16);
        header.count = std::stoi(match[2], nullptr, 16);
        header.number = std::stoi(match[3], nullptr, 16);
    }
    return header;
}

TEST_F(UnicodeSendingTest, ALongTextGoesOutInPartsAndTheSentFileListsTheirReferences) {
    // 330 plain characters need three 7-bit parts of at most 153 septets each.
    writeFileText(folder("outbox/LONG"), "\n+36301234567\n" + repeated("abcdefghij", 33) + "\n");
    phone.sendAnswers = {21, 22, 23};
    send();
    const std::vector<std::string> sent = submits();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        PartHeader header = headerOf(sent[i]);
        EXPECT_EQ(header.count, 3);
        EXPECT_EQ(header.number, i + 1);
        EXPECT_EQ(header.reference, headerOf(sent[0]).reference);
    }
    EXPECT_EQ(readFileText(folder("sent/LONG")),
              "\n+36301234567\n" + repeated("abcdefghij", 33) + "\n21 22 23\n\n6\n-1\n0\n0\n");
}

TEST_F(UnicodeSendingTest, ARefusedPartIsTheOnlyOneSentAgainUnderTheSameReference) {
    const std::string text = repeated("Ж", 150);  // three UCS-2 parts of 67, 67 and 16
    writeFileText(folder("outbox/RETRY"), "\n+36301234567\n" + text + "\n");
    // Part 1 is accepted as 31 and part 2 refused, so part 3 is never tried. The file waits with
    // "31 - -" and its concat reference.
    phone.sendAnswers = {31, -1};
    send();
    const std::string waiting = readFileText(folder("waiting/RETRY"));
    const int reference = headerOf(submits()[0]).reference;
    EXPECT_EQ(waiting, "\n+36301234567\n" + text + "\n31 - -\n\n5\n-1\n0\n0\nconcat " +
                           std::to_string(reference) + "\n");

    // Moved back by hand (or by the re-queue): only parts 2 and 3 go out.
    std::rename(folder("waiting/RETRY").c_str(), folder("outbox/RETRY").c_str());
    // Clearing the commands leaves submits() showing only the second send.
    phone.commands.clear();
    phone.sendAnswers = {32, 33};
    send();
    const std::vector<std::string> sent = submits();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(headerOf(sent[0]).number, 2);
    EXPECT_EQ(headerOf(sent[1]).number, 3);
    // Parts 2 and 3 reuse the concat reference from the waiting file, so all three parts still
    // form one message.
    EXPECT_EQ(headerOf(sent[0]).reference, reference);
    EXPECT_EQ(headerOf(sent[1]).reference, reference);
    EXPECT_EQ(readFileText(folder("sent/RETRY")),
              "\n+36301234567\n" + text + "\n31 32 33\n\n5\n-1\n0\n0\n");
}

TEST_F(UnicodeSendingTest, ARestartFinishesAFilingAndSendsAgainOnlyThePartNotRecorded) {
    // A stop came after the phone accepted the last of three parts: the
    // in-hand file records the first two, the copy in sent all three.
    const std::string head = "\n+36301234567\n" + repeated("Ж", 150) + "\n";
    const std::string tail = "\n\n6\n-1\n0\n0\n";
    struct Case {
        const char* state;
        const char* name;
        bool inHand;
        std::string copy;
        std::vector<int> partsSent;
        std::string filed;
    };
    // In CUT, the copy in sent was cut short, so the in-hand record decides: parts 1 and 2 stand
    // as 21 and 22, and part 3 goes out again, answered 33. In DONE, the in-hand file is gone, and
    // the full copy is filed as it stands with nothing sent.
    const Case cases[] = {
        {"stopped while writing the copy", "CUT", true, head.substr(0, 20), {3},
         head + "21 22 33" + tail},
        {"stopped after the in-hand file went", "DONE", false, head + "21 22 23" + tail, {},
         head + "21 22 23" + tail},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        if (c.inHand) {
            // The in-hand record's "concat 5" is the reference that any part sent again must
            // carry.
            writeFileText(folder("outbox/.in-hand." + name), head + "21 22 -" + tail + "concat 5\n");
        }
        writeFileText(folder("sent/.new." + name), c.copy);
        phone.commands.clear();
        phone.sendAnswers = {33};
        // Recovery runs first, then one send pass.
        recoverInHandMessages(spool, log);
        send();
        std::vector<int> partsSent;
        for (const std::string& submit : submits()) {
            partsSent.push_back(headerOf(submit).number);
            EXPECT_EQ(headerOf(submit).reference, 5) << c.state;
        }
        EXPECT_EQ(partsSent, c.partsSent) << c.state;
        EXPECT_EQ(readFileText(folder("sent/" + name)), c.filed) << c.state;
        // Neither a leftover temporary copy nor a second file under a -2 name may remain.
        EXPECT_FALSE(pathExists(folder("sent/.new." + name))) << c.state;
        EXPECT_FALSE(pathExists(folder("sent/" + name + "-2"))) << c.state;
        EXPECT_TRUE(listDirectory(folder("outbox")).empty()) << c.state;
    }
    EXPECT_NE(logEntries().find("Outgoing message was being filed when the daemon stopped; filed "
                                "as " +
                                folder("sent/DONE")),
              std::string::npos);
}

// With delivery tracking on, a sent file ends with the References line:
// every reference of every part, from this send, an earlier one that the
// file records, or the acceptance record a stop left in hand (where a part
// may have been accepted twice).
TEST_F(UnicodeSendingTest, WithDeliveryTrackingTheSentFileListsEveryReference) {
    settings.reportWindowH = 48;
    const std::string head = "\n+36301234567\n" + repeated("Ж", 150) + "\n";
    const std::string tail = "\n\n6\n-1\n0\n0\n";
    const struct {
        const char* name;
        std::string outbox;  // written to outbox/NAME, or "" for none
        std::string inHand;  // written to outbox/.in-hand.NAME, or "" for none
        std::deque<int> answers;
        std::string filed;
    } cases[] = {
        {"FRESH", head, "", {41, 42, 43}, head + "41 42 43" + tail + "References: 41 42 43\n"},
        {"RESUMED", head + "31 - -" + tail + "concat 5\n", "", {32, 33},
         head + "31 32 33" + tail + "References: 31 32 33\n"},
        {"RECOVERED", "",
         head + "21 22 23" + tail + "accepted: part 1 of 3, message reference 21\n"
                "accepted: part 2 of 3, message reference 22\n"
                "accepted: part 2 of 3, message reference 29\n"
                "accepted: part 3 of 3, message reference 23\n",
         {}, head + "21 22 23" + tail + "References: 21 22/29 23\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (!c.outbox.empty()) writeFileText(folder("outbox/" + name), c.outbox);
        if (!c.inHand.empty()) writeFileText(folder("outbox/.in-hand." + name), c.inHand);
        phone.commands.clear();
        phone.sendAnswers = c.answers;
        recoverInHandMessages(spool, log, true);
        send();
        EXPECT_EQ(submits().size(), c.answers.size());
        // In RECOVERED, part 2 was accepted twice, as 22 and 29. The References line lists both as
        // "22/29", while the reference line keeps 22.
        EXPECT_EQ(readFileText(folder("sent/" + name)), c.filed);
        EXPECT_TRUE(listDirectory(folder("outbox")).empty());
    }
}

// A part accepted late while a later part is still missing is recorded in
// the file, wherever it waits: the next send leaves it out, and the sent
// file holds its late reference.
TEST_F(UnicodeSendingTest, APartAcceptedLateIsRecordedAndNotSentAgain) {
    const std::string head = "\n+36301234567\n" + repeated("Ж", 150) + "\n";
    for (const bool requeuedFirst : {false, true}) {
        SCOPED_TRACE(requeuedFirst ? "requeued before the answer" : "answered in waiting");
        writeFileText(folder("outbox/LATE"), head);
        // Assigning a fresh FakePhone resets every script, record and late answer from the
        // previous round.
        phone = FakePhone();
        // Part 1 is accepted as 41 and part 2 left unanswered, which arms the late answer and
        // moves the message to waiting.
        phone.sendAnswers = {41, SmsPhone::kSendUnanswered};
        send();
        ASSERT_TRUE(pathExists(folder("waiting/LATE")));
        const int concat = headerOf(submits()[0]).reference;
        std::time_t lastRequeue = 0;
        // In the second round, the message goes back to the outbox before the late answer is
        // settled.
        if (requeuedFirst) requeueWaiting(context, lastRequeue, 1000);
        LateSendAnswer answer;
        answer.state = LateSendAnswer::State::kAccepted;
        answer.reference = 42;
        // The late answer accepts part 2 as 42, and lateSendAnswer hands this settled state out
        // once.
        phone.late = answer;
        phone.commands.clear();
        phone.sendAnswers = {43};
        // Settles the answer; a message back in the outbox goes on at once.
        send();
        if (!requeuedFirst) {
            // A message still in waiting is only updated, with part 2 recorded as 42 and nothing
            // sent.
            EXPECT_TRUE(submits().empty());
            EXPECT_EQ(readFileText(folder("waiting/LATE")),
                      head + "41 42 -\n\n5\n-1\n0\n0\nconcat " + std::to_string(concat) + "\n");
            requeueWaiting(context, lastRequeue, 1000);
            send();
        }
        ASSERT_EQ(submits().size(), 1u);
        // Either way, only part 3 goes out, under the concat reference from the first send.
        EXPECT_EQ(headerOf(submits()[0]).number, 3);
        EXPECT_EQ(headerOf(submits()[0]).reference, concat);
        EXPECT_EQ(readFileText(folder("sent/LATE")), head + "41 42 43\n\n5\n-1\n0\n0\n");
        EXPECT_TRUE(listDirectory(folder("outbox")).empty());
        // The file is removed so that the next round checks sent/LATE afresh.
        unlink(folder("sent/LATE").c_str());
    }
}

TEST_F(UnicodeSendingTest, EachAcceptedPartIsOnDiskBeforeTheNextGoesOut) {
    // The concatenation reference too, before the first part: a part sent
    // again after a stop goes out under the same one.
    const std::string head = "\n+36301234567\n" + repeated("Ж", 100) + "\n";
    writeFileText(folder("outbox/STEPS"), head);
    std::vector<std::string> inHandSeen;
    // onSend runs before each submit, so it snapshots the in-hand file as it stands when the phone
    // is asked.
    phone.onSend = [&] { inHandSeen.push_back(readFileText(folder("outbox/.in-hand.STEPS"))); };
    phone.sendAnswers = {41, 42};
    send();
    ASSERT_EQ(inHandSeen.size(), 2u);
    const std::string concat = "concat " + std::to_string(headerOf(submits()[0]).reference) + "\n";
    // Before part 1 there are no references yet, but the concat line is already written. Before
    // part 2, part 1's 41 and its accepted line are there too.
    EXPECT_EQ(inHandSeen[0], head + "- -\n\n6\n-1\n0\n0\n" + concat);
    EXPECT_EQ(inHandSeen[1], head + "41 -\n\n6\n-1\n0\n0\n" + concat +
                                 "accepted: part 1 of 2, message reference 41\n");
}

TEST_F(UnicodeSendingTest, TheEventLogTellsOfEachPartAccepted) {
    const std::string path = folder("outbox/TWOPARTS");
    const std::string text = repeated("Ж", 100);  // two UCS-2 parts of 67 and 33
    writeFileText(path, "\n+36301234567\n" + text + "\n");
    phone.sendAnswers = {41, 42};
    send();
    // The log shows the message found with its path and a ruled copy of its number and text, then
    // one entry per accepted part, then the sent entry.
    EXPECT_EQ(logEntries(),
              entry("Outgoing message found (") + entry(path) +
                  entry(")\n------------------------\n") + entry("+36301234567") + entry("\n") +
                  entry(text) + entry("\n------------------------\n") +
                  entry("Outgoing message part 1 of 2 accepted, message reference 41 (" + path +
                        ")") +
                  entry("Outgoing message part 2 of 2 accepted, message reference 42 (" + path +
                        ")") +
                  entry("Outgoing message sent (") + entry(path) + entry(")\n"));
    EXPECT_EQ(readFileText(folder("sent/TWOPARTS")),
              "\n+36301234567\n" + text + "\n41 42\n\n6\n-1\n0\n0\n");
}

TEST_F(UnicodeSendingTest, ConsecutiveLongMessagesGetDifferentReferences) {
    // 200 characters need two parts each, so four submits in all. A's first part and B's first
    // part must carry different concat references.
    writeFileText(folder("outbox/A"), "\n+36301234567\n" + repeated("a", 200) + "\n");
    writeFileText(folder("outbox/B"), "\n+36301234567\n" + repeated("b", 200) + "\n");
    send();
    const std::vector<std::string> sent = submits();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(headerOf(sent[0]).reference, headerOf(sent[2]).reference);
}

TEST_F(UnicodeSendingTest, ATextThatCannotGoOutMovesToDeletedUnchangedWithTheReason) {
    // 459 characters are exactly three parts of 153 septets, one more than maxParts allows. The
    // file moves to deleted unchanged, with the reason logged, and nothing is sent.
    settings.messages.maxParts = 2;
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"TOOLONG", "\n+36301234567\n" + repeated("x", 459) + "\n",
         ": needs 3 parts, maxParts is 2"},
    };
    for (const Case& c : cases) {
        writeFileText(folder(std::string("outbox/") + c.name), c.file);
        send();
        EXPECT_EQ(readFileText(folder(std::string("deleted/") + c.name)), c.file) << c.name;
        EXPECT_NE(logEntries().find("Outgoing message deleted (" +
                                    folder(std::string("deleted/") + c.name) + ")" + c.reason),
                  std::string::npos)
            << c.name;
    }
    EXPECT_TRUE(submits().empty());
}

// Not valid UTF-8: read as Latin-1 and sent, never deleted for it; the sent
// file holds the text in UTF-8 and the log says once how it was read.
TEST_F(UnicodeSendingTest, ATextThatIsNotUtf8GoesOutReadAsLatin1) {
    // "\xC3\x28" is not valid UTF-8, so the whole text is read one byte a character: \xC3 becomes
    // Ã, \xFC ü and \xDF ß. The literal is split before "e" so the \xDF escape does not take it as
    // a hex digit.
    writeFileText(folder("outbox/NOTUTF8"), "\n+36301234567\nbad \xC3\x28 byte, Gr\xFC\xDF" "e\n");
    phone.sendAnswers = {9};
    send();
    EXPECT_EQ(submits().size(), 1u);
    EXPECT_EQ(readFileText(folder("sent/NOTUTF8")),
              "\n+36301234567\nbad Ã( byte, Grüße\n9\n\n6\n-1\n0\n0\n");
    EXPECT_TRUE(listDirectory(folder("deleted")).empty());
    EXPECT_NE(logEntries().find("Outgoing message text is not valid UTF-8: it is read as Latin-1, "
                                "one character a byte"),
              std::string::npos)
        << logEntries();
}

TEST_F(UnicodeSendingTest, AOnePartMessageKeepsOneReferenceAndNoHeader) {
    writeFileText(folder("outbox/SHORT"), "\n+36301234567\nЗдравствуй, мир\n");
    phone.sendAnswers = {7};
    send();
    ASSERT_EQ(submits().size(), 1u);
    // With no concatenation element in the hex, headerOf leaves count at 0.
    EXPECT_EQ(headerOf(submits()[0]).count, 0);
    EXPECT_EQ(readFileText(folder("sent/SHORT")),
              "\n+36301234567\nЗдравствуй, мир\n7\n\n6\n-1\n0\n0\n");
}

}  // namespace
