// The first phase of a pass, pollSimSlots, on a scripted phone and a spool
// tree on a temporary directory.
#include "server/loop/incoming.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "spool/filed_pdu_record.h"
#include "spool/testing/file_size_limit.h"
#include "util/monotonic_clock.h"
#include "server/loop/testing/phase_fixture.h"
#include "server/loop/testing/scripted_pdus.h"

namespace {

using IncomingTest = PhaseFixture;

// A filing is logged as separate entries: the opening text, the new file's path, this ruler (whose
// first character closes the parenthesis the opening text left open), the form text, and the
// closing ruler.
const char kRuler[] = ")\n------------------------\n";
const char kClosingRuler[] = "\n------------------------\n";

// What one slot holds and what filing it must give.
struct SlotCase {
    // Shown by SCOPED_TRACE, so a failure names the case it came from.
    const char* name;
    // Places the slot's content on the cleared phone before the pass.
    std::function<void(FakePhone&)> put;
    const char* folder;    // where the file goes; "" for none
    const char* fileText;  // the file's whole content
    // The exact phone commands, in order: slot 0 and slots 1 to 4 are read, and a delete follows
    // the read of any slot whose content was dealt with, whether or not it gave a file.
    std::vector<std::string> commands;
    std::string logText;  // every event-log entry, stamps taken off
};

// Each case runs on an empty inbox and received folder, an empty log and a new phone, so the
// commands, the log and the folders hold only what that one slot caused.
TEST_F(IncomingTest, FilesEachKindOfSlotContentWhereItBelongs) {
    const std::string inboxFile = folder("inbox/NAMEAAAAAA");
    const std::string receivedFile = folder("received/NAMEAAAAAA");
    const char kMessageForm[] =
        "+36701234567\n+36201112222\nHello there\n0\n2026-12-15 10:20:30\n6\n1\n0\n0\n";
    const char kReportForm[] =
        "+36701234567\n+36201112222\n0\n17\n2026-12-15 10:20:31\n6\n2\n0\n0\n";
    // The PDU is cut inside the sender's address: nothing of it can be read.
    const char kUnreadableForm[] =
        "\n+36201112222\n[PDU unreadable: whole PDU in hex] 07911326040000F0040B9113\n0\n\n6\n1\n0\n"
        "0\n";
    // Four cases: a message, a status report, a report on a message not yet received (logged and
    // freed, with no file), and a PDU nothing can be read from (filed whole as hex rather than
    // kept, so that it cannot fill the SIM).
    const SlotCase cases[] = {
        {"received message in slot 3",
         [](FakePhone& p) { p.putMessage(3, "+36701234567", "Hello there"); },
         "inbox",
         kMessageForm,
         {"read 0", "read 1", "read 2", "read 3", "delete 3", "read 4"},
         entry("Incoming message found....\n") + entry("Incoming message (") + entry(inboxFile) +
             entry(kRuler) + entry(kMessageForm) + entry(kClosingRuler)},
        {"status report in slot 1",
         [](FakePhone& p) { p.putReport(1, "+36701234567", 17, 0); },
         "received",
         kReportForm,
         {"read 0", "read 1", "delete 1", "read 2", "read 3", "read 4"},
         entry("Incoming status report (") + entry(receivedFile) + entry(kRuler) +
             entry(kReportForm) + entry(kClosingRuler)},
        {"report on a message not yet received",
         [](FakePhone& p) { p.putReport(2, "+36701234567", 18, 0, true); },
         "",
         "",
         {"read 0", "read 1", "read 2", "delete 2", "read 3", "read 4"},
         entry("Incoming status report (message not yet received)!\n")},
        {"unreadable slot: filed whole as hex digits, marked, and freed",
         [](FakePhone& p) { p.putUnreadable(4); },
         "inbox",
         kUnreadableForm,
         {"read 0", "read 1", "read 2", "read 3", "read 4", "delete 4"},
         entry("Incoming message found....\n") +
             entry("Incoming PDU cannot be read, not even its sender: it is filed whole as "
                   "hexadecimal digits") +
             entry("Incoming message (") + entry(inboxFile) + entry(kRuler) +
             entry(kUnreadableForm) + entry(kClosingRuler)},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"inbox", "received"}) {
            for (const std::string& file : listDirectory(folder(name)))
                unlink((folder(name) + "/" + file).c_str());
        }
        // The log is removed, so logEntries gives only this case's entries.
        unlink(logPath.c_str());
        // A new phone drops the previous case's slots and recorded commands.
        phone = FakePhone();
        // The name drawn is fixed, so the file's path, and the log entry naming it, are known in
        // advance.
        drawNames({"NAMEAAAAAA"});
        c.put(phone);
        // Without an IncomingNotes each call starts afresh, so slot 0 is read in every case,
        // before slots 1 to 4.
        pollSimSlots(context, 4);

        EXPECT_EQ(phone.commands, c.commands);
        EXPECT_EQ(logEntries(), c.logText);
        std::vector<std::string> expectedInbox, expectedReceived;
        if (std::string(c.folder) == "inbox") expectedInbox = {"NAMEAAAAAA"};
        if (std::string(c.folder) == "received") expectedReceived = {"NAMEAAAAAA"};
        EXPECT_EQ(listDirectory(folder("inbox")), expectedInbox);
        EXPECT_EQ(listDirectory(folder("received")), expectedReceived);
        // A case with no folder has its file check skipped; the folder listings above already show
        // that it made no file.
        if (*c.folder != '\0') {
            EXPECT_EQ(readFileText(folder(std::string(c.folder) + "/NAMEAAAAAA")), c.fileText);
        }
    }
}

TEST_F(IncomingTest, WritesUnderTheLockFileRule) {
    // Non-blocking, so once the queued events are drained the read fails rather than waits, and
    // the loop below ends.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        inotify_add_watch(watch, folder("inbox").c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_DELETE),
        0);
    drawNames({"LOCKRULEAA"});
    phone.putMessage(1, "+36701234567", "locked");
    pollSimSlots(context, 1);

    // The order of events: N.lock made, N made and closed, N.lock removed.
    std::string events;
    // Aligned for inotify_event, so the casts below point at properly aligned headers.
    alignas(inotify_event) char buffer[4096];
    ssize_t count;
    while ((count = read(watch, buffer, sizeof buffer)) > 0) {
        // Events vary in length: each is a header followed by len bytes of name, so the cursor
        // moves past both.
        for (char* at = buffer; at < buffer + count;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // Of the watched masks, only IN_CLOSE_WRITE is left once create and delete are ruled
            // out.
            std::string what = event->mask & IN_CREATE   ? "create "
                               : event->mask & IN_DELETE ? "delete "
                                                         : "close ";
            events += what + (event->len ? event->name : "") + "\n";
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    // The message file is made and closed only while its lock file exists, and the lock goes only
    // after that close.
    EXPECT_EQ(events,
              "create LOCKRULEAA.lock\nclose LOCKRULEAA.lock\ncreate LOCKRULEAA\n"
              "close LOCKRULEAA\ndelete LOCKRULEAA.lock\n");
    // The slot is freed only after the whole file, and its lock, are dealt with.
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"read 0", "read 1", "delete 1"}));
}

TEST_F(IncomingTest, NewFileNeverReplacesAFileOrTakesALockedName) {
    writeFileText(folder("inbox/TAKENAAAAA"), "earlier message\n");
    writeFileText(folder("inbox/LOCKEDAAAA.lock"), "");
    // The first name drawn is taken by a file and the second by a lock file, so filing must pass
    // over both and use the third.
    drawNames({"TAKENAAAAA", "LOCKEDAAAA", "FRESHAAAAA"});
    phone.putMessage(1, "+36701234567", "not over the others");
    pollSimSlots(context, 1);

    EXPECT_EQ(readFileText(folder("inbox/TAKENAAAAA")), "earlier message\n");
    // Neither the earlier file nor the foreign lock was touched, and no lock file of the new
    // message is left behind.
    EXPECT_EQ(listDirectory(folder("inbox")),
              (std::vector<std::string>{"FRESHAAAAA", "LOCKEDAAAA.lock", "TAKENAAAAA"}));
    EXPECT_EQ(fileLine(folder("inbox/FRESHAAAAA"), 2), "not over the others");
    // Filing under the third name still counts as a success, so the slot is freed.
    EXPECT_FALSE(phone.holds(1));
}

TEST_F(IncomingTest, MissingInboxIsReportedAndTheMessageStaysOnTheSim) {
    ASSERT_EQ(rmdir(folder("inbox").c_str()), 0);
    phone.putMessage(1, "+36701234567", "no inbox");
    // Clearing up the lock that was never made fails and reports to standard error, not to the
    // log; the capture checks that message.
    testing::internal::CaptureStderr();
    pollSimSlots(context, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot delete lock file: No such file or directory\n");
    std::string log = logEntries();
    // The two failures are logged as consecutive entries: the lock file first, then the message
    // file.
    EXPECT_NE(log.find(entry("Cannot create lock file") + entry("Cannot create sms file")),
              std::string::npos)
        << log;
    // A failed filing leaves the slot alone: no delete is issued, and the message is read again
    // next pass.
    EXPECT_TRUE(phone.holds(1));
    EXPECT_EQ(phone.count("delete"), 0);
}

TEST_F(IncomingTest, FullDiskLeavesTheMessageOnTheSimAndNoPartialFile) {
    phone.putMessage(1, "+36701234567", "keep me on the SIM");
    // Under a file size limit of 1 the write fails; the check runs under that limit, and its
    // result says whether the slot was kept and never deleted.
    EXPECT_TRUE(runWithFileSizeLimit(1, [&] {
        pollSimSlots(context, 1);
        return phone.holds(1) && phone.count("delete") == 0;
    }));
    // Nothing is left in the inbox: no partial message file and no lock file.
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{});
}

TEST_F(IncomingTest, NoCommandIsIssuedOnceAStopIsRequested) {
    phone.putMessage(2, "+36701234567", "read next time");
    // After two commands a stop counts as requested, so only slots 0 and 1 are read, and the
    // message in slot 2 waits for the next run.
    stopAfterCommands(2);
    pollSimSlots(context, 10);
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"read 0", "read 1"}));
    EXPECT_TRUE(phone.holds(2));
}

// Stored outgoing messages as a recycled SIM holds them: SUBMIT PDUs from
// ModemManager's and ofono's tests (sms/testdata/real-pdus.tsv), one with
// <stat> 2 (stored unsent) and one with <stat> 3 (stored sent), and a SUBMIT
// a phone lists with a received <stat>: the TP-MTI tells.
const char kStoredSubmit[] =
    "002100098136397339F70008224F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60";
const char kOtherSubmit[] =
    "079153485002020911000C915348870420140000A71154747A0E4ACF41F4F29C9E769F4121";

// The same notes are carried across three passes, so each stored outgoing message is logged in the
// first pass only; the stat decides the text in brackets, and slot 3 is recognised from its PDU
// alone.
TEST_F(IncomingTest, StoredOutgoingMessagesAreLeftAndLoggedOncePerSlotAndContent) {
    phone.putPdu(1, kStoredSubmit);
    phone.stats[1] = 2;
    phone.putPdu(2, kOtherSubmit);
    phone.stats[2] = 3;
    phone.putPdu(3, kOtherSubmit);  // <stat> 0, but an SMS-SUBMIT
    IncomingNotes notes;
    for (int pass = 0; pass < 3; ++pass) pollSimSlots(context, 3, notes);
    // Stored outgoing messages are never freed, whatever pass reads them.
    EXPECT_EQ(phone.count("delete"), 0);
    EXPECT_TRUE(phone.holds(1) && phone.holds(2) && phone.holds(3));
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{});
    EXPECT_EQ(listDirectory(folder("received")), std::vector<std::string>{});
    const std::string once =
        entry("Stored outgoing message in slot 1 (stored unsent) left as it is: not filed, not deleted") +
        entry("Stored outgoing message in slot 2 (stored sent) left as it is: not filed, not deleted") +
        entry("Stored outgoing message in slot 3 (an SMS-SUBMIT) left as it is: not filed, not deleted");
    EXPECT_EQ(logEntries(), once);

    // Other content in a slot is logged again.
    phone.putPdu(2, kStoredSubmit);
    pollSimSlots(context, 3, notes);
    EXPECT_EQ(logEntries(), once + entry("Stored outgoing message in slot 2 (stored sent) left as "
                                         "it is: not filed, not deleted"));
}

TEST_F(IncomingTest, SlotZeroIsReadWhereThePhoneNumbersFromZero) {
    drawNames({"ZEROSLOTAA"});
    phone.slotsFromZero = true;
    phone.putMessage(0, "+36701234567", "in slot zero");
    IncomingNotes notes;
    // Slot 0 answers without an error here, so the notes never start skipping it: it is read on
    // both passes, and deleted once its message is filed.
    pollSimSlots(context, 2, notes);
    pollSimSlots(context, 2, notes);
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"read 0", "delete 0", "read 1", "read 2",
                                                        "read 0", "read 1", "read 2"}));
    EXPECT_TRUE(pathExists(folder("inbox/ZEROSLOTAA")));
}

// The modem restarted between the filing and the delete: the slot still
// holds what was filed.
TEST_F(IncomingTest, SlotStillHoldingWhatWasFiledIsFreedNotFiledTwice) {
    // Only the first name is used; the second is drawn for the later message in slot 1.
    drawNames({"FILEDONCEA", "THENANEWON"});
    const std::string pdu = deliverPdu("+36701234567", "filed before the restart");
    IncomingNotes notes;
    phone.putPdu(1, pdu);
    pollSimSlots(context, 1, notes);
    // Putting the same PDU back in the same slot plays a delete that the modem never carried out.
    phone.putPdu(1, pdu);  // the delete was lost
    // The notes hold slot 1 with this PDU, so the second pass frees the slot without filing it
    // again.
    pollSimSlots(context, 1, notes);
    EXPECT_FALSE(phone.holds(1));
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{"FILEDONCEA"});
    EXPECT_EQ(phone.count("delete 1"), 2);
    const std::string freedAgain = entry(
        "The message in slot 1 was filed already: its slot is freed again, it is not filed twice");
    // A modem that keeps refusing the delete: freed again at each pass, logged once.
    phone.putPdu(1, pdu);
    pollSimSlots(context, 1, notes);
    EXPECT_EQ(phone.count("delete 1"), 3);
    const std::string logged = logEntries();
    ASSERT_NE(logged.find(freedAgain), std::string::npos) << logged;
    // Searching again from just past the first entry finds nothing, so the entry was logged once.
    EXPECT_EQ(logged.find(freedAgain, logged.find(freedAgain) + 1), std::string::npos) << logged;
    // Another message in that slot is filed.
    phone.putPdu(1, deliverPdu("+36701234567", "a new one"));
    pollSimSlots(context, 1, notes);
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 2u);
}

// The daemon was killed after it filed a slot's message and a message
// handed over directly, before the delete and the acknowledgement reached
// the modem: the next run finds both again.
TEST_F(IncomingTest, WhatAKilledRunFiledIsNotFiledAgainByTheNextRun) {
    drawNames({"FILEDSLOTA", "FILEDDIRCT", "NEWMESSAGE"});
    const std::string recordPath = dir.at(filedPduRecordName("test"));
    const std::string slotPdu = deliverPdu("+36701234567", "read from a slot");
    const std::string directPdu = deliverPdu("+36701234567", "handed over directly");
    {
        FiledPduRecord record(recordPath);
        context.filedPdus = &record;
        IncomingNotes notes;
        phone.putPdu(1, slotPdu);
        pollSimSlots(context, 1, notes);
        phone.handOver(directPdu);
        fileDirectDeliveries(context, notes);
    }
    phone.putPdu(1, slotPdu);
    phone.handOver(directPdu);
    // Clearing the commands makes the delete and acknowledgement counts below concern the second
    // run only.
    phone.commands.clear();

    FiledPduRecord record(recordPath);
    context.filedPdus = &record;
    IncomingNotes notes;
    // Slots come back from the record whatever their age; a direct delivery comes back only if it
    // was filed within the repeat window before the wall-clock now, and is dated that far back on
    // the monotonic clock.
    recallFiledPdus(record, std::time(nullptr), monotonicMs(), notes);
    pollSimSlots(context, 1, notes);
    fileDirectDeliveries(context, notes);
    // Only the first run's two files are there: the slot matched a recalled slot, and the direct
    // delivery matched a recalled repeat.
    EXPECT_EQ(listDirectory(folder("inbox")), (std::vector<std::string>{"FILEDDIRCT", "FILEDSLOTA"}));
    EXPECT_FALSE(phone.holds(1));
    EXPECT_EQ(phone.count("delete 1"), 1);
    EXPECT_EQ(phone.count("ack"), 1);
    // A new message in that slot is filed.
    phone.putPdu(1, deliverPdu("+36701234567", "a new one"));
    // A new PDU in slot 1 matches no recalled slot, so it is filed under the third name drawn.
    pollSimSlots(context, 1, notes);
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 3u);
}

TEST_F(IncomingTest, ARecordThatCannotBeWrittenIsLoggedOnceAndFilingGoesOn) {
    drawNames({"FIRSTFILED", "SECONDFILE"});
    const std::string recordPath = dir.at(filedPduRecordName("test"));
    // With a FIFO where the record file goes, the record cannot be written, yet both messages are
    // still filed and both slots freed.
    ASSERT_EQ(mkfifo(recordPath.c_str(), 0600), 0);
    FiledPduRecord record(recordPath);
    context.filedPdus = &record;
    IncomingNotes notes;
    for (int i = 0; i < 2; ++i) {
        phone.putPdu(1, deliverPdu("+36701234567", "message " + std::to_string(i)));
        pollSimSlots(context, 1, notes);
    }
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 2u);
    EXPECT_FALSE(phone.holds(1));
    const std::string logged = logEntries();
    const std::string warning = "The record of filed messages cannot be written (" + recordPath +
                                "): a stop before a slot is freed may file its message twice";
    ASSERT_NE(logged.find(warning), std::string::npos) << logged;
    // The warning appears once because the notes remember it was logged; the second failed write
    // adds nothing.
    EXPECT_EQ(logged.find(warning, logged.find(warning) + 1), std::string::npos) << logged;
}

TEST_F(IncomingTest, SlotZeroRefusedIsTriedAgainOnlyNowAndThen) {
    IncomingNotes notes;
    // Slot 0 is refused on the first pass, which sets 16 skips; passes 1 to 16 each use one up,
    // and pass 17 reads slot 0 again. That is 18 passes, 2 reads of slot 0 and 18 reads of slot 1.
    for (int pass = 0; pass <= IncomingNotes::kSlotZeroRetry + 1; ++pass) {
        pollSimSlots(context, 1, notes);
    }
    // The first pass and the one after kSlotZeroRetry passes without it.
    EXPECT_EQ(phone.count("read 0"), 2);
    EXPECT_EQ(phone.count("read 1"), IncomingNotes::kSlotZeroRetry + 2);
}

TEST_F(IncomingTest, DirectDeliveriesAreFiledLikeSlotsThenAcknowledged) {
    drawNames({"DIRECTMSGA", "DIRECTREPA"});
    phone.handOver(deliverPdu("+36701234567", "handed over"));
    phone.handOver(statusReportPdu("+36701234567", 17, 0, false), true);
    std::vector<size_t> filedAtAck;
    // At each acknowledgement, the number of files already in both folders is recorded.
    phone.onAck = [&] {
        filedAtAck.push_back(listDirectory(folder("inbox")).size() +
                             listDirectory(folder("received")).size());
    };
    IncomingNotes notes;
    fileDirectDeliveries(context, notes);
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"ack", "ack"}));
    // Counts of 1 and then 2 show that each acknowledgement came only after its own file existed.
    EXPECT_EQ(filedAtAck, (std::vector<size_t>{1, 2})) << "each acknowledged once filed";
    // Only the start of the file is compared: the form's first two lines and the first letters of
    // the text.
    EXPECT_EQ(readFileText(folder("inbox/DIRECTMSGA")).substr(0, 28),
              "+36701234567\n+36201112222\nha");
    EXPECT_TRUE(pathExists(folder("received/DIRECTREPA")));
    const std::string log = logEntries();
    EXPECT_NE(log.find(entry("Incoming message found....\n")), std::string::npos);
    EXPECT_NE(log.find(entry("Incoming status report (")), std::string::npos);
}

TEST_F(IncomingTest, DirectDeliveryThatCameAgainIsAcknowledgedAndNotFiledTwice) {
    drawNames({"FIRSTCOPYA", "SECONDCOPY"});
    const std::string pdu = deliverPdu("+36701234567", "delivered again");
    IncomingNotes notes;
    phone.handOver(pdu);
    // The first copy is filed and remembered with its monotonic time; the second, within the
    // repeat window, is acknowledged without a file, so the second name drawn is never used.
    fileDirectDeliveries(context, notes);
    phone.handOver(pdu);
    fileDirectDeliveries(context, notes);
    EXPECT_EQ(phone.commands, (std::vector<std::string>{"ack", "ack"}));
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{"FIRSTCOPYA"});
    EXPECT_NE(logEntries().find(entry(
                  "A message handed over directly came again: filed already, acknowledged again")),
              std::string::npos);
    // The modem stored it in a slot as well (it restarted before the
    // acknowledgement): freed, not filed.
    phone.putPdu(2, pdu);
    pollSimSlots(context, 2, notes);
    EXPECT_FALSE(phone.holds(2));
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{"FIRSTCOPYA"});
    EXPECT_NE(logEntries().find(entry("The message in slot 2 was handed over directly and filed "
                                      "already: its slot is freed, it is not filed twice")),
              std::string::npos);
    // Another message is filed.
    phone.handOver(deliverPdu("+36701234567", "another one"));
    fileDirectDeliveries(context, notes);
    EXPECT_EQ(listDirectory(folder("inbox")).size(), 2u);
}

TEST_F(IncomingTest, DirectDeliveryNotFiledIsNotAcknowledged) {
    IncomingNotes notes;
    // Even a PDU nothing can be read from is filed: without an inbox it
    // cannot be.
    phone.handOver(unusablePdu());
    // Without an inbox even the hex filing fails, so the delivery is kept, logged with its PDU,
    // and never acknowledged.
    ASSERT_EQ(rmdir(folder("inbox").c_str()), 0);
    testing::internal::CaptureStderr();
    fileDirectDeliveries(context, notes);
    // The lock-file message on standard error is captured only to keep it out of the test output.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(phone.count("ack"), 0);
    const std::string log = logEntries();
    EXPECT_NE(log.find(entry("A message handed over directly could not be filed, not "
                             "acknowledged: " + unusablePdu())),
              std::string::npos)
        << log;
    ASSERT_EQ(mkdir(folder("inbox").c_str(), 0755), 0);

    phone.handOver(deliverPdu("+36701234567", "no room for me"));
    // Under the file size limit the message cannot be written, so it is not acknowledged, and the
    // network may deliver it again.
    EXPECT_TRUE(runWithFileSizeLimit(1, [&] {
        IncomingNotes fresh;
        fileDirectDeliveries(context, fresh);
        return phone.count("ack") == 0;
    }));
    // The failed write leaves no file behind.
    EXPECT_EQ(listDirectory(folder("inbox")), std::vector<std::string>{});
}

// A PDU nothing can be read from is filed as hex digits like one from a slot,
// then acknowledged: the network must not deliver it again and again.
TEST_F(IncomingTest, DirectDeliveryNothingCanBeReadFromIsFiledAsHexAndAcknowledged) {
    IncomingNotes notes;
    drawNames({"UNREADABLE"});
    phone.handOver(unusablePdu());
    fileDirectDeliveries(context, notes);
    EXPECT_EQ(phone.count("ack"), 1);
    // This is the same hex filing a slot gets: an empty sender line and the whole PDU after the
    // marker.
    EXPECT_EQ(readFileText(folder("inbox/UNREADABLE")),
              "\n+36201112222\n[PDU unreadable: whole PDU in hex] 07911326040000F0040B9113\n0\n\n6\n"
              "1\n0\n0\n");
}

}  // namespace
