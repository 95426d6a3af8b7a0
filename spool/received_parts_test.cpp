// The parts store on a temporary spool: which message a part belongs to
// (copies, reused references, late parts), the time-outs on a clock the
// test moves, and joined messages filed past whatever stands in the inbox.
// The PDUs are opaque to the store: it only tells equal from different.
#include "spool/received_parts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/testing/recording_log.h"
#include "util/testing/temp_dir.h"

namespace {

// A sender of "+" and digits, so its KEY takes the "n" form; the part files named below ("n" +
// this + "-42-2.1") are built from it.
constexpr const char* kSender = "+4915200000001";
// The reference is also named in the log's "begins another message with reference 42" line.
constexpr int kReference = 42;

// One part as it comes off the SIM.
struct Arrival {
    // Part number within the message; the count comes from arrive's own argument, 2 unless a case
    // gives another.
    int number;
    // Compared only for equality by the store; two parts with the same number but a different PDU
    // are different parts.
    const char* pdu;
    const char* sent;  // service-centre time stamp
    const char* text;
    // When set, arrive runs fileReady right after keep, before the clock moves.
    bool fileAfter = false;  // the end of a pass follows
    // Added to the steady clock after keep and any fileReady, so it ages what was kept before the
    // next arrival is handled.
    int secondsAfter = 0;    // the clock moves on after it
};

// The text line (the third) of a message file.
std::string textLine(const std::string& fileText) {
    // Skips the first two lines: for "s\nr\none two\n9\n" start points just past the second
    // newline and the result is "one two".
    size_t start = fileText.find('\n', fileText.find('\n') + 1) + 1;
    return fileText.substr(start, fileText.find('\n', start) - start);
}

// Each test gets its own temporary spool, a steady clock and a wall clock it moves by hand, and a
// name drawer that hands out the names a test lists, so inbox names are predictable.
class ReceivedPartsTest : public ::testing::Test {
  protected:
    ReceivedPartsTest() {
        // The empty entry creates the spool folder itself first; mkdir makes one level at a time,
        // so the order matters.
        for (const char* folder : {"", "/folders", "/folders/inbox", "/folders/parts"}) {
            mkdir((spoolDir + folder).c_str(), 0755);
        }
    }

    // The clock lambdas read the fixture's fields at each call, so moving steadyMs or wallNow
    // later moves the store's clocks; replacing the store stands for a restart, after which
    // entries already in the parts folder are dated from their file times.
    std::unique_ptr<ReceivedParts> makeStore(int timeoutS = 600) {
        return std::unique_ptr<ReceivedParts>(
            new ReceivedParts(spool, log, timeoutS,
                              PartClock{[this] { return steadyMs; }, [this] { return wallNow; }}));
    }

    // Builds one part of `count` from the fixed sender and reference and keeps it through the same
    // hook the tests inspect.
    ReceivedParts::Kept arrive(const Arrival& arrival, int count = 2) {
        UnicodeMessage part;
        std::snprintf(part.fields.sender, sizeof part.fields.sender, "%s", kSender);
        std::snprintf(part.fields.recipient, sizeof part.fields.recipient, "+36201112222");
        std::snprintf(part.fields.timeStamp, sizeof part.fields.timeStamp, "%s", arrival.sent);
        part.fields.userDataHeader = 1;
        part.text = arrival.text;
        // Part `arrival.number` of `count` under kReference.
        ConcatInfo concat{true, false, kReference, count, arrival.number};
        ReceivedParts::Kept kept = store->keep(part, concat, arrival.pdu, recordFiled());
        if (arrival.fileAfter) store->fileReady(recordFiled());
        steadyMs += arrival.secondsAfter * 1000LL;
        return kept;
    }

    // Records the inbox file's bare name and the sender, so tests can compare against the names
    // they made the spool draw.
    ReceivedParts::FiledHook recordFiled() {
        return [this](const std::string& path, const std::string& sender) {
            filed.push_back(path.substr(path.rfind('/') + 1) + " " + sender);
        };
    }

    // With no name this is the folder itself, which the tests list and clear.
    std::string inbox(const std::string& name = "") const {
        return spoolDir + "/folders/inbox/" + name;
    }
    std::string parts(const std::string& name = "") const {
        return spoolDir + "/folders/parts/" + name;
    }

    // The text lines of the inbox files, sorted.
    std::vector<std::string> inboxTexts() const {
        std::vector<std::string> texts;
        // Sorted so the expected lists do not depend on the order in which messages were filed or
        // listed.
        for (const std::string& name : listDirectory(inbox()))
            texts.push_back(textLine(readFileText(inbox(name))));
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    TempDir dir;
    std::string spoolDir = dir.at("spool");
    std::vector<std::string> namesToDraw;
    size_t namesDrawn = 0;
    // Draws names from namesToDraw in order and "ZZZZZZZZZZ" for every draw after them; a name
    // already taken in the inbox makes the store draw again, so whether a test sees the first or
    // the second listed name shows which names were passed over.
    Spool spool{spoolDir.c_str(), [this](char* name) {
                    std::string next =
                        namesDrawn < namesToDraw.size() ? namesToDraw[namesDrawn++] : "ZZZZZZZZZZ";
                    std::snprintf(name, kSpoolNameSize, "%s", next.c_str());
                    return true;
                }};
    RecordingLog log;
    // Moved only by the tests, in milliseconds.
    long long steadyMs = 1000000;
    // Starts at the real time so it agrees with the file times the filesystem gives the parts the
    // store writes.
    std::time_t wallNow = std::time(nullptr);
    // Declared after spool, log and the clock fields: members are initialised in declaration
    // order, and makeStore needs them ready.
    std::unique_ptr<ReceivedParts> store = makeStore();
    std::vector<std::string> filed;
};

using Kept = ReceivedParts::Kept;

// Each case runs its arrivals on a fresh store and compares what keep returned and the inbox text
// lines afterwards.
TEST_F(ReceivedPartsTest, OnlyTheSamePduIsACopyAndEveryOtherPartIsFiled) {
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<Kept> kept;
        std::vector<std::string> inbox;  // text lines, sorted
    };
    // In the second case the lowercase "0a02" is still taken as the same PDU as "0A02", so the
    // comparison does not depend on the case of the hex digits. In the "gathered at once" case
    // part 2 sent at 10:00:02 joins the 10:00:00 message, two seconds away, not the 12:00 one.
    const Case cases[] = {
        {"the same part twice while its message is gathered",
         {{1, "0A01", "2026-12-15 10:00:00", "one "},
          {1, "0A01", "2026-12-15 10:00:00", "one "},
          {2, "0A02", "2026-12-15 10:00:00", "two", true}},
         {Kept::kKept, Kept::kDuplicate, Kept::kKept},
         {"one two"}},
        {"the same part again after its message was filed",
         {{1, "0A01", "2026-12-15 10:00:00", "one "},
          {2, "0A02", "2026-12-15 10:00:00", "two", true},
          {2, "0a02", "2026-12-15 10:00:00", "two", true}},
         {Kept::kKept, Kept::kKept, Kept::kDuplicate},
         {"one two"}},
        {"a second message under the same reference after the first was filed",
         {{1, "0A01", "2026-12-15 10:00:00", "one "},
          {2, "0A02", "2026-12-15 10:00:00", "two", true},
          {1, "0B01", "2026-12-15 11:00:00", "uno "},
          {2, "0B02", "2026-12-15 11:00:00", "dos", true}},
         {Kept::kKept, Kept::kKept, Kept::kKept, Kept::kKept},
         {"one two", "uno dos"}},
        {"the same text sent again later is another PDU, not a copy",
         {{1, "0A01", "2026-12-15 10:00:00", "one "},
          {2, "0A02", "2026-12-15 10:00:00", "two", true},
          {1, "0C01", "2026-12-15 10:05:00", "one "},
          {2, "0C02", "2026-12-15 10:05:00", "two", true}},
         {Kept::kKept, Kept::kKept, Kept::kKept, Kept::kKept},
         {"one two", "one two"}},
        {"two messages gathered at once: each part joins the one sent nearest in time",
         {{1, "0A01", "2026-12-15 10:00:00", "one "},
          {1, "0B01", "2026-12-15 12:00:00", "uno "},
          {2, "0B02", "2026-12-15 12:00:01", "dos"},
          {2, "0A02", "2026-12-15 10:00:02", "two", true}},
         {Kept::kKept, Kept::kKept, Kept::kKept, Kept::kKept},
         {"one two", "uno dos"}},
        {"a late part is filed on its own, and a copy of it is dropped",
         {{1, "0A01", "2026-12-15 10:00:00", "one ", false, 600},
          {1, "0A01", "2026-12-15 10:00:00", "one ", true},
          {2, "0A02", "2026-12-15 10:00:00", "two"},
          {2, "0A02", "2026-12-15 10:00:00", "two"}},
         {Kept::kKept, Kept::kDuplicate, Kept::kFiledAlone, Kept::kDuplicate},
         {"[late part 2 of 2 of message FIRSTNAMEA]two", "one [part 2 of 2 missing]"}},
        {"a part sent long after a message filed without it begins another message",
         {{1, "0A01", "2026-12-15 10:00:00", "one ", false, 600},
          {1, "0A01", "2026-12-15 10:00:00", "one ", true},
          {2, "0E02", "2026-12-15 11:00:00", "deux", false, 600},
          {2, "0E02", "2026-12-15 11:00:00", "deux", true}},
         {Kept::kKept, Kept::kDuplicate, Kept::kKept, Kept::kDuplicate},
         {"[part 1 of 2 missing]deux", "one [part 2 of 2 missing]"}},
        {"a part its message was filed with, in another PDU, begins another message",
         {{1, "0A01", "2026-12-15 10:00:00", "one ", false, 600},
          {1, "0A01", "2026-12-15 10:00:00", "one ", true},
          {1, "0D01", "2026-12-15 10:20:00", "eins ", false, 600},
          {2, "0D02", "2026-12-15 10:20:00", "zwei", true}},
         {Kept::kKept, Kept::kDuplicate, Kept::kKept, Kept::kKept},
         {"eins zwei", "one [part 2 of 2 missing]"}},
    };
    // Clearing both folders and making a new store keeps the cases from seeing one another's
    // records; names are drawn afresh.
    for (const Case& c : cases) {
        for (const std::string& name : listDirectory(inbox())) std::remove(inbox(name).c_str());
        for (const std::string& name : listDirectory(parts())) std::remove(parts(name).c_str());
        store = makeStore();
        namesToDraw = {"FIRSTNAMEA", "SECONDNAME"};
        namesDrawn = 0;
        std::vector<Kept> kept;
        for (const Arrival& arrival : c.arrivals) kept.push_back(arrive(arrival));
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(inboxTexts(), c.inbox) << c.name;
    }
}

// Trace: part 1 is kept, its copy dropped, a different part 1 starts a second instance, and 600 s
// pass. The pass files both incomplete messages as GATHEREDAA and GATHEREDBB. Then part 2, sent at
// the first message's time, is late for GATHEREDAA and is filed alone as LATEPARTCC.
TEST_F(ReceivedPartsTest, TheLogTellsOfACopyAReusedReferenceAndALatePart) {
    arrive({1, "0A01", "2026-12-15 10:00:00", "one "});
    arrive({1, "0A01", "2026-12-15 10:00:00", "one "});
    arrive({1, "0B01", "2026-12-15 10:00:09", "uno ", false, 600});
    namesToDraw = {"GATHEREDAA", "GATHEREDBB", "LATEPARTCC"};
    store->fileReady(recordFiled());
    arrive({2, "0A02", "2026-12-15 10:00:00", "two"});
    // Each line below is looked up as a substring, so other log output around it does not matter.
    const std::string events = log.eventText();
    for (const std::string& line :
         {std::string("Incoming part 1 of 2 from +4915200000001 came again: dropped\n"),
          std::string("Incoming part 1 of 2 from +4915200000001 begins another message with "
                      "reference 42: a different part 1 of 2 came before\n"),
          std::string("Incoming part 2 of 2 from +4915200000001 came after its message was filed "
                      "without it (GATHEREDAA): it is filed as a message of its own\n"),
          std::string("Incoming message (\n") + inbox("LATEPARTCC") + "\n"}) {
        // On failure both the missing line and the whole log are printed.
        EXPECT_NE(events.find(line), std::string::npos) << line << events;
    }
    // The hook runs once for each inbox file written, the late part included, in the order they
    // were filed.
    EXPECT_EQ(filed,
              (std::vector<std::string>{"GATHEREDAA +4915200000001", "GATHEREDBB +4915200000001",
                                        "LATEPARTCC +4915200000001"}));
}

// With the default 600 s timeout the part must be filed at exactly 600 steady seconds, whatever
// the wall clock reads.
TEST_F(ReceivedPartsTest, APartWaitsItsTimeoutOnTheSteadyClockWhateverTheWallClockDoes) {
    arrive({1, "0A01", "2026-12-15 10:00:00", "one "});
    // A day's jump either way would file the part at once or hold it for a day if ages came from
    // the wall clock.
    wallNow += 86400;  // the wall clock jumps a day ahead
    store->fileReady();
    EXPECT_TRUE(listDirectory(inbox()).empty());
    wallNow -= 2 * 86400;  // and back, a day behind
    // At 599 s the part is still under its timeout.
    steadyMs += 599 * 1000;
    store->fileReady();
    EXPECT_TRUE(listDirectory(inbox()).empty());
    steadyMs += 1000;
    store->fileReady();
    EXPECT_EQ(inboxTexts(), std::vector<std::string>{"one [part 2 of 2 missing]"});
}

// A part written before start-up is dated from its file time, its age held between 0 and the 600 s
// timeout: 100 s ago gives age 100, filed 500 s later; an hour ago is capped at 600, filed at the
// first pass; a time in the future counts as 0 and just now as 0, both filed after a full 600 s.
TEST_F(ReceivedPartsTest, PartsFoundAtStartUpAreDatedByTheirFileTimeWithinTheTimeout) {
    struct Case {
        const char* name;
        // Subtracted from wallNow to give the file time set below.
        long long writtenSecondsAgo;  // by the wall clock; negative: in the future
        int filedAfterS;              // steady seconds from the start-up
    };
    const Case cases[] = {
        {"taken 100 s before the start", 100, 500},
        {"taken an hour before the start", 3600, 0},
        {"dated a day ahead (the clock went back since)", -86400, 600},
        {"taken just now", 0, 600},
    };
    for (const Case& c : cases) {
        for (const std::string& name : listDirectory(inbox())) std::remove(inbox(name).c_str());
        for (const std::string& name : listDirectory(parts())) std::remove(parts(name).c_str());
        // A part file as the store writes it: nine message-file lines, then the "pdu HEX" line.
        writeFileText(parts("n+4915200000001-42-2.1"),
                      "+4915200000001\n+36201112222\none \n0\n2026-12-15 10:00:00\n6\n1\n0\n1\n"
                      "pdu 0A01\n");
        const struct timespec times[] = {{wallNow - c.writtenSecondsAgo, 0},
                                         {wallNow - c.writtenSecondsAgo, 0}};
        // Both access and modification times are set; the store dates the entry from its file
        // time.
        ASSERT_EQ(utimensat(AT_FDCWD, parts("n+4915200000001-42-2.1").c_str(), times, 0), 0);
        store = makeStore();  // a restart
        // The entry is dated here, once; later passes age it on the steady clock only.
        store->fileReady();   // its first pass dates the part
        if (c.filedAfterS == 0) {
            EXPECT_EQ(listDirectory(inbox()).size(), 1u) << c.name;
            continue;
        }
        EXPECT_TRUE(listDirectory(inbox()).empty()) << c.name;
        // After the first pass the wall clock no longer counts, so this jump must not file the
        // part early.
        wallNow += 2 * 86400;  // a wall clock jump after the start changes nothing
        // One second short of the expected time.
        steadyMs += (c.filedAfterS - 1) * 1000LL;
        store->fileReady();
        EXPECT_TRUE(listDirectory(inbox()).empty()) << c.name;
        steadyMs += 1000;
        store->fileReady();
        EXPECT_EQ(listDirectory(inbox()).size(), 1u) << c.name;
        // Restored so the next case's file time, computed from wallNow, is measured against the
        // same clock the next store reads.
        wallNow -= 2 * 86400;
    }
}

// Whatever already stands at an inbox name or its lock must be neither overwritten nor taken as
// the message's own output. Something at the drawn name or its lock makes the store fail to create
// it and draw SECONDNAME; something at KEY-T does not stop the message from taking FIRSTNAMEA.
TEST_F(ReceivedPartsTest, AJoinedMessageIsFiledPastWhateverStandsAtANameItMightTake) {
    struct Case {
        const char* name;
        // Made at the inbox path given before the message is joined.
        std::function<void(const std::string& path)> squat;
        const char* at;   // appended to the name drawn first, or to KEY-T
        // T is part 1's file time in seconds, read back with stat below.
        bool legacyName;  // at the name the message once took: KEY-T, T its first part's time
    };
    // Each maker asserts inside its lambda, so a failure ends only the lambda and the case's
    // expectations still run.
    const auto regular = [](const std::string& path) { writeFileText(path, "forged\n"); };
    const auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); };
    const auto folder = [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); };
    const auto link = [this](const std::string& path) {
        ASSERT_EQ(symlink(dir.at("elsewhere").c_str(), path.c_str()), 0);
    };
    const Case cases[] = {
        {"a regular file at the name drawn", regular, "", false},
        {"a FIFO at the name drawn", fifo, "", false},
        {"a FIFO at the lock of the name drawn", fifo, ".lock", false},
        {"a link at the lock of the name drawn", link, ".lock", false},
        {"a folder at the name drawn", folder, "", false},
        {"a regular file at the name the message once took", regular, "", true},
        {"a FIFO at the name the message once took", fifo, "", true},
        {"a FIFO at the lock of the name the message once took", fifo, ".lock", true},
    };
    for (const Case& c : cases) {
        for (const std::string& name : listDirectory(inbox())) {
            std::remove(inbox(name).c_str());
            // A folder left by the "folder" case is removed here as well.
            rmdir(inbox(name).c_str());
        }
        for (const std::string& name : listDirectory(parts())) std::remove(parts(name).c_str());
        filed.clear();
        store = makeStore();
        arrive({1, "0A01", "2026-12-15 10:00:00", "one "});
        struct stat status;
        // Its modification time gives T for the KEY-T name.
        ASSERT_EQ(stat(parts("n+4915200000001-42-2.1").c_str(), &status), 0);
        const std::string squatted =
            (c.legacyName ? "n+4915200000001-42-2-" + std::to_string(status.st_mtime)
                          : std::string("FIRSTNAMEA")) +
            c.at;
        // Made after part 1 is kept and before part 2 completes the message, so the squatter
        // stands when the message is filed.
        c.squat(inbox(squatted));
        namesToDraw = {"FIRSTNAMEA", "SECONDNAME"};
        namesDrawn = 0;
        // Part 2 completes the message and fileReady files it at once.
        arrive({2, "0A02", "2026-12-15 10:00:00", "two", true});

        const std::string filedAs = c.legacyName ? "FIRSTNAMEA" : "SECONDNAME";
        EXPECT_EQ(filed, std::vector<std::string>{filedAs + " +4915200000001"}) << c.name;
        EXPECT_EQ(textLine(readFileText(inbox(filedAs))), "one two") << c.name;
        // rfind with position 0 only matches at the start: the .joined record's first line must be
        // the name actually filed under.
        EXPECT_EQ(readFileText(parts("n+4915200000001-42-2.joined")).rfind(filedAs + "\n", 0), 0u)
            << c.name;
        // lstat checks the entry itself, so a link whose target does not exist still counts as
        // standing.
        EXPECT_EQ(lstat(inbox(squatted).c_str(), &status), 0) << c.name << ": left alone";
        std::vector<std::string> expected = {filedAs, squatted};
        std::sort(expected.begin(), expected.end());
        // Only the filed message and the squatter remain: the lock is gone and no other file was
        // left behind.
        EXPECT_EQ(listDirectory(inbox()), expected) << c.name;
    }
}

}  // namespace

namespace {

// A single missing part gets "[part P of N missing]", while two or more in a row, even just two,
// get one "[parts P to Q of N missing]" mark, and the log lists the same runs.
TEST_F(ReceivedPartsTest, ARunOfMissingPartsIsMarkedOnce) {
    struct Case {
        const char* name;
        int count;
        std::vector<Arrival> arrivals;
        std::string text;     // the joined message's text line
        std::string missing;  // the log's list
    };
    const Case cases[] = {
        {"part 1 of 255 alone",
         255,
         {{1, "0A01", "2026-12-15 10:00:00", "one"}},
         "one[parts 2 to 255 of 255 missing]",
         "2 to 255"},
        {"a single part missing keeps its own mark",
         2,
         {{1, "0A01", "2026-12-15 10:00:00", "one "}},
         "one [part 2 of 2 missing]",
         "2"},
        {"a gap of one and a run at the end",
         5,
         {{1, "0A01", "2026-12-15 10:00:00", "a"}, {3, "0A03", "2026-12-15 10:00:00", "c"}},
         "a[part 2 of 5 missing]c[parts 4 to 5 of 5 missing]",
         "2, 4 to 5"},
        {"a run at the start",
         3,
         {{3, "0A03", "2026-12-15 10:00:00", "c"}},
         "[parts 1 to 2 of 3 missing]c",
         "1 to 2"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : listDirectory(inbox())) std::remove(inbox(name).c_str());
        for (const std::string& name : listDirectory(parts())) std::remove(parts(name).c_str());
        store = makeStore();
        log.entries.clear();
        for (const Arrival& arrival : c.arrivals) arrive(arrival, c.count);
        // Exactly the 600 s default timeout, so the pass files each incomplete message.
        steadyMs += 600 * 1000;
        store->fileReady();
        EXPECT_EQ(inboxTexts(), std::vector<std::string>{c.text}) << c.name;
        EXPECT_NE(log.eventText().find("Incomplete message from +4915200000001: missing parts " +
                                       c.missing + "\n"),
                  std::string::npos)
            << c.name << log.eventText();
    }
}

// Each part is part 1 of 3, so nothing completes; any part not kept must have been filed alone,
// and nothing kept reaches the inbox.
TEST_F(ReceivedPartsTest, APartPastALimitIsFiledAloneAndNotKept) {
    struct Incoming {
        const char* sender;
        int reference;
    };
    struct Case {
        const char* name;
        ReceivedParts::Limits limits;
        // Part 1 of 3 from each sender and reference listed.
        std::vector<Incoming> incoming;  // part 1 of 3 each
        std::vector<Kept> kept;
        std::string logged;  // the limit the log names, or ""
    };
    const Case cases[] = {
        {"the defaults keep part 1 of 3 messages",
         {},
         {{"+4915200000001", 1}, {"+4915200000001", 2}, {"+4915200000002", 1}},
         {Kept::kKept, Kept::kKept, Kept::kKept},
         ""},
        {"two parts kept from one sender; another sender's still kept",
         {2, 3000, 4 * 1024 * 1024},
         {{"+4915200000001", 1},
          {"+4915200000001", 2},
          {"+4915200000001", 3},
          {"+4915200000002", 1}},
         {Kept::kKept, Kept::kKept, Kept::kFiledAlone, Kept::kKept},
         "keptPartsPerSender = 2"},
        {"a sender given by name counts on its own",
         {1, 3000, 4 * 1024 * 1024},
         {{"Bank", 1}, {"Bank", 2}, {"+4915200000001", 1}},
         {Kept::kKept, Kept::kFiledAlone, Kept::kKept},
         "keptPartsPerSender = 1"},
        {"two parts kept in all",
         {300, 2, 4 * 1024 * 1024},
         {{"+4915200000001", 1}, {"+4915200000002", 1}, {"+4915200000003", 1}},
         {Kept::kKept, Kept::kKept, Kept::kFiledAlone},
         "keptParts = 2"},
        {"no byte to spare",
         {300, 3000, 1},
         {{"+4915200000001", 1}},
         {Kept::kFiledAlone},
         "keptPartBytes = 1"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : listDirectory(inbox())) std::remove(inbox(name).c_str());
        for (const std::string& name : listDirectory(parts())) std::remove(parts(name).c_str());
        store = makeStore();
        store->setLimits(c.limits);
        log.entries.clear();
        // One name is enough: at most one part per case is filed alone.
        namesToDraw = {"ALONEAAAAA"};
        namesDrawn = 0;
        std::vector<Kept> kept;
        for (const Incoming& in : c.incoming) {
            UnicodeMessage part;
            std::snprintf(part.fields.sender, sizeof part.fields.sender, "%s", in.sender);
            std::snprintf(part.fields.timeStamp, sizeof part.fields.timeStamp,
                          "2026-12-15 10:00:00");
            part.fields.userDataHeader = 1;
            part.text = "first";
            ConcatInfo concat{true, false, in.reference, 3, 1};
            // Equal references give equal PDUs across senders, but copies are only looked for
            // under the same KEY, so those parts are not taken for copies.
            kept.push_back(store->keep(part, concat, "0A0" + std::to_string(in.reference)));
        }
        EXPECT_EQ(kept, c.kept) << c.name;
        const size_t keptCount =
            static_cast<size_t>(std::count(kept.begin(), kept.end(), Kept::kKept));
        // Each kept part is one file in the parts folder and a part filed alone leaves none there,
        // so the folder's count equals the number of kKept results.
        EXPECT_EQ(listDirectory(parts()).size(), keptCount) << c.name;
        if (c.logged.empty()) {
            EXPECT_TRUE(listDirectory(inbox()).empty()) << c.name;
            continue;
        }
        // A part filed for a limit is led by "[part P of N]", without "missing".
        EXPECT_EQ(inboxTexts(), std::vector<std::string>{"[part 1 of 3]first"}) << c.name;
        // The log names the setting as "SETTING = VALUE" with the value in force.
        EXPECT_NE(log.eventText().find(": the parts store is at its limit (" + c.logged +
                                       "); it is filed as a message of its own\n"),
                  std::string::npos)
            << c.name << log.eventText();
    }
}

}  // namespace
