// End-to-end: the real daemon killed with SIGKILL at random moments while
// messages go both ways, and started again, round after round. When it has
// been left to settle, every queued message is filed exactly once, every
// received one is in the inbox exactly once, no lock file is left, and a
// message went to the modem twice only when its send was in flight at a kill.
//
// The short run (4 rounds) is part of the e2e tests. A long one:
//   TALVO_CRASH_ROUNDS=60 [TALVO_CRASH_SEED=n] talvo_server_e2e_test --gtest_filter='Crash*'
// prints its seed first, and rounds, messages and repeats at the end.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/testing/smsd_fixture.h"

namespace {

using CrashTest = SmsdFixture;

const char kRecipient[] = "+36301234567";
const char kSender[] = "+36701234567";
// The modem's slots (its default count), all of them read on every pass.
const int kSlots = 10;

int environmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    return std::atoi(value);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// `text` (letters, digits, blanks and dashes only, which are the same in
// the GSM 7-bit alphabet as in ASCII) packed into septets, as the user data
// of a PDU without a header ends: upper-case hexadecimal.
std::string packedSeptets(const std::string& text) {
    std::vector<unsigned> octets((text.size() * 7 + 7) / 8, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned septet = static_cast<unsigned char>(text[i]) & 0x7F;
        size_t bit = i * 7;
        octets[bit / 8] |= (septet << (bit % 8)) & 0xFF;
        if (bit % 8 > 1) octets[bit / 8 + 1] |= septet >> (8 - bit % 8);
    }
    std::string hex;
    char pair[3];
    for (unsigned octet : octets) {
        std::snprintf(pair, sizeof pair, "%02X", octet);
        hex += pair;
    }
    return hex;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every path below `root` whose name ends in ".lock".
void findLocks(const std::string& root, std::vector<std::string>& found) {
    for (const std::string& name : listDirectory(root)) {
        std::string path = root + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            findLocks(path, found);
        } else if (endsWith(name, ".lock")) {
            found.push_back(path);
        }
    }
}

// The message files of a folder (lock files left out), by name.
std::vector<std::string> messageFiles(const std::string& path) {
    std::vector<std::string> names;
    for (const std::string& name : listDirectory(path))
        if (!endsWith(name, ".lock")) names.push_back(name);
    return names;
}

struct Outgoing {
    std::string name;
    std::string text;
    std::string packed;
};

// What one kill left behind.
struct Kill {
    int round = 0;
    size_t pdusBefore = 0;           // PDU lines the modem had logged by then
    std::set<std::string> inOutbox;  // outbox files still there
};

TEST(CrashSeptetPacking, MatchesAKnownPdu) {
    // The user data of a PDU that an independent decoder read as this text.
    EXPECT_EQ(packedSeptets("Hello from the outbox"), "C8329BFD0699E5EF36888E2E83DE75BAF88D07");
}

TEST_F(CrashTest, KilledAtRandomMomentsTheDaemonLosesAndRepeatsNothing) {
    const int rounds = environmentNumber("TALVO_CRASH_ROUNDS", 4);
    const int outgoingPerRound = 2;
    const int incomingPerRound = 4;
    unsigned seed = static_cast<unsigned>(environmentNumber(
        "TALVO_CRASH_SEED", static_cast<int>(std::random_device{}() & 0x7FFFFFFF)));
    std::printf("crash test: seed %u (TALVO_CRASH_SEED=%u repeats this run), %d rounds\n", seed,
                seed, rounds);
    std::fflush(stdout);
    RecordProperty("seed", static_cast<int>(seed));
    std::mt19937 random(seed);

    ASSERT_TRUE(sim.start());
    writeSettings(sim.device(), kSlots);
    // Files are put into the outbox by renaming them in from here, so that
    // the daemon never sees one half written.
    std::string staging = dir.at("staging");
    ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
    for (const char* path : {"", "/folders", "/folders/outbox"})
        ASSERT_TRUE(mkdir((spool + path).c_str(), 0755) == 0 || errno == EEXIST) << path;

    std::vector<Outgoing> outgoing;
    std::vector<std::string> incoming;     // texts, in order of delivery
    std::vector<std::string> undelivered;  // received texts still waiting for a free slot
    auto queueOne = [&] {
        char number[8];
        std::snprintf(number, sizeof number, "%04zu", outgoing.size());
        Outgoing message{std::string("out") + number,
                         std::string("crash test outgoing message ") + number, ""};
        message.packed = packedSeptets(message.text);
        writeFileText(staging + "/" + message.name,
                      std::string("\n") + kRecipient + "\n" + message.text + "\n");
        ASSERT_EQ(rename((staging + "/" + message.name).c_str(),
                         folder("outbox/" + message.name).c_str()),
                  0);
        outgoing.push_back(message);
    };
    auto deliverWaiting = [&] {
        while (!undelivered.empty()) {
            if (sim.deliver(kSender, undelivered.front()) < 0) return;  // the SIM is full
            undelivered.erase(undelivered.begin());
        }
    };
    auto receiveOne = [&] {
        char number[8];
        std::snprintf(number, sizeof number, "%04zu", incoming.size());
        incoming.push_back(std::string("crash test incoming message ") + number);
        undelivered.push_back(incoming.back());
        deliverWaiting();
    };

    // Each round: half of the round's messages are queued and delivered
    // before the daemon starts, the other half at random moments while it
    // runs. Most kills come 0 to 5 s after it has connected (about 4 s after
    // the start; it then sends one message every 2 to 3 s), one in four
    // while it is still connecting.
    std::vector<Kill> kills;
    std::uniform_int_distribution<int> afterConnect(0, 5000);
    std::uniform_int_distribution<int> whileConnecting(200, 4000);
    std::uniform_int_distribution<int> quarter(0, 3);
    for (int round = 1; round <= rounds; ++round) {
        bool early = quarter(random) == 0;
        int killMs = early ? whileConnecting(random) : afterConnect(random);
        std::uniform_int_distribution<int> moment(0, killMs);
        std::multimap<int, char> events;  // 'o' queue one, 'i' deliver one
        for (int i = 0; i < outgoingPerRound; ++i) {
            if (i % 2 == 0) {
                queueOne();
            } else {
                events.emplace(moment(random), 'o');
            }
        }
        for (int i = 0; i < incomingPerRound; ++i) {
            if (i % 2 == 0) {
                receiveOne();
            } else {
                events.emplace(moment(random), 'i');
            }
        }
        if (HasFatalFailure()) return;

        ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile})) << "round " << round;
        if (!early) {
            ASSERT_TRUE(waitFor(
                [&] {
                    return daemon.output().find("TALVO SMS SERVER [STARTED]") != std::string::npos;
                },
                kWaitMs))
                << "round " << round << ": " << daemon.output() << daemon.errors();
        }
        auto started = std::chrono::steady_clock::now();
        for (const auto& event : events) {
            std::this_thread::sleep_until(started + std::chrono::milliseconds(event.first));
            if (event.second == 'o') {
                queueOne();
            } else {
                receiveOne();
            }
            if (HasFatalFailure()) return;
        }
        std::this_thread::sleep_until(started + std::chrono::milliseconds(killMs));
        ASSERT_TRUE(daemon.signal(SIGKILL));
        daemon.waitForExit(kWaitMs);
        // A PDU the daemon wrote just before it died may still be on its
        // way into the modem's log.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Kill kill;
        kill.round = round;
        kill.pdusBefore = sim.pdus().size();
        for (const std::string& name : messageFiles(folder("outbox"))) kill.inOutbox.insert(name);
        kills.push_back(kill);
        deliverWaiting();
    }

    // Left to run until everything has settled, then stopped.
    auto settling = std::chrono::steady_clock::now();
    size_t leftInOutbox = messageFiles(folder("outbox")).size();
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    bool settled = waitFor(
        [&] {
            deliverWaiting();
            if (!undelivered.empty() || !messageFiles(folder("outbox")).empty()) return false;
            for (int slot = 1; slot <= kSlots; ++slot)
                if (sim.slotFilled(slot)) return false;
            return true;
        },
        60000 + static_cast<int>(outgoing.size()) * 3000);
    EXPECT_TRUE(settled) << "outbox: " << messageFiles(folder("outbox")).size()
                         << " files, undelivered: " << undelivered.size() << "\n"
                         << logEntries();
    // One more pass, so that a slot read just now is also filed.
    EXPECT_TRUE(waitPasses(2));
    std::printf(
        "crash test: %zu messages left in the outbox after the last kill, settled in %lld ms\n",
        leftInOutbox,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - settling)
                                   .count()));
    EXPECT_EQ(stopDaemon(), 0) << daemon.errors();

    // Each queued message filed exactly once, nothing unknown filed.
    std::map<std::string, int> filed;
    std::map<std::string, std::string> filedWhere;
    std::set<std::string> outgoingTexts;
    for (const Outgoing& message : outgoing) outgoingTexts.insert(message.text);
    for (const char* name : {"sent", "waiting", "deleted", "outbox"}) {
        for (const std::string& file : messageFiles(folder(name))) {
            std::string text = fileLine(folder(name) + "/" + file, 2);
            EXPECT_TRUE(outgoingTexts.count(text))
                << name << "/" << file << " holds \"" << text << "\":\n"
                << readFileText(folder(name) + "/" + file);
            ++filed[text];
            filedWhere[text] += std::string(" ") + name + "/" + file;
        }
    }
    for (const Outgoing& message : outgoing) {
        EXPECT_EQ(filed[message.text], 1)
            << message.name << " filed as" << filedWhere[message.text];
        EXPECT_EQ(filedWhere[message.text].find("outbox/"), std::string::npos) << message.name;
    }

    // Each received message in the inbox exactly once, nothing unknown there.
    std::set<std::string> incomingTexts(incoming.begin(), incoming.end());
    std::map<std::string, int> received;
    for (const std::string& file : messageFiles(folder("inbox"))) {
        std::string text = fileLine(folder("inbox/" + file), 2);
        EXPECT_TRUE(incomingTexts.count(text)) << "inbox/" << file << ":\n"
                                               << readFileText(folder("inbox/" + file));
        ++received[text];
    }
    for (int slot = 1; slot <= kSlots; ++slot) EXPECT_FALSE(sim.slotFilled(slot)) << slot;
    for (const std::string& text : incoming) EXPECT_EQ(received[text], 1) << text;

    std::vector<std::string> locks;
    findLocks(spool, locks);
    EXPECT_TRUE(locks.empty()) << locks.size() << " lock files left, the first " << locks[0];

    // Submissions. The modem's log is split by the kills; a message may go
    // out once more for each kill that came while it was in flight: its PDU
    // is the last one the modem logged before that kill, and the daemon had
    // not yet taken it out of the outbox (the kill caught the send between
    // the modem's answer and the filing). Any other repeat is a fault.
    std::vector<std::string> pdus = sim.pdus();
    std::map<std::string, std::vector<size_t>> submissions;  // text -> indexes into pdus
    std::vector<std::string> unmatched;
    for (size_t i = 0; i < pdus.size(); ++i) {
        std::string pdu = upper(pdus[i]);
        const Outgoing* match = nullptr;
        for (const Outgoing& message : outgoing)
            if (endsWith(pdu, message.packed)) match = &message;
        if (match == nullptr) {
            unmatched.push_back(pdus[i]);
        } else {
            submissions[match->text].push_back(i);
        }
    }
    // Repeats allowed per message: kills that came while it was in flight.
    std::map<std::string, int> allowed;
    int repeats = 0;
    int inFlight = 0;
    size_t segmentStart = 0;
    for (const Kill& kill : kills) {
        if (kill.pdusBefore > segmentStart) {
            size_t last = kill.pdusBefore - 1;
            for (const Outgoing& message : outgoing) {
                const std::vector<size_t>& at = submissions[message.text];
                bool lastBeforeKill = false;
                bool afterKill = false;
                for (size_t index : at) {
                    lastBeforeKill = lastBeforeKill || index == last;
                    afterKill = afterKill || index >= kill.pdusBefore;
                }
                if (lastBeforeKill && afterKill && kill.inOutbox.count(message.name)) {
                    ++allowed[message.text];
                    ++inFlight;
                }
            }
        }
        segmentStart = kill.pdusBefore;
    }
    for (const Outgoing& message : outgoing) {
        size_t count = submissions[message.text].size();
        if (filedWhere[message.text].find("sent/") != std::string::npos) {
            EXPECT_GE(count, 1u) << message.name << " filed as sent but never submitted";
        }
        if (count > 1) repeats += static_cast<int>(count) - 1;
        std::ostringstream where;
        for (size_t index : submissions[message.text]) where << " " << index;
        where << " (kills after PDU lines:";
        for (const Kill& kill : kills) where << " " << kill.pdusBefore;
        where << ")";
        EXPECT_LE(count, 1u + allowed[message.text])
            << message.name << " submitted " << count << " times, at PDU lines" << where.str();
    }
    std::printf(
        "crash test: seed %u, %d rounds, %zu messages queued and %zu received, %zu submissions, "
        "%d repeats (%d sends in flight at a kill), %zu PDU lines matching no message\n",
        seed, rounds, outgoing.size(), incoming.size(), pdus.size(), repeats, inFlight,
        unmatched.size());
    RecordProperty("repeats", repeats);
}

}  // namespace
