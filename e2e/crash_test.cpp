// End-to-end: the real daemon killed with SIGKILL at random moments while
// messages go both ways, and started again, round after round. When it has
// been left to settle, every queued message is filed exactly once, every
// received one is in the inbox exactly once, no lock file is left, and a
// message went to the modem twice only when its send was in flight at a kill.
//
// Two variants: one-part Latin-1 messages, and UTF-8 mode with long messages
// of two to four parts both ways (incoming parts of several senders
// interleaved, out of order, some of them twice; outgoing texts in Cyrillic
// and in the 7-bit alphabet). There a kill may cost one part sent twice: the
// part the phone accepted just before the kill, before the daemon recorded
// it.
//
// The short run (4 rounds each) is part of the e2e tests. A long one:
//   TALVO_CRASH_ROUNDS=60 [TALVO_CRASH_SEED=n] talvo_server_e2e_test --gtest_filter='Crash*'
// prints its seed first, and rounds, messages and repeats at the end.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

const char kRecipient[] = "+36301234567";
const char kSender[] = "+36701234567";
// The modem's slots (its default count), all of them read on every pass.
const int kSlots = 10;
const char kInHandPrefix[] = ".in-hand.";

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

// The outbox name a file stands for: a file in hand (.in-hand.INSTANCE@N)
// counts as its message.
std::string outboxName(const std::string& file) {
    if (file.compare(0, sizeof kInHandPrefix - 1, kInHandPrefix) != 0) return file;
    const std::string tail = file.substr(sizeof kInHandPrefix - 1);
    return tail.substr(tail.find('@') + 1);
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> found;
    for (std::string word; in >> word;) found.push_back(word);
    return found;
}

// What one variant does in the rounds. Each round the driver asks `plan` how
// many messages to queue and pieces to receive; half of each go before the
// daemon starts, the others at random moments while it runs.
struct Traffic {
    std::function<void(int round, int& outgoing, int& incoming)> plan;
    std::function<void()> queueOne;
    std::function<void()> receiveOne;
    // Hands the modem what waited for a free slot.
    std::function<void()> deliverWaiting;
    // Notes the state a kill left, while the daemon is down.
    std::function<void(int round)> afterKill;
    // True once everything queued and received has been handled.
    std::function<bool()> settled;
    // What has not settled, for the failure message.
    std::function<std::string()> unsettled;
    // Time the last start may take beyond a minute to settle.
    std::function<int()> settleMs;
};

class CrashTest : public SmsdFixture {
  protected:
    void SetUp() override {
        rounds = environmentNumber("TALVO_CRASH_ROUNDS", 4);
        seed = static_cast<unsigned>(environmentNumber(
            "TALVO_CRASH_SEED", static_cast<int>(std::random_device{}() & 0x7FFFFFFF)));
        std::printf("crash test: seed %u (TALVO_CRASH_SEED=%u repeats this run), %d rounds\n",
                    seed, seed, rounds);
        std::fflush(stdout);
        RecordProperty("seed", static_cast<int>(seed));
        random.seed(seed);
    }

    // Starts the modem, writes the settings (with extraSettings) and makes
    // the outbox and a staging folder beside the spool.
    void prepare() {
        ASSERT_TRUE(sim.start());
        writeSettings(sim.device(), kSlots);
        ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
        for (const char* path : {"", "/folders", "/folders/outbox"})
            ASSERT_TRUE(mkdir((spool + path).c_str(), 0755) == 0 || errno == EEXIST) << path;
    }

    // Puts a file into the outbox by renaming it in from the staging folder,
    // so that the daemon never sees it half written.
    void putIntoOutbox(const std::string& name, const std::string& text) {
        writeFileText(staging + "/" + name, text);
        ASSERT_EQ(rename((staging + "/" + name).c_str(), folder("outbox/" + name).c_str()), 0);
    }

    bool simFull() const {
        for (int slot = 1; slot <= kSlots; ++slot)
            if (!sim.slotFilled(slot)) return false;
        return true;
    }

    bool simEmpty() const {
        for (int slot = 1; slot <= kSlots; ++slot)
            if (sim.slotFilled(slot)) return false;
        return true;
    }

    // The rounds, then one last start left to run until everything has
    // settled, and a stop. Checks that the SIM was emptied and that no lock
    // file is left.
    void runRounds(const Traffic& traffic);

    int rounds = 0;
    unsigned seed = 0;
    std::mt19937 random;
    int kills = 0;
    std::string staging = dir.at("staging");
};

void CrashTest::runRounds(const Traffic& traffic) {
    // Most kills come 0 to 5 s after the daemon has connected (about 4 s
    // after the start; it then sends one message every 2 to 3 s), one in
    // four while it is still connecting.
    std::uniform_int_distribution<int> afterConnect(0, 5000);
    std::uniform_int_distribution<int> whileConnecting(200, 4000);
    std::uniform_int_distribution<int> quarter(0, 3);
    for (int round = 1; round <= rounds; ++round) {
        bool early = quarter(random) == 0;
        int killMs = early ? whileConnecting(random) : afterConnect(random);
        std::uniform_int_distribution<int> moment(0, killMs);
        int outgoing = 0;
        int incoming = 0;
        traffic.plan(round, outgoing, incoming);
        std::multimap<int, char> events;  // 'o' queue one, 'i' receive one
        for (int i = 0; i < outgoing; ++i) {
            if (i % 2 == 0) {
                traffic.queueOne();
            } else {
                events.emplace(moment(random), 'o');
            }
        }
        for (int i = 0; i < incoming; ++i) {
            if (i % 2 == 0) {
                traffic.receiveOne();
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
                traffic.queueOne();
            } else {
                traffic.receiveOne();
            }
            if (HasFatalFailure()) return;
        }
        std::this_thread::sleep_until(started + std::chrono::milliseconds(killMs));
        ASSERT_TRUE(daemon.signal(SIGKILL));
        daemon.waitForExit(kWaitMs);
        ++kills;
        // A PDU the daemon wrote just before it died may still be on its
        // way into the modem's log.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        traffic.afterKill(round);
        traffic.deliverWaiting();
    }

    auto settling = std::chrono::steady_clock::now();
    size_t leftInOutbox = messageFiles(folder("outbox")).size();
    ASSERT_TRUE(daemon.start(shippedDaemon(), {settingsFile}));
    bool settled = waitFor(
        [&] {
            traffic.deliverWaiting();
            return traffic.settled() && simEmpty();
        },
        60000 + traffic.settleMs());
    EXPECT_TRUE(settled) << traffic.unsettled() << "\n" << logEntries();
    // One more pass, so that a slot read just now is also filed.
    EXPECT_TRUE(waitPasses(2));
    std::printf(
        "crash test: %zu files left in the outbox after the last kill, settled in %lld ms\n",
        leftInOutbox,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - settling)
                                   .count()));
    EXPECT_EQ(stopDaemon(), 0) << daemon.errors();

    for (int slot = 1; slot <= kSlots; ++slot) EXPECT_FALSE(sim.slotFilled(slot)) << slot;
    std::vector<std::string> locks;
    findLocks(spool, locks);
    EXPECT_TRUE(locks.empty()) << locks.size() << " lock files left, the first " << locks[0];
}

// --- one-part Latin-1 messages ---

struct Outgoing {
    std::string name;
    std::string text;
    std::string packed;
};

// What one kill left behind.
struct Kill {
    size_t pdusBefore = 0;           // PDU lines the modem had logged by then
    std::set<std::string> inOutbox;  // outbox messages still there, in hand or not
};

TEST(CrashSeptetPacking, MatchesAKnownPdu) {
    // The user data of a PDU that an independent decoder read as this text.
    EXPECT_EQ(packedSeptets("Hello from the outbox"), "C8329BFD0699E5EF36888E2E83DE75BAF88D07");
}

TEST_F(CrashTest, KilledAtRandomMomentsTheDaemonLosesAndRepeatsNothing) {
    prepare();
    if (HasFatalFailure()) return;

    std::vector<Outgoing> outgoing;
    std::vector<std::string> incoming;     // texts, in order of delivery
    std::vector<std::string> undelivered;  // received texts still waiting for a free slot
    std::vector<Kill> killsSeen;
    Traffic traffic;
    traffic.plan = [](int, int& out, int& in) {
        out = 2;
        in = 4;
    };
    traffic.queueOne = [&] {
        char number[8];
        std::snprintf(number, sizeof number, "%04zu", outgoing.size());
        Outgoing message{std::string("out") + number,
                         std::string("crash test outgoing message ") + number, ""};
        message.packed = packedSeptets(message.text);
        putIntoOutbox(message.name, std::string("\n") + kRecipient + "\n" + message.text + "\n");
        outgoing.push_back(message);
    };
    traffic.deliverWaiting = [&] {
        while (!undelivered.empty()) {
            if (sim.deliver(kSender, undelivered.front()) < 0) return;  // the SIM is full
            undelivered.erase(undelivered.begin());
        }
    };
    traffic.receiveOne = [&] {
        char number[8];
        std::snprintf(number, sizeof number, "%04zu", incoming.size());
        incoming.push_back(std::string("crash test incoming message ") + number);
        undelivered.push_back(incoming.back());
        traffic.deliverWaiting();
    };
    traffic.afterKill = [&](int) {
        Kill kill;
        kill.pdusBefore = sim.pdus().size();
        for (const std::string& name : messageFiles(folder("outbox")))
            kill.inOutbox.insert(outboxName(name));
        killsSeen.push_back(kill);
    };
    traffic.settled = [&] {
        return undelivered.empty() && messageFiles(folder("outbox")).empty();
    };
    traffic.unsettled = [&] {
        return "outbox: " + std::to_string(messageFiles(folder("outbox")).size()) +
               " files, undelivered: " + std::to_string(undelivered.size());
    };
    traffic.settleMs = [&] { return static_cast<int>(outgoing.size()) * 3000; };
    runRounds(traffic);
    if (HasFatalFailure()) return;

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
    for (const std::string& text : incoming) EXPECT_EQ(received[text], 1) << text;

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
    for (const Kill& kill : killsSeen) {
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
        for (const Kill& kill : killsSeen) where << " " << kill.pdusBefore;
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

// --- long messages in UTF-8 mode ---

// A long message, either way.
struct LongText {
    std::string number;  // the recipient of an outgoing one, the sender of an incoming one
    std::string text;
    std::vector<std::string> parts;  // the text of each part, as the network carries it
    bool ucs2 = false;
    std::string name;        // outgoing: the outbox file
    int reference = -1;      // incoming: the concatenation reference
    bool reference16 = false;
};

// One part of an incoming message, as the network hands it to the modem.
struct Piece {
    size_t message;
    int part;
};

// A part of an outgoing message: index into the outgoing messages, part number.
using PartId = std::pair<size_t, int>;

const char* const kLatinWords[] = {"alpha", "bravo", "charlie", "delta", "echo",
                                   "foxtrot", "golf", "hotel", "india", "juliett"};
const char* const kCyrillicWords[] = {"привет", "мир",   "длинное", "сообщение", "часть",
                                      "текст",  "сбой", "проверка", "снова",     "ответ"};

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        found.push_back(text.substr(i, length));
        i += length;
    }
    return found;
}

// One SMS holds 160 septets or 70 UCS-2 characters in its 140 octets (3GPP
// TS 23.038 and 23.040); a part of a longer message 153 or 67 beside a
// 6-octet header (8-bit reference), 152 or 66 beside a 7-octet one (16-bit
// reference). The texts here have no escaped or surrogate characters, so
// each character is one septet or one UTF-16 unit.
const size_t kSeptetsAlone = 160;
const size_t kSeptetsPerPart = 153;
const size_t kSeptetsPerPart16 = 152;
const size_t kUnitsAlone = 70;
const size_t kUnitsPerPart = 67;
const size_t kUnitsPerPart16 = 66;

size_t perPart(bool ucs2, bool reference16) {
    return reference16 ? (ucs2 ? kUnitsPerPart16 : kSeptetsPerPart16)
                       : (ucs2 ? kUnitsPerPart : kSeptetsPerPart);
}

// The shortest and the longest text, in characters, that needs `partCount`
// parts (2 or more).
std::pair<size_t, size_t> lengthsFor(bool ucs2, bool reference16, int partCount) {
    const size_t size = perPart(ucs2, reference16);
    const size_t count = static_cast<size_t>(partCount);
    return {std::max(size * (count - 1), ucs2 ? kUnitsAlone : kSeptetsAlone) + 1, size * count};
}

// A text of `length` characters, beginning with `label`, in Cyrillic (UCS-2)
// or in letters of the 7-bit alphabet, with its parts.
LongText longText(const std::string& label, bool ucs2, bool reference16, size_t length,
                  std::mt19937& random) {
    std::uniform_int_distribution<size_t> word(0, 9);
    std::vector<std::string> chars = characters(label);
    while (chars.size() < length) {
        for (const std::string& c : characters(std::string(" ") +
                                               (ucs2 ? kCyrillicWords : kLatinWords)[word(random)]))
            chars.push_back(c);
    }
    chars.resize(length);
    if (chars.back() == " ") chars.back() = ".";

    LongText message;
    message.ucs2 = ucs2;
    message.reference16 = reference16;
    const size_t size = perPart(ucs2, reference16);
    for (size_t at = 0; at < length; at += size) {
        std::string part;
        for (size_t i = at; i < std::min(at + size, length); ++i) part += chars[i];
        message.parts.push_back(part);
        message.text += part;
    }
    return message;
}

// A random length between these, random words.
LongText randomLongText(const std::string& label, bool ucs2, bool reference16, int partCount,
                        std::mt19937& random) {
    std::pair<size_t, size_t> lengths = lengthsFor(ucs2, reference16, partCount);
    std::uniform_int_distribution<size_t> length(lengths.first, lengths.second);
    return longText(label, ucs2, reference16, length(random), random);
}

TEST(CrashLongTexts, TheShortestAndLongestTakeThePartsTheSimulatedNetworkSplitsThemInto) {
    std::mt19937 random(7);
    for (int count = 2; count <= 4; ++count) {
        for (bool ucs2 : {false, true}) {
            for (bool reference16 : {false, true}) {
                std::pair<size_t, size_t> lengths = lengthsFor(ucs2, reference16, count);
                for (size_t length : {lengths.first, lengths.second}) {
                    LongText message = longText(ucs2 ? "сообщение 1" : "message 1", ucs2,
                                                reference16, length, random);
                    ASSERT_EQ(message.parts.size(), static_cast<size_t>(count)) << message.text;
                    SimProcess sim;
                    std::vector<std::string> options = {"--ref", reference16 ? "300" : "200",
                                                        ucs2 ? "--ucs2" : "--gsm7"};
                    if (reference16) options.push_back("--ref16");
                    EXPECT_EQ(sim.deliverParts("+4915200000001", message.text, options).size(),
                              message.parts.size())
                        << (reference16 ? "16-bit reference: " : "8-bit reference: ")
                        << message.text;
                }
            }
        }
    }
}

TEST_F(CrashTest, InUtf8ModeKilledAtRandomMomentsNoPartIsLostOrFiledTwice) {
    extraSettings = "[messages]\ncharset = utf-8\n";
    prepare();
    if (HasFatalFailure()) return;

    const std::vector<std::string> senders = {"+4915200000001", "+4915200000002",
                                              "+4915200000003"};
    std::vector<LongText> outgoing;
    std::vector<LongText> incoming;
    std::vector<Piece> roundPieces;  // this round's, in the order the network sends them
    size_t nextPiece = 0;
    std::vector<Piece> heldBack;      // pieces the network sends a round later
    std::deque<Piece> undelivered;    // pieces waiting for a free slot
    size_t piecesSent = 0;
    size_t copies = 0;
    // Per kill: the accepted parts the modem had logged by then, and the
    // part accepted since the kill before that its file did not record yet.
    std::vector<size_t> acceptedBefore;
    std::map<PartId, int> inFlightAtKills;
    int killsWithPartsWaiting = 0;
    std::uniform_int_distribution<int> partCount(2, 4);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<int> third(0, 2);

    Traffic traffic;
    // Each round: two messages queued, and three received, one from each
    // sender; the three share one concatenation reference (8-bit) unless
    // one draws its own 16-bit one. Their parts go out shuffled, about half
    // of the messages with one part twice, and one round in two with one
    // part held back until the next round.
    traffic.plan = [&](int round, int& out, int& in) {
        out = 2;
        // One round in two the phone confirms a part only 2 s after it took
        // it, as over a slow network: a kill then may well catch that part
        // accepted and not yet recorded.
        if (coin(random) == 1) {
            ASSERT_TRUE(sim.late("PDU", 2000));
        }
        roundPieces = heldBack;
        heldBack.clear();
        nextPiece = 0;
        for (const std::string& sender : senders) {
            char label[32];
            std::snprintf(label, sizeof label, "%04zu", incoming.size());
            bool ucs2 = coin(random) == 1;
            bool reference16 = third(random) == 0;
            LongText message =
                randomLongText((ucs2 ? "входящее " : "incoming ") + std::string(label), ucs2,
                               reference16, partCount(random), random);
            message.number = sender;
            message.reference = message.reference16
                                    ? 256 + static_cast<int>(incoming.size())
                                    : round % 256;
            incoming.push_back(message);
            const int count = static_cast<int>(message.parts.size());
            for (int part = 1; part <= count; ++part)
                roundPieces.push_back({incoming.size() - 1, part});
            if (coin(random) == 1) {
                std::uniform_int_distribution<int> anyPart(1, count);
                roundPieces.push_back({incoming.size() - 1, anyPart(random)});
                ++copies;
            }
        }
        std::shuffle(roundPieces.begin(), roundPieces.end(), random);
        if (coin(random) == 1) {
            heldBack.push_back(roundPieces.back());
            roundPieces.pop_back();
        }
        in = static_cast<int>(roundPieces.size());
    };
    traffic.queueOne = [&] {
        char label[32];
        std::snprintf(label, sizeof label, "%04zu", outgoing.size());
        bool ucs2 = coin(random) == 1;
        LongText message =
            randomLongText((ucs2 ? "исходящее " : "outgoing ") + std::string(label), ucs2, false,
                           partCount(random), random);
        message.name = std::string("out") + label;
        message.number = std::string("+3630200") + label;
        putIntoOutbox(message.name, "\n" + message.number + "\n" + message.text + "\n");
        outgoing.push_back(message);
    };
    traffic.deliverWaiting = [&] {
        while (!undelivered.empty() && !simFull()) {
            const Piece& piece = undelivered.front();
            const LongText& message = incoming[piece.message];
            // Each message's service-centre time is its own, so that a part
            // the network sends again is the very PDU it sent before.
            char sentAt[32];
            std::snprintf(sentAt, sizeof sentAt, "2026-12-15 10:%02zu:%02zu",
                          piece.message / 60 % 60, piece.message % 60);
            std::vector<std::string> options = {"--parts",
                                                std::to_string(piece.part),
                                                "--ref",
                                                std::to_string(message.reference),
                                                message.ucs2 ? "--ucs2" : "--gsm7",
                                                "--time",
                                                sentAt};
            if (message.reference16) options.push_back("--ref16");
            if (sim.deliverParts(message.number, message.text, options).empty()) return;
            undelivered.pop_front();
            ++piecesSent;
        }
    };
    traffic.receiveOne = [&] {
        ASSERT_LT(nextPiece, roundPieces.size());
        undelivered.push_back(roundPieces[nextPiece++]);
        traffic.deliverWaiting();
    };

    // The parts of outgoing message `index` its files record as accepted:
    // all of them once it is in sent (or its copy there is whole: its
    // in-hand file is gone), else the references in line 4.
    auto recordedParts = [&](size_t index) {
        const LongText& message = outgoing[index];
        std::set<int> recorded;
        const int count = static_cast<int>(message.parts.size());
        const std::string inHand =
            folder("outbox/" + std::string(kInHandPrefix) + inHandTail(message.name));
        if (pathExists(folder("sent/.new." + inHandTail(message.name))) && !pathExists(inHand)) {
            for (int part = 1; part <= count; ++part) recorded.insert(part);
        }
        for (const std::string& path :
             {folder("sent/" + message.name), folder("outbox/" + message.name),
              inHand, folder("waiting/" + message.name), folder("deleted/" + message.name)}) {
            if (!pathExists(path)) continue;
            std::vector<std::string> references = words(fileLine(path, 3));
            bool sent = path == folder("sent/" + message.name);
            if (!sent && references.size() != static_cast<size_t>(count)) continue;
            for (int part = 1; part <= count; ++part)
                if (sent || references[part - 1] != "-") recorded.insert(part);
        }
        return recorded;
    };
    auto outgoingTo = [&](const std::string& recipient) {
        for (size_t index = 0; index < outgoing.size(); ++index)
            if (outgoing[index].number == recipient) return static_cast<int>(index);
        return -1;
    };
    traffic.afterKill = [&](int round) {
        std::vector<SubmittedPdu> accepted = sim.accepted();
        const size_t since = acceptedBefore.empty() ? 0 : acceptedBefore.back();
        acceptedBefore.push_back(accepted.size());
        std::map<size_t, std::set<int>> recorded;
        std::set<PartId> inFlight;
        for (size_t i = since; i < accepted.size(); ++i) {
            int index = outgoingTo(accepted[i].to);
            if (index < 0) continue;
            size_t message = static_cast<size_t>(index);
            if (recorded.count(message) == 0) recorded[message] = recordedParts(message);
            if (recorded[message].count(accepted[i].part) == 0)
                inFlight.insert({message, accepted[i].part});
        }
        // The one part between the phone's answer and its record.
        EXPECT_LE(inFlight.size(), 1u) << "kill in round " << round;
        for (const PartId& part : inFlight) ++inFlightAtKills[part];
        for (const std::string& name : listDirectory(folder("parts"))) {
            if (!endsWith(name, ".joined")) {
                ++killsWithPartsWaiting;
                break;
            }
        }
        if (round == rounds) {
            undelivered.insert(undelivered.end(), heldBack.begin(), heldBack.end());
            heldBack.clear();
        }
    };
    auto partFilesLeft = [&] {
        std::vector<std::string> left;
        for (const std::string& name : listDirectory(folder("parts")))
            if (!endsWith(name, ".joined")) left.push_back(name);
        return left;
    };
    traffic.settled = [&] {
        return undelivered.empty() && messageFiles(folder("outbox")).empty() &&
               partFilesLeft().empty() &&
               messageFiles(folder("inbox")).size() >= incoming.size();
    };
    traffic.unsettled = [&] {
        return "outbox: " + std::to_string(messageFiles(folder("outbox")).size()) +
               " files, undelivered: " + std::to_string(undelivered.size()) +
               " parts, parts folder: " + std::to_string(partFilesLeft().size()) +
               " part files, inbox: " + std::to_string(messageFiles(folder("inbox")).size()) +
               " of " + std::to_string(incoming.size()) + " messages";
    };
    traffic.settleMs = [&] { return static_cast<int>(outgoing.size()) * 4000; };
    runRounds(traffic);
    if (HasFatalFailure()) return;

    // Every received message in the inbox exactly once, joined whole.
    std::map<std::pair<std::string, std::string>, int> received;  // (sender, text)
    for (const std::string& file : messageFiles(folder("inbox"))) {
        std::vector<std::string> lines = fileLines(folder("inbox/" + file));
        ASSERT_EQ(lines.size(), 9u) << "inbox/" << file << ":\n"
                                    << readFileText(folder("inbox/" + file));
        EXPECT_EQ(lines[8], "1") << "inbox/" << file << ": line 9, the header";
        ++received[{lines[0], lines[2]}];
    }
    std::set<std::pair<std::string, std::string>> expected;
    for (const LongText& message : incoming) {
        expected.insert({message.number, message.text});
        EXPECT_EQ((received[{message.number, message.text}]), 1)
            << message.number << " ref " << message.reference << ": " << message.text;
    }
    for (const auto& filed : received) {
        EXPECT_TRUE(expected.count(filed.first))
            << "inbox holds from " << filed.first.first << ": " << filed.first.second;
    }
    EXPECT_TRUE(partFilesLeft().empty()) << partFilesLeft()[0];

    // Every outgoing message in sent exactly once, under its name, line 4
    // listing one message reference per part.
    std::map<std::string, std::vector<std::string>> filedWhere;  // recipient -> files
    for (const char* name : {"sent", "waiting", "deleted", "outbox"}) {
        for (const std::string& file : messageFiles(folder(name))) {
            std::string path = folder(name) + "/" + file;
            EXPECT_GE(outgoingTo(fileLine(path, 1)), 0) << path << ":\n" << readFileText(path);
            filedWhere[fileLine(path, 1)].push_back(std::string(name) + "/" + file);
        }
    }
    std::vector<SubmittedPdu> accepted = sim.accepted();
    std::map<PartId, int> acceptances;
    size_t unmatched = 0;
    for (const SubmittedPdu& pdu : accepted) {
        int index = outgoingTo(pdu.to);
        if (index < 0) {
            ++unmatched;
            ADD_FAILURE() << "accepted for no queued message: to " << pdu.to << ": " << pdu.text;
            continue;
        }
        const LongText& message = outgoing[static_cast<size_t>(index)];
        ASSERT_EQ(pdu.count, static_cast<int>(message.parts.size())) << message.name;
        ASSERT_TRUE(pdu.part >= 1 && pdu.part <= pdu.count) << message.name << " " << pdu.part;
        EXPECT_EQ(pdu.text, message.parts[static_cast<size_t>(pdu.part - 1)])
            << message.name << " part " << pdu.part;
        EXPECT_EQ(pdu.coding, message.ucs2 ? "ucs2" : "gsm7") << message.name;
        EXPECT_FALSE(pdu.reference16) << message.name;
        ++acceptances[{static_cast<size_t>(index), pdu.part}];
    }
    int repeats = 0;
    int parts = 0;
    for (size_t index = 0; index < outgoing.size(); ++index) {
        const LongText& message = outgoing[index];
        const std::vector<std::string>& where = filedWhere[message.number];
        ASSERT_EQ(where, std::vector<std::string>{"sent/" + message.name}) << message.name;
        std::vector<std::string> lines = fileLines(folder("sent/" + message.name));
        ASSERT_EQ(lines.size(), 9u) << readFileText(folder("sent/" + message.name));
        EXPECT_EQ(lines[2], message.text) << message.name;
        std::vector<std::string> references = words(lines[3]);
        ASSERT_EQ(references.size(), message.parts.size()) << message.name << ": " << lines[3];
        // The acceptance each reference names: that part, all of them under
        // one concatenation reference.
        std::set<int> concatReferences;
        for (size_t part = 1; part <= message.parts.size(); ++part) {
            const SubmittedPdu* named = nullptr;
            for (const SubmittedPdu& pdu : accepted) {
                if (pdu.to == message.number && pdu.part == static_cast<int>(part) &&
                    std::to_string(pdu.mr) == references[part - 1]) {
                    named = &pdu;
                }
            }
            ASSERT_NE(named, nullptr) << message.name << " part " << part << ": reference "
                                      << references[part - 1] << " was not accepted for it";
            concatReferences.insert(named->reference);
            ++parts;
            const PartId id(index, static_cast<int>(part));
            const int count = acceptances[id];
            repeats += count - 1;
            EXPECT_LE(count, 1 + inFlightAtKills[id])
                << message.name << " part " << part << " accepted " << count
                << " times, in flight at " << inFlightAtKills[id] << " kills";
        }
        // A part sent again went under the same reference, too.
        for (const SubmittedPdu& pdu : accepted)
            if (pdu.to == message.number) concatReferences.insert(pdu.reference);
        EXPECT_EQ(concatReferences.size(), 1u) << message.name;
    }
    EXPECT_LE(repeats, kills);

    int inFlight = 0;
    for (const auto& part : inFlightAtKills) inFlight += part.second;
    std::printf(
        "crash test (UTF-8): seed %u, %d rounds, %d kills (%d left parts waiting); %zu messages "
        "queued in %d parts, %zu submissions, %d repeats (%d parts in flight at a kill); %zu "
        "received in %zu parts (%zu sent twice by the network)\n",
        seed, rounds, kills, killsWithPartsWaiting, outgoing.size(), parts, accepted.size(),
        repeats, inFlight, incoming.size(), piecesSent, copies);
    EXPECT_EQ(unmatched, 0u);
    RecordProperty("repeats", repeats);
}

}  // namespace
