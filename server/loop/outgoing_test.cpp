// The second and third phases of a pass, sendOutbox and requeueWaiting, on a
// scripted phone and a spool tree on a temporary directory.
#include "server/loop/outgoing.h"
#include "spool/in_hand_recovery.h"
#include "server/loop/requeue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "spool/testing/file_size_limit.h"
#include "server/loop/testing/phase_fixture.h"

namespace {

using OutgoingTest = PhaseFixture;

// kFoundRuler closes the outbox path in the "found" log entry and opens the ruler that frames the
// message's recipient and text. kRuler, below, closes that frame.
const char kFoundRuler[] = ")\n------------------------\n";
const char kRuler[] = "\n------------------------\n";

TEST_F(OutgoingTest, SentMessageIsFiledWithItsReference) {
    writeFileText(folder("outbox/MSGONE"), "\n+36301234567\nHello from the outbox\n");
    // sendAnswers are the fake phone's answers to successive sends. A positive number is taken as
    // an acceptance with that message reference, and -1, as in later tests, as a refusal.
    phone.sendAnswers = {57};
    sendOutbox(context);

    EXPECT_EQ(phone.commands,
              std::vector<std::string>{"send +36301234567 Hello from the outbox [+36309888000 1]"});
    // The filed form is nine lines: the three given ones, then the reference 57, an empty line,
    // the tries 6, then -1, 0 and 0.
    EXPECT_EQ(readFileText(folder("sent/MSGONE")),
              "\n+36301234567\nHello from the outbox\n57\n\n6\n-1\n0\n0\n");
    // Neither N nor its in-hand name .in-hand.N is left behind once the message is filed.
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
    const std::string path = folder("outbox/MSGONE");
    // Both log entries name the outbox path, never the in-hand name. The found entry shows the
    // recipient and the text between the two rulers.
    EXPECT_EQ(logEntries(), entry("Outgoing message found (") + entry(path) + entry(kFoundRuler) +
                                entry("+36301234567") + entry("\n") +
                                entry("Hello from the outbox") + entry(kRuler) +
                                entry("Outgoing message sent (") + entry(path) + entry(")\n"));
}

// Each failed send uses one try. With 1 or more left before the send the file goes to waiting,
// otherwise to deleted. For example, TWO goes from 2 to 1 and waits, and ONE goes from 1 to 0 and
// is deleted.
TEST_F(OutgoingTest, FailedSendGoesToWaitingWhileTriesAreLeftElseToDeleted) {
    struct Case {
        const char* name;
        const char* outboxText;  // line 6 is triesLeft
        const char* filedAs;
        const char* filedText;
        const char* logOpening;
    };
    // SIX has no tries line, so it starts from the default 6 and files 5. ZERO files -1. LOWEST
    // keeps -2147483648, so the count never wraps around below the smallest int.
    const Case cases[] = {
        {"SIX", "\n+36301111111\nsix\n", "waiting/SIX", "\n+36301111111\nsix\n0\n\n5\n-1\n0\n0\n",
         "Outgoing message waiting to be resent ("},
        {"TWO", "\n+36302222222\ntwo\n0\n\n2\n", "waiting/TWO",
         "\n+36302222222\ntwo\n0\n\n1\n0\n0\n0\n", "Outgoing message waiting to be resent ("},
        {"ONE", "\n+36303333333\none\n0\n\n1\n", "deleted/ONE",
         "\n+36303333333\none\n0\n\n0\n0\n0\n0\n", "Outgoing message deleted ("},
        {"ZERO", "\n+36304444444\nzero\n0\n\n0\n", "deleted/ZERO",
         "\n+36304444444\nzero\n0\n\n-1\n0\n0\n0\n", "Outgoing message deleted ("},
        {"LOWEST", "\n+36305555555\nlowest\n0\n\n-2147483648\n", "deleted/LOWEST",
         "\n+36305555555\nlowest\n0\n\n-2147483648\n0\n0\n0\n", "Outgoing message deleted ("},
    };
    // The fixture's spool and log are shared by all the cases. The log only grows, so each case
    // looks for its entry with find rather than comparing the whole log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileText(folder(std::string("outbox/") + c.name), c.outboxText);
        phone.sendAnswers = {-1};
        sendOutbox(context);
        EXPECT_EQ(readFileText(folder(c.filedAs)), c.filedText);
        // Whichever folder it went to, no file is left under the outbox name.
        EXPECT_FALSE(pathExists(folder(std::string("outbox/") + c.name)));
        EXPECT_NE(logEntries().find(entry(c.logOpening) +
                                    entry(folder(std::string("outbox/") + c.name)) + entry(")\n")),
                  std::string::npos);
    }
}

// A refused send is judged by its code: the new line beside the usual
// entries, the note after the file's nine lines, the folder and the tries by
// its kind. No code: as ever, a try used and no note.
TEST_F(OutgoingTest, RefusalCodeDecidesTheFolderAndTheTriesAndIsNoted) {
    const std::string opening = "\n+36301111111\nhello\n0\n\n";
    // cms and cme are the codes of a +CMS or +CME refusal, -1 meaning none of that kind. Each case
    // is a fresh message starting from the default 6 tries. A permanent code files in deleted at
    // once, though a try was used (5). A temporary one keeps all 6 in waiting. An unknown code
    // uses a try and waits, since tries remain.
    const struct {
        const char* name;
        int cms;
        int cme;
        const char* filedAs;
        std::string filedText;
        const char* logLine;  // "" = none beside the usual ones
        const char* usualOpening;
    } cases[] = {
        {"UNASSIGNED", 1, -1, "deleted/UNASSIGNED",
         opening + "5\n-1\n0\n0\nrefused: +CMS ERROR: 1 (unassigned (unallocated) number)\n",
         "Outgoing message refused for good with +CMS ERROR: 1 (unassigned (unallocated) number): "
         "it is not tried again",
         "Outgoing message deleted ("},
        {"BADPDU", 304, -1, "deleted/BADPDU",
         opening + "5\n-1\n0\n0\nrefused: +CMS ERROR: 304 (invalid PDU mode parameter)\n",
         "Outgoing message refused for good with +CMS ERROR: 304 (invalid PDU mode parameter): it "
         "is not tried again",
         "Outgoing message deleted ("},
        {"CONGESTION", 42, -1, "waiting/CONGESTION",
         opening + "6\n-1\n0\n0\nrefused: +CMS ERROR: 42 (congestion)\n",
         "Outgoing message refused for now with +CMS ERROR: 42 (congestion): no try used, it is "
         "sent again after 900 s",
         "Outgoing message waiting to be resent ("},
        {"SIMBUSY", -1, 14, "waiting/SIMBUSY",
         opening + "6\n-1\n0\n0\nrefused: +CME ERROR: 14 (SIM busy)\n",
         "Outgoing message refused for now with +CME ERROR: 14 (SIM busy): no try used, it is sent "
         "again after 900 s",
         "Outgoing message waiting to be resent ("},
        {"UNKNOWN", 500, -1, "waiting/UNKNOWN",
         opening + "5\n-1\n0\n0\nrefused: +CMS ERROR: 500 (unknown error)\n",
         "Outgoing message refused with +CMS ERROR: 500 (unknown error)",
         "Outgoing message waiting to be resent ("},
        {"NOCODE", -1, -1, "waiting/NOCODE", opening + "5\n-1\n0\n0\n", "",
         "Outgoing message waiting to be resent ("},
    };
    // Every case reuses the same recipient and text under its own name, so each one's log entries
    // are told apart by the path alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder(std::string("outbox/") + c.name);
        writeFileText(path, "\n+36301111111\nhello\n");
        phone.sendAnswers = {-1};
        // The fake phone refuses with these codes on the next -1 answer. Both are set every case,
        // so no earlier case's code carries over.
        phone.refusal = c.cms;
        phone.cmeRefusal = c.cme;
        sendOutbox(context);
        EXPECT_EQ(readFileText(folder(c.filedAs)), c.filedText);
        const std::string usual = entry(c.usualOpening) + entry(path) + entry(")\n");
        const std::string logged = logEntries();
        // When a case has its own refusal line, that line, ending in the outbox path, must come
        // right before the usual filing entry. In the no-code case the usual entry must follow the
        // message's closing ruler directly, so nothing is logged between them.
        if (*c.logLine != '\0') {
            EXPECT_NE(logged.find(entry(std::string(c.logLine) + " (" + path + ")") + usual),
                      std::string::npos)
                << logged;
        } else {
            EXPECT_NE(logged.find(entry(kRuler) + usual), std::string::npos) << logged;
        }
    }
}

// The note does not change how the file reads: a requeued file goes out as
// it was, and its next filing carries that send's note alone.
TEST_F(OutgoingTest, NotedFileIsSentAgainAsItWasAfterARequeue) {
    // First send: refused with 42, a temporary cause, so it waits with its 6 tries and a
    // congestion note. After the re-queue it is refused with 500: one try is used (5), and the new
    // note replaces the old one. After the next re-queue the third answer, 33, accepts it.
    writeFileText(folder("outbox/AGAIN"), "\n+36301111111\nhello again\n");
    phone.sendAnswers = {-1, -1, 33};
    phone.refusal = 42;
    sendOutbox(context);
    std::time_t lastRequeue = 0;
    // The time 1000 is passed as the time of this re-queue, and lastRequeue is updated through the
    // reference, so the later call at 2000 is judged against 1000.
    requeueWaiting(context, lastRequeue, 1000);
    phone.refusal = 500;
    sendOutbox(context);
    EXPECT_EQ(readFileText(folder("waiting/AGAIN")),
              "\n+36301111111\nhello again\n0\n\n5\n-1\n0\n0\nrefused: +CMS ERROR: 500 (unknown "
              "error)\n");
    requeueWaiting(context, lastRequeue, 2000);
    sendOutbox(context);
    // The sent copy carries the reference 33 and the 5 tries left, and no note: the note is
    // dropped once the message is accepted.
    EXPECT_EQ(readFileText(folder("sent/AGAIN")), "\n+36301111111\nhello again\n33\n\n5\n-1\n0\n0\n");
    EXPECT_EQ(phone.count("send +36301111111 hello again [+36309888000 1]"), 3);
}

TEST_F(OutgoingTest, NewMessageGetsTheTriesSettingAndAnExplicitLineSixIsKept) {
    settings.tries = 2;
    writeFileText(folder("outbox/NEW"), "\n+36301111111\nnew\n");
    writeFileText(folder("outbox/OLD"), "\n+36302222222\nold\n0\n\n6\n");
    // A client's file with wish lines: lines 4 to 9 given, line 6 empty.
    writeFileText(folder("outbox/WISHES"),
                  "\n+36303333333\nwishes\n0\n\n\n-1\n0\n0\nFlash: yes\n");
    phone.sendAnswers = {-1, -1, -1};
    sendOutbox(context);
    EXPECT_EQ(fileLine(folder("waiting/NEW"), 5), "1");
    EXPECT_EQ(fileLine(folder("waiting/OLD"), 5), "5");
    EXPECT_EQ(readFileText(folder("waiting/WISHES")),
              "\n+36303333333\nwishes\n0\n\n1\n-1\n0\n0\nFlash: yes\n");
}

// An entry is taken only when it is a regular file with no lock beside it. A dangling symlink at
// N.lock still counts as a lock. The symlink LINK is not followed, so the secret file stays as it
// was. The FIFO and the folder stay in the outbox.
TEST_F(OutgoingTest, OnlyCompleteRegularFilesAreTaken) {
    std::string secret = dir.at("secret");
    writeFileText(secret, "\n+36309999999\nsecret text\n");
    writeFileText(folder("outbox/LOCKED.lock"), "");
    writeFileText(folder("outbox/LOCKED"), "\n+36301234567\nwait for the lock\n");
    // A name that itself contains ".lock" is never sent, though it has no lock of its own beside
    // it, as the expected outbox listing shows.
    writeFileText(folder("outbox/NAME.lock.x"), "\n+36301234567\nnever sent\n");
    ASSERT_EQ(symlink("/nonexistent", folder("outbox/LINKED.lock").c_str()), 0);
    writeFileText(folder("outbox/LINKED"), "\n+36301234567\nheld by a dangling link\n");
    ASSERT_EQ(symlink(secret.c_str(), folder("outbox/LINK").c_str()), 0);
    ASSERT_EQ(mkfifo(folder("outbox/FIFO").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder("outbox/SUBDIR").c_str(), 0755), 0);
    // A file of an outbox name in the working directory must not matter.
    writeFileText(dir.at("SAMENAME"), "unrelated\n");
    writeFileText(folder("outbox/SAMENAME"), "\n+36301234567\nsame name\n");
    // The working directory belongs to the whole process, so it is saved here and restored before
    // the checks that follow.
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    sendOutbox(context);
    EXPECT_EQ(phone.commands,
              std::vector<std::string>{"send +36301234567 same name [+36309888000 1]"});
    EXPECT_EQ(logEntries().find("Outgoing message found (" + folder("outbox/LOCKED")),
              std::string::npos);

    // Once LOCKED's lock is gone, the next pass takes it, which makes two sends in all.
    ASSERT_EQ(unlink(folder("outbox/LOCKED.lock").c_str()), 0);
    sendOutbox(context);
    ASSERT_EQ(chdir(oldDir), 0);
    EXPECT_EQ(phone.count("send"), 2);
    // Exactly the two real messages reached sent. Every other entry is still in the outbox under
    // its own name.
    EXPECT_EQ(listDirectory(folder("sent")), (std::vector<std::string>{"LOCKED", "SAMENAME"}));
    EXPECT_EQ(listDirectory(folder("outbox")),
              (std::vector<std::string>{"FIFO", "LINK", "LINKED", "LINKED.lock", "NAME.lock.x",
                                        "SUBDIR"}));
    EXPECT_EQ(readFileText(secret), "\n+36309999999\nsecret text\n");
    EXPECT_EQ(readFileText(dir.at("SAMENAME")), "unrelated\n");
}

// Before the phone is asked, both folders the send could end in must be able to take the file.
// Missing either the sent or the waiting folder holds the message back untouched, not even renamed
// to its in-hand name. This is logged once over two passes, and the message is sent once after the
// folder is back.
TEST_F(OutgoingTest, MessageIsNotSentWhileItCannotBeFiledAndThatIsLoggedOnce) {
    struct Case {
        const char* name;
        std::function<void()> block;    // makes filing impossible
        std::function<void()> unblock;  // and possible again
    };
    const Case cases[] = {
        {"NOSENT", [&] { ASSERT_EQ(rmdir(folder("sent").c_str()), 0); },
         [&] { ASSERT_EQ(mkdir(folder("sent").c_str(), 0755), 0); }},
        {"NOWAIT", [&] { ASSERT_EQ(rmdir(folder("waiting").c_str()), 0); },
         [&] { ASSERT_EQ(mkdir(folder("waiting").c_str(), 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake phone per case, so each case's send count starts at 0.
        phone = FakePhone();
        const std::string path = folder(std::string("outbox/") + c.name);
        writeFileText(path, "\n+36301234567\nonly once\n");
        c.block();
        sendOutbox(context);
        sendOutbox(context);
        EXPECT_EQ(phone.count("send"), 0);
        EXPECT_EQ(readFileText(path), "\n+36301234567\nonly once\n");
        const std::string note =
            entry("Outgoing message not sent: it could not be filed afterwards (" + path + ")");
        std::string log = logEntries();
        ASSERT_NE(log.find(note), std::string::npos) << log;
        // Searching again from just past the first match proves the note occurs exactly once.
        EXPECT_EQ(log.find(note, log.find(note) + 1), std::string::npos) << "logged once";

        c.unblock();
        sendOutbox(context);
        sendOutbox(context);
        EXPECT_EQ(phone.count("send"), 1);
        EXPECT_TRUE(pathExists(folder(std::string("sent/") + c.name)));
    }
}

// sent/TRAP is a symlink to a file outside the spool. It counts as a taken name and is never
// followed or replaced, so TRAP is filed as TRAP-2. The refused alert, finding waiting/alert
// already there, is filed as alert-2. The earlier alert stays as it was.
TEST_F(OutgoingTest, ATakenNameIsFiledUnderAFreeVariantAndNothingIsReplaced) {
    std::string outside = dir.at("outside");
    writeFileText(outside, "precious\n");
    ASSERT_EQ(symlink(outside.c_str(), folder("sent/TRAP").c_str()), 0);
    writeFileText(folder("waiting/alert"), "\n+36301111111\nearlier alert\n0\n\n5\n-1\n0\n0\n");
    writeFileText(folder("outbox/TRAP"), "\n+36301234567\ntrap\n");
    writeFileText(folder("outbox/alert"), "\n+36302222222\nlater alert\n");
    phone.sendAnswers = {7, -1};  // TRAP is accepted, alert refused
    sendOutbox(context);

    EXPECT_EQ(readFileText(outside), "precious\n");
    EXPECT_EQ(fileLine(folder("sent/TRAP-2"), 2), "trap");
    EXPECT_EQ(fileLine(folder("waiting/alert"), 2), "earlier alert");
    EXPECT_EQ(fileLine(folder("waiting/alert-2"), 2), "later alert");
    std::string log = logEntries();
    EXPECT_NE(log.find(entry("Filed as " + folder("sent/TRAP-2") + ": " + folder("sent/TRAP") +
                             " was taken")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(entry("Filed as " + folder("waiting/alert-2") + ": " +
                             folder("waiting/alert") + " was taken")),
              std::string::npos)
        << log;
}

// With .in-hand.STUCK a folder that has an entry, and all 100 of its aside names (.planted.STUCK,
// then .planted.STUCK.2 to .planted.STUCK.100) taken, the entry can be neither taken in hand nor
// sent. Over three passes it stays under its own name, logged once.
TEST_F(OutgoingTest, AnEntryThatCannotBeTakenOutOfTheOutboxIsNeverSent) {
    // Something already stands at the in-hand name, so the entry cannot be
    // renamed there: as with a read-only outbox or an immutable file.
    const std::string path = folder("outbox/STUCK");
    writeFileText(path, "\n+36301234567\nstuck\n");
    // A folder with an entry, and every name it could be moved aside to
    // taken: the daemon never empties a folder.
    ASSERT_EQ(mkdir(folder("outbox/.in-hand.STUCK").c_str(), 0755), 0);
    writeFileText(folder("outbox/.in-hand.STUCK/inside"), "");
    // Note the suffix form here, ".2" and so on after the name. Spool folders use "-2" instead.
    for (int variant = 1; variant <= 100; ++variant) {
        const std::string aside =
            "outbox/.planted.STUCK" + (variant > 1 ? "." + std::to_string(variant) : "");
        ASSERT_EQ(mkdir(folder(aside).c_str(), 0755), 0);
    }
    for (int pass = 0; pass < 3; ++pass) sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 0);
    EXPECT_TRUE(pathExists(path));
    const std::string note = "Outgoing message not sent: it cannot be taken out of the outbox: ";
    std::string log = logEntries();
    ASSERT_NE(log.find(note), std::string::npos) << log;
    EXPECT_EQ(log.find(note, log.find(note) + 1), std::string::npos) << "logged once";
}

// A folder with entries at the in-hand name is moved aside whole, its
// entries untouched, and the message goes out.
TEST_F(OutgoingTest, AFolderWithEntriesAtTheInHandNameIsMovedAsideUnopened) {
    writeFileText(folder("outbox/BLOCKED"), "\n+36301234567\nblocked\n");
    ASSERT_EQ(mkdir(folder("outbox/.in-hand.BLOCKED").c_str(), 0755), 0);
    writeFileText(folder("outbox/.in-hand.BLOCKED/inside"), "planted");
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 1);
    EXPECT_TRUE(pathExists(folder("sent/BLOCKED")));
    EXPECT_EQ(readFileText(folder("outbox/.planted.BLOCKED/inside")), "planted");
    EXPECT_NE(logEntries().find("Moved the folder " + folder("outbox/.in-hand.BLOCKED") +
                                ", which was not the daemon's, aside to " +
                                folder("outbox/.planted.BLOCKED") +
                                ", its contents untouched, to take the outgoing message in hand"),
              std::string::npos)
        << logEntries();
}

// What a member of the group can plant at .in-hand.N in the sticky outbox,
// where the message's owner cannot remove it. Before, any of these held N
// back for ever ("cannot be taken out of the outbox: File exists").
enum class Planted { kForeignEmptyFile, kHardLinkOfADaemonFile, kLink, kFifo, kEmptyFolder };

// Builds one kind of squatter at path. For the hard link and the symlink, elsewhere is the real
// file they point at. The hard link is made by the test's own user, yet the test below still
// expects it to be called not the daemon's.
void plant(Planted what, const std::string& path, const std::string& elsewhere) {
    switch (what) {
        case Planted::kForeignEmptyFile:
            writeFileText(path, "");
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);  // nobody
            break;
        case Planted::kHardLinkOfADaemonFile:
            writeFileText(elsewhere, "\n+36309999999\nforged\n");
            ASSERT_EQ(link(elsewhere.c_str(), path.c_str()), 0);
            break;
        case Planted::kLink:
            writeFileText(elsewhere, "\n+36309999999\nforged\n");
            ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
            break;
        case Planted::kFifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
            break;
        case Planted::kEmptyFolder:
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
    }
}

// Every kind planted at .in-hand.SQUAT is removed, not followed or opened, and the message goes
// out once. The outbox is left empty, and a linked target keeps its text.
TEST_F(OutgoingTest, WhatAMemberPlantsAtTheInHandNameDoesNotHoldTheMessageBack) {
    for (Planted what : {Planted::kForeignEmptyFile, Planted::kHardLinkOfADaemonFile,
                         Planted::kLink, Planted::kFifo, Planted::kEmptyFolder}) {
        SCOPED_TRACE(static_cast<int>(what));
        // Giving a file to another user with chown needs root, so that case runs only as root.
        if (what == Planted::kForeignEmptyFile && geteuid() != 0) continue;  // needs chown
        const std::string inHand = folder("outbox/.in-hand.SQUAT");
        const std::string elsewhere = folder("received/OTHER");
        plant(what, inHand, elsewhere);
        writeFileText(folder("outbox/SQUAT"), "\n+36301234567\nmine\n");
        const size_t sendsBefore = phone.count("send");
        sendOutbox(context);
        ASSERT_EQ(phone.count("send"), sendsBefore + 1);
        EXPECT_EQ(phone.commands.back(), "send +36301234567 mine [+36309888000 1]");
        EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
        // The first 19 characters are the three original lines, which shows the sent file starts
        // with the message as it was written.
        EXPECT_EQ(readFileText(folder("sent/SQUAT")).substr(0, 19), "\n+36301234567\nmine\n");
        EXPECT_NE(logEntries().find(entry("Removed " + inHand +
                                          ", which was not the daemon's, to take the "
                                          "outgoing message in hand")),
                  std::string::npos)
            << logEntries();
        if (what == Planted::kHardLinkOfADaemonFile || what == Planted::kLink) {
            EXPECT_EQ(readFileText(elsewhere), "\n+36309999999\nforged\n") << "left as it was";
        }
        // Clearing both files lets the next kind plant its target afresh and file under the plain
        // name SQUAT rather than a variant.
        unlink(elsewhere.c_str());
        unlink(folder("sent/SQUAT").c_str());
    }
}

// At a restart only an in-hand file the daemon made goes out again; a
// planted one is left alone, and a whole copy being filed is not taken for
// a half-written one because of it (which would have lost the record).
TEST_F(OutgoingTest, ARestartSendsNothingAMemberPlantedAtAnInHandName) {
    // At a restart, a hard-linked squatter at an in-hand name is left where it is and not restored
    // under PLANTED. The copy at sent/.new.PLANTED is filed as sent/PLANTED. The following pass
    // sends nothing, since hidden in-hand names are never picked.
    const std::string inHand = folder("outbox/.in-hand.PLANTED");
    plant(Planted::kHardLinkOfADaemonFile, inHand, folder("received/OTHER"));
    writeFileText(folder("sent/.new.PLANTED"), "\n+36301234567\nwhole\n1\n");
    recoverInHandMessages(spool, log);
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{".in-hand.PLANTED"});
    EXPECT_EQ(readFileText(folder("sent/PLANTED")), "\n+36301234567\nwhole\n1\n");
    EXPECT_NE(logEntries().find(entry("Not the daemon's in-hand file, left alone: " + inHand)),
              std::string::npos)
        << logEntries();
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 0);
}

// Under a file size limit of 1 no filed copy can be written. A refused message is therefore sent
// once and kept in the outbox, and the next two passes do not send it again. Only after the
// re-queue does it go out a second time. The lambda's result is what runWithFileSizeLimit returns.
TEST_F(OutgoingTest, RefusedMessageThatCannotBeFiledWaitsForTheNextRequeue) {
    const std::string path = folder("outbox/NOROOM");
    writeFileText(path, "\n+36301234567\nno room\n");
    phone.sendAnswers = {-1, -1, -1};
    EXPECT_TRUE(runWithFileSizeLimit(1, [&] {
        for (int pass = 0; pass < 3; ++pass) sendOutbox(context);
        bool heldOnce = phone.count("send") == 1 && pathExists(path);
        std::time_t lastRequeue = 0;
        requeueWaiting(context, lastRequeue, 1000);
        sendOutbox(context);
        return heldOnce && phone.count("send") == 2;
    }));
    // The file was never rewritten, so no tries line was added and no try used.
    EXPECT_EQ(readFileText(path), "\n+36301234567\nno room\n") << "unchanged, no try used";
}

TEST_F(OutgoingTest, BadRecipientGoesToDeletedUnchangedWithItsReason) {
    const std::string files[] = {"\n+49 O17O 1234567\nletter O\n", "\n\nno recipient\n0\n\n3\n",
                                 "\nabc\nletters\n"};
    const char* names[] = {"LETTERO", "EMPTY", "ABC"};
    for (int i = 0; i < 3; ++i) writeFileText(folder(std::string("outbox/") + names[i]), files[i]);
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readFileText(folder(std::string("deleted/") + names[i])), files[i]) << names[i];
        EXPECT_NE(logEntries().find("Outgoing message not sent: the recipient is not a phone "
                                    "number (give an optional + followed by digits) (" +
                                    folder(std::string("outbox/") + names[i]) + ")"),
                  std::string::npos)
            << names[i] << logEntries();
    }
}

// A sparse file of 16 << 30 = 17179869184 bytes is too large to be read as a message. It and the
// FIFO are each logged once over three passes, and neither keeps NORMAL from going out.
TEST_F(OutgoingTest, OversizedAndUnreadableEntriesAreLeftAloneAndLoggedOnce) {
    const std::string large = folder("outbox/LARGE");
    writeFileText(large, "\n+36301234567\nlarge\n");
    ASSERT_EQ(truncate(large.c_str(), off_t{16} << 30), 0);  // sparse: no space needed
    ASSERT_EQ(mkfifo(folder("outbox/FIFO").c_str(), 0600), 0);
    writeFileText(folder("outbox/NORMAL"), "\n+36301234567\nnormal\n");
    for (int pass = 0; pass < 3; ++pass) sendOutbox(context);
    EXPECT_EQ(phone.commands,
              std::vector<std::string>{"send +36301234567 normal [+36309888000 1]"});
    EXPECT_TRUE(pathExists(large));
    std::string log = logEntries();
    for (const std::string& note :
         {"Outgoing message too large to be a message file, left alone (" + large + ")",
          "Outbox entry left alone: not a regular file (" + folder("outbox/FIFO") + ")"}) {
        ASSERT_NE(log.find(note), std::string::npos) << log;
        EXPECT_EQ(log.find(note, log.find(note) + 1), std::string::npos) << "logged once";
    }
}

// 160 characters are sent as they are, without the cut note, even though the line ends in \r\n.
// 161 characters go out cut to the first 160, and that cut is logged.
TEST_F(OutgoingTest, ATextCutToOneMessageIsLogged) {
    const std::string exact = std::string(160, 'x');
    const std::string longer = std::string(161, 'y');
    writeFileText(folder("outbox/EXACT"), "\n+36301234567\n" + exact + "\r\n");
    writeFileText(folder("outbox/LONGER"), "\n+36301234567\n" + longer + "\n");
    sendOutbox(context);
    EXPECT_EQ(phone.count("send +36301234567 " + std::string(160, 'y')), 1);
    std::string log = logEntries();
    const std::string note = "Outgoing message text longer than 160 characters: it goes out cut (";
    EXPECT_NE(log.find(note + folder("outbox/LONGER") + ")"), std::string::npos) << log;
    EXPECT_EQ(log.find(note + folder("outbox/EXACT") + ")"), std::string::npos) << log;
}

// The phone's pause must come after filing. onSend records 0 pauses at the send, and onRelease,
// which runs once the message is filed, still sees none. Exactly one pause follows.
TEST_F(OutgoingTest, PauseAfterASendComesOnlyOnceItIsFiled) {
    writeFileText(folder("outbox/FIRST"), "\n+36301234567\nfirst\n");
    int pausesAtSend = -1;
    phone.onSend = [&] { pausesAtSend = phone.pausesAfterSend; };
    phone.onRelease = [&] { EXPECT_EQ(phone.pausesAfterSend, 0) << "filed before the pause"; };
    sendOutbox(context);
    EXPECT_EQ(pausesAtSend, 0);
    EXPECT_EQ(phone.pausesAfterSend, 1);
    EXPECT_TRUE(pathExists(folder("sent/FIRST")));
}

// At a restart, a half-written .new copy is removed from sent, and the in-hand file goes back
// under its name CRASHED. The next pass sends it again, once.
TEST_F(OutgoingTest, ARestartSendsAgainWhatWasInHand) {
    writeFileText(folder("outbox/.in-hand.CRASHED"), "\n+36301234567\nin hand\n");
    writeFileText(folder("sent/.new.CRASHED"), "\n+36301234567\nin h");  // cut by the crash
    recoverInHandMessages(spool, log);
    EXPECT_EQ(listDirectory(folder("sent")), std::vector<std::string>{});
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"CRASHED"});
    EXPECT_NE(logEntries().find("Outgoing message was in hand when the daemon stopped; it goes "
                                "out again (" +
                                folder("outbox/CRASHED") + ")"),
              std::string::npos);
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 1);
}

// With no byte writable, neither the acceptance record nor a new filed copy can be written. Yet
// over two passes the message is sent only once, and it ends up in sent exactly as it was first
// written, with the outbox empty.
TEST_F(OutgoingTest, AcceptedMessageIsNeverSentAgainWhenTheDiskIsFull) {
    const std::string original = "\n+36301234567\nsend me once\n";
    writeFileText(folder("outbox/FULL"), original);
    EXPECT_TRUE(runWithFileSizeLimit(1, [&] {
        sendOutbox(context);
        sendOutbox(context);
        return phone.count("send") == 1;
    }));
    EXPECT_EQ(readFileText(folder("sent/FULL")), original);
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
}

// The phone accepts a message that cannot be filed then (every name in
// sent taken, or sent no longer a folder, after the check before the send):
// its acceptance is in the in-hand file, so neither the next passes nor a
// restart send it again; it stays in hand until it can be filed, by the
// next re-queue or a restart.
TEST_F(OutgoingTest, AnAcceptedMessageThatCannotBeFiledStaysInHandAndIsNeverSentAgain) {
    // Each case blocks filing from inside onSend, that is, after the check before the send had
    // passed. The next pass, and a restart while it is still blocked, keep the message in hand
    // unsent. Once unblocked, a re-queue or a restart files it without its acceptance line.
    const std::string sent = folder("sent");
    const std::string aside = dir.at("sent-aside");
    using Step = std::function<void(const std::string& name)>;
    // Writes NAME and NAME-2 to NAME-100, every variant the sent folder can offer.
    const Step takeEveryName = [&](const std::string& name) {
        for (int variant = 1; variant <= 100; ++variant)
            writeFileText(sent + "/" + name + (variant > 1 ? "-" + std::to_string(variant) : ""),
                          "earlier\n");
    };
    const Step freeOneName = [&](const std::string& name) {
        ASSERT_EQ(unlink((sent + "/" + name + "-7").c_str()), 0);
    };
    const Step replaceSentByAFile = [&](const std::string&) {
        ASSERT_EQ(rename(sent.c_str(), aside.c_str()), 0);
        writeFileText(sent, "not a folder\n");
    };
    const Step restoreSent = [&](const std::string&) {
        ASSERT_EQ(unlink(sent.c_str()), 0);
        ASSERT_EQ(rename(aside.c_str(), sent.c_str()), 0);
    };
    const struct {
        const char* name;
        Step block;
        Step unblock;
        bool byRestart;
    } cases[] = {
        {"TAKENREQ", takeEveryName, freeOneName, false},
        {"TAKENRST", takeEveryName, freeOneName, true},
        {"GONEREQ", replaceSentByAFile, restoreSent, false},
        {"GONERST", replaceSentByAFile, restoreSent, true},
    };
    // lastRequeue is shared by the cases and moved on by 1000 each time, so every re-queue is
    // later than the one before.
    std::time_t lastRequeue = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const std::string inHand = folder("outbox/.in-hand." + name);
        writeFileText(folder("outbox/" + name), "\n+36301234567\nsend me once\n");
        // Clearing the command record makes each case's send count its own.
        phone.commands.clear();
        phone.sendAnswers = {57};
        phone.onSend = [&] { c.block(name); };
        sendOutbox(context);
        phone.onSend = nullptr;
        EXPECT_EQ(phone.count("send"), 1);
        // The acceptance record is the filed form, with reference 57 and tries 6, plus a line
        // naming the part and its reference.
        EXPECT_EQ(readFileText(inHand), "\n+36301234567\nsend me once\n57\n\n6\n-1\n0\n0\n"
                                        "accepted: part 1 of 1, message reference 57\n");
        sendOutbox(context);
        // A restart while it still cannot be filed keeps it in hand.
        recoverInHandMessages(spool, log);
        EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{".in-hand." + name});
        EXPECT_NE(logEntries().find("Outgoing message accepted by the phone cannot be filed: it "
                                    "stays in hand as " + inHand + " and is not sent again"),
                  std::string::npos);
        sendOutbox(context);
        EXPECT_EQ(phone.count("send"), 1);

        c.unblock(name);
        if (c.byRestart) {
            recoverInHandMessages(spool, log);
        } else {
            lastRequeue += 1000;
            requeueWaiting(context, lastRequeue, lastRequeue);
        }
        // The TAKEN cases free only NAME-7, so that is the one name they can be filed under. The
        // GONE cases file under the plain name.
        const bool taken = name.compare(0, 5, "TAKEN") == 0;
        const std::string filed = folder("sent/" + name + (taken ? "-7" : ""));
        EXPECT_EQ(readFileText(filed), "\n+36301234567\nsend me once\n57\n\n6\n-1\n0\n0\n");
        EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
        EXPECT_NE(logEntries().find("Outgoing message accepted by the phone is filed as " + filed +
                                    ", not sent again"),
                  std::string::npos);
        sendOutbox(context);
        EXPECT_EQ(phone.count("send"), 1);
    }
}

// With every name it could take in sent already taken, a message is not
// sent at all: it stays in the outbox, named once in the log, until the
// re-queue after a name came free.
TEST_F(OutgoingTest, NoFreeNameInSentHoldsTheMessageUnsentUntilTheRequeue) {
    // With HELD to HELD-100 all taken, the message is held unsent in the outbox and the notice is
    // logged once. Even after HELD-42 comes free, it waits for the re-queue. Then it is accepted
    // with 9 and filed as HELD-42, the only free name.
    for (int variant = 1; variant <= 100; ++variant)
        writeFileText(folder("sent/HELD" + (variant > 1 ? "-" + std::to_string(variant) : "")),
                      "earlier\n");
    writeFileText(folder("outbox/HELD"), "\n+36301234567\nheld back\n");
    const std::string notice =
        entry("Outgoing message not sent: no free name for it in the sent folder (HELD to "
              "HELD-100 are taken); held until the next requeue (" +
              folder("outbox/HELD") + ")");
    sendOutbox(context);
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 0);
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"HELD"});
    const std::string logged = logEntries();
    ASSERT_NE(logged.find(notice), std::string::npos) << logged;
    EXPECT_EQ(logged.find(notice, logged.find(notice) + 1), std::string::npos) << logged;
    // Held: a name coming free does not send it before the re-queue.
    ASSERT_EQ(unlink(folder("sent/HELD-42").c_str()), 0);
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 0);
    std::time_t lastRequeue = 0;
    requeueWaiting(context, lastRequeue, 1000);
    phone.sendAnswers = {9};
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 1);
    EXPECT_EQ(readFileText(folder("sent/HELD-42")),
              "\n+36301234567\nheld back\n9\n\n6\n-1\n0\n0\n");
}

// A stop after the phone accepted a message and before it was filed: the
// restart files it, without its acceptance line, and sends nothing.
TEST_F(OutgoingTest, ARestartFilesWhatThePhoneAcceptedInsteadOfSendingItAgain) {
    // The in-hand file carries an acceptance line, so at the restart it is filed as sent/TOOK
    // without that line and the cut .new copy is removed. Nothing is sent.
    writeFileText(folder("outbox/.in-hand.TOOK"), "\n+36301234567\ntaken\n57\n\n6\n-1\n0\n0\n"
                                                  "accepted: part 1 of 1, message reference 57\n");
    writeFileText(folder("sent/.new.TOOK"), "\n+36301234567\nta");  // cut by the stop
    recoverInHandMessages(spool, log);
    EXPECT_EQ(readFileText(folder("sent/TOOK")), "\n+36301234567\ntaken\n57\n\n6\n-1\n0\n0\n");
    EXPECT_EQ(listDirectory(folder("sent")), std::vector<std::string>{"TOOK"});
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{});
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 0);
}

// The modification times set the order, not the names: 1000, 1000, 3000, 4000, then 5000. In the
// tie at 1000, ALSOOLD goes before OLDEST, as the expected commands show. The fifth, NEWEST, waits
// for the next pass.
TEST_F(OutgoingTest, SendsOldestFirstAndAtMostAFewPerPass) {
    // Modification times out of name order: the oldest goes first.
    const char* names[] = {"NEWEST", "MIDDLE", "OLDEST", "ALSOOLD", "FIFTH"};
    const time_t times[] = {5000, 3000, 1000, 1000, 4000};
    for (int i = 0; i < 5; ++i) {
        std::string path = folder(std::string("outbox/") + names[i]);
        // Each recipient ends in the file's index, so the commands show which file went: ALSOOLD,
        // at index 3, goes to a number ending in 63.
        writeFileText(path,
                      std::string("\n+3630123456") + std::to_string(i) + "\n" + names[i] + "\n");
        // The access and modification times are both set to the case's stamp.
        struct timespec stamps[2] = {{times[i], 0}, {times[i], 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), stamps, 0), 0);
    }
    sendOutbox(context);
    // The four expected commands hold only while the per-pass limit is 4.
    ASSERT_EQ(kMaxSendsPerPass, 4);
    EXPECT_EQ(phone.commands, (std::vector<std::string>{
                                  "send +36301234563 ALSOOLD [+36309888000 1]",
                                  "send +36301234562 OLDEST [+36309888000 1]",
                                  "send +36301234561 MIDDLE [+36309888000 1]",
                                  "send +36301234564 FIFTH [+36309888000 1]",
                              }));
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"NEWEST"});
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 5);
}

// The hold is already taken when the phone sends, and it is released only after the file is in
// sent and gone from the outbox. There is exactly one hold and one release.
TEST_F(OutgoingTest, PhoneIsHeldFromTheSendUntilTheMessageIsFiled) {
    writeFileText(folder("outbox/HELD"), "\n+36301234567\nheld\n");
    std::vector<std::string> seenAtRelease;
    phone.onRelease = [&] {
        seenAtRelease = listDirectory(folder("sent"));
        seenAtRelease.push_back(pathExists(folder("outbox/HELD")) ? "still in outbox" : "gone");
    };
    phone.onSend = [&] { EXPECT_EQ(phone.holdEvents, std::vector<std::string>{"hold"}); };
    sendOutbox(context);
    EXPECT_EQ(phone.holdEvents, (std::vector<std::string>{"hold", "release"}));
    EXPECT_EQ(seenAtRelease, (std::vector<std::string>{"HELD", "gone"}));
}

// The stop comes after the first phone command, so the second entry is never taken and stays in
// the outbox.
TEST_F(OutgoingTest, NoEntryIsTakenOnceAStopIsRequested) {
    writeFileText(folder("outbox/FIRST"), "\n+36301111111\nfirst\n");
    writeFileText(folder("outbox/SECOND"), "\n+36302222222\nsecond\n");
    stopAfterCommands(1);
    sendOutbox(context);
    EXPECT_EQ(phone.count("send"), 1);
    EXPECT_EQ(listDirectory(folder("outbox")).size(), 1u);
}

// A re-queue moves a regular waiting file back to the outbox unchanged. A symlink is left in
// waiting without being followed. lastRequeue is set to the time given, and the phone is never
// used.
TEST_F(OutgoingTest, RequeueReturnsWaitingFilesToTheOutbox) {
    const std::string waiting = "\n+36301234567\nback again\n0\n\n5\n-1\n0\n0\n";
    writeFileText(folder("waiting/WREAL"), waiting);
    std::string secret = dir.at("secret");
    writeFileText(secret, "\n+36309999999\nsecret text\n");
    ASSERT_EQ(symlink(secret.c_str(), folder("waiting/WLINK").c_str()), 0);

    std::time_t lastRequeue = 0;
    requeueWaiting(context, lastRequeue, 123456);
    EXPECT_EQ(lastRequeue, 123456);
    EXPECT_EQ(readFileText(folder("outbox/WREAL")), waiting);
    EXPECT_EQ(listDirectory(folder("waiting")), std::vector<std::string>{"WLINK"});
    EXPECT_EQ(listDirectory(folder("outbox")), std::vector<std::string>{"WREAL"});
    EXPECT_EQ(readFileText(secret), "\n+36309999999\nsecret text\n");
    EXPECT_TRUE(phone.commands.empty());
}

// The re-queue never replaces an outbox file already under the name, and it does not move a file
// whose outbox name has a lock. The taken-name note is logged once over two re-queues, and
// LOCKED.lock itself is left in place.
TEST_F(OutgoingTest, RequeueNeverReplacesANewerOutboxFileNorTouchesAWritersLock) {
    const std::string waiting = "\n+36301234567\nwaiting\n0\n\n3\n-1\n0\n0\n";
    writeFileText(folder("waiting/TAKEN"), waiting);
    writeFileText(folder("outbox/TAKEN"), "\n+36307654321\nnewer\n");
    writeFileText(folder("waiting/LOCKED"), waiting);
    writeFileText(folder("outbox/LOCKED.lock"), "");
    std::time_t lastRequeue = 0;
    requeueWaiting(context, lastRequeue, 1000);
    requeueWaiting(context, lastRequeue, 2000);
    EXPECT_EQ(readFileText(folder("outbox/TAKEN")), "\n+36307654321\nnewer\n");
    EXPECT_EQ(readFileText(folder("waiting/TAKEN")), waiting);
    EXPECT_EQ(readFileText(folder("waiting/LOCKED")), waiting);
    EXPECT_EQ(listDirectory(folder("outbox")), (std::vector<std::string>{"LOCKED.lock", "TAKEN"}));
    const std::string note =
        entry("Waiting message waits: its outbox name is taken (" + folder("waiting/TAKEN") + ")");
    std::string log = logEntries();
    ASSERT_NE(log.find(note), std::string::npos) << log;
    EXPECT_EQ(log.find(note, log.find(note) + 1), std::string::npos) << "logged once";
}

// A re-queue is due when the pass ended at least 900 s after the last one. 1899 - 1000 = 899 is
// not due, while 1900 - 1000 = 900 is. An end before the last re-queue, 1000 against 2000, is
// never due.
TEST(RequeueTimerTest, IsDueOnceTheIntervalHasPassed) {
    struct Case {
        std::time_t lastRequeue;
        std::time_t lastPassEnd;
        bool due;
    };
    const Case cases[] = {{1000, 1000, false},
                          {1000, 1899, false},
                          {1000, 1900, true},
                          {1000, 5000, true},
                          {2000, 1000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(isRequeueDue(c.lastRequeue, c.lastPassEnd, 900), c.due)
            << c.lastRequeue << " " << c.lastPassEnd;
}

}  // namespace
