// The daemon's figures against talvo-modemsim, a simulated modem that
// answers at once: the AT round trip, the time of a pass over empty slots,
// drop -> AT+CMGS, slot -> inbox file with and without +CMTI, drain rates,
// and idle CPU, commands and memory in both read modes, before and after
// 1,000 messages. Prints one "key value" line per figure on standard output
// (bench/make_table.py turns them into the table) and its progress on
// standard error. It measures; it checks nothing.
//
// Usage: talvo_system_bench [IDLE-SECONDS]   (default 60: one idle minute)
//        talvo_system_bench passes           (the pass times alone, e.g. to profile)
//        talvo_system_bench queue [LARGEST [BUDGET-SECONDS]]
//            (large outbox queues: drains of 100, 10,000 and LARGEST (default
//            100,000) messages, each cut short after BUDGET-SECONDS (default
//            1800); the pass with LARGEST queued, inbound during that drain;
//            without inotify, drains of 100 and of LARGEST, the latter cut
//            short after 300 seconds at most)
//        talvo_system_bench queuepass COUNT  (the pass with COUNT queued alone)
//        talvo_system_bench queuedrain COUNT [BUDGET-SECONDS [noinotify]]
//            (the drain of COUNT with inbound messages alone)
//        talvo_system_bench modems [COUNT [SEND-DELAY-MS]]  (COUNT messages, 200 by
//            default, drained by 1 and by 4 daemons sharing one spool, each
//            modem answering a send SEND-DELAY-MS late, 250 by default)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "phone/gsm_modem.h"
#include "server/event_log.h"
#include "server/loop/incoming.h"
#include "server/loop/outbox_notes.h"
#include "server/loop/outbox_watch.h"
#include "server/loop/outgoing.h"
#include "server/loop/polling_context.h"
#include "settings/settings.h"
#include "spool/message_form.h"
#include "spool/spool.h"
#include "spool/spool_tree.h"
#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/pdu_builder.h"
#include "tools/modemsim/testing/sim_process.h"
#include "util/monotonic_clock.h"
#include "util/testing/temp_dir.h"

extern char** environ;

namespace {

// Makes the spool tree at `spoolDir` without the lines createSpoolTree
// prints on standard output, which would mix with the figures.
void createSpoolTreeQuietly(const std::string& spoolDir) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    createSpoolTree(spoolDir.c_str());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(devNull);
}

using Clock = std::chrono::steady_clock;

const int kSlots = 10;
const char kOwnNumber[] = "+36201112222";
const char kServiceCentre[] = "+36309888000";

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void progress(const std::string& text) {
    std::fprintf(stderr, "bench: %s\n", text.c_str());
    std::fflush(stderr);
}

void report(const std::string& key, double value) {
    std::printf("%s %.3f\n", key.c_str(), value);
    std::fflush(stdout);
}

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? -1 : sum / values.size();
}

std::vector<std::string> namesIn(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// --- what /proc tells about a process ---

// CPU time of all its threads in milliseconds (scheduler statistics, in ns).
double cpuMs(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    for (const std::string& task : namesIn(tasks)) {
        std::ifstream stat(tasks + "/" + task + "/schedstat");
        double ns = 0;
        if (stat >> ns) total += ns / 1e6;
    }
    return total;
}

// A "Name: <kB> kB" field of /proc/PID/status or smaps_rollup.
double kilobytes(pid_t pid, const char* file, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::strlen(field), field) == 0) {
            return std::atof(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

// --- following the simulated modem's log ---

// Reads the lines appended to a file since the last look.
class LogFollower {
  public:
    explicit LogFollower(std::string path) : path(std::move(path)) {}

    // Lines that came since the last call.
    std::vector<std::string> newLines() {
        std::vector<std::string> lines;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return lines;
        char buffer[65536];
        ssize_t n;
        while ((n = pread(fd, buffer, sizeof buffer, offset)) > 0) {
            offset += n;
            partial.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        size_t start = 0;
        for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(partial.substr(start, end - start));
        }
        partial.erase(0, start);
        return lines;
    }
    // Skips what is there now.
    void skip() { newLines(); }
    // Polls every `pollUs` until a line starting with `prefix` came; its
    // time, or false after `timeoutMs`.
    bool waitFor(const std::string& prefix, int timeoutMs, Clock::time_point* seen,
                 int pollUs = 500) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            for (const std::string& line : newLines()) {
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    *seen = Clock::now();
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pollUs));
        }
        return false;
    }

  private:
    std::string path;
    off_t offset = 0;
    std::string partial;
};

int countLines(const std::string& path, const std::string& prefix) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.compare(0, prefix.size(), prefix) == 0;
    }
    return count;
}

// --- a daemon on its own simulated modem ---

class Gateway {
  public:
    Gateway(std::string name, std::string deviceSettings)
        : name(std::move(name)), deviceSettings(std::move(deviceSettings)) {}
    ~Gateway() { stop(); }

    bool start() {
        std::vector<std::string> flags = {"--slots", std::to_string(kSlots)};
        flags.insert(flags.end(), simFlags.begin(), simFlags.end());
        if (!sim.start(flags)) return false;
        writeSettings();
        std::string out = dir.at("daemon.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string settings = dir.at("smsconf.ini");
        char* argv[] = {const_cast<char*>(TALVO_SMSD_PATH), const_cast<char*>(settings.c_str()),
                        nullptr};
        std::vector<char*> env;
        for (char** at = environ; *at != nullptr; ++at) env.push_back(*at);
        for (std::string& extra : environment) env.push_back(&extra[0]);
        env.push_back(nullptr);
        int spawned = posix_spawn(&pid, TALVO_SMSD_PATH, &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return false;
        Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            std::ifstream in(out);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("Device monitor thread started") != std::string::npos) {
                return true;
            }
            sleepMs(20);
        }
        return false;
    }

    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        sim.stop();
    }

    pid_t daemonPid() const { return pid; }
    std::string folder(const std::string& which) const { return spool + "/folders/" + which; }
    std::string modemLog() const { return sim.dir() + "/log"; }
    int commandCount() const { return countLines(modemLog(), "CMD "); }

    // Drops a message file into the outbox at once (a rename).
    void drop(const std::string& fileName, const std::string& text) {
        std::string staging = dir.at("staging");
        writeFileText(staging, "\n+36301234567\n" + text + "\n");
        std::rename(staging.c_str(), (folder("outbox") + "/" + fileName).c_str());
    }

    // Puts a received message into the first free slot of the modem; -1 when full.
    int storeMessage(const std::string& pdu) {
        modemsim::ControlDir control(sim.dir());
        return control.storeInFreeSlot(0, pdu, 1, kSlots);
    }

    bool setModemMode(const std::vector<std::string>& flags) { return sim.setMode(flags); }

    const std::string name;
    TempDir dir;
    // Added to the daemon's environment ("NAME=value").
    std::vector<std::string> environment;
    // Added to the simulated modem's flags.
    std::vector<std::string> simFlags;
    // The spool the daemon works on: its own unless set (before start()) to
    // one that other gateways' daemons share.
    std::string spool = dir.at("spool");

  private:
    void writeSettings() {
        writeFileText(dir.at("smsconf.ini"), "[gsmDevice]\ndeviceFile = " + sim.device() +
                                                 "\nspeed = 19200\nmemorysize = " +
                                                 std::to_string(kSlots) + "\n" + deviceSettings +
                                                 "[phoneNumbers]\nserviceCenter = " +
                                                 kServiceCentre + "\nphoneNumber = " + kOwnNumber +
                                                 "\n[directories]\nspool = " + spool + "\n");
    }

    std::string deviceSettings;
    SimProcess sim;
    pid_t pid = -1;
};

std::string deliverPdu(const std::string& text) {
    std::string pdu, error;
    modemsim::buildDeliver("+36701234567", text, modemsim::TextCoding::kGsm7, modemsim::PduTime(),
                           &pdu, &error);
    return pdu;
}

// --- the figures ---

// Time this thread has waited on a run queue, ready but not running, in ms.
double runQueueWaitMs() {
    std::ifstream stat("/proc/thread-self/schedstat");
    double running = 0, waiting = 0;
    stat >> running >> waiting;
    return waiting / 1e6;
}

void atRoundTrip() {
    progress("AT round trip");
    SimProcess sim;
    if (!sim.start()) return;
    GsmModem modem;
    modem.timings.pauseMs = 0;
    if (modem.connect(sim.device().c_str(), 115200, "AT", "AT", "AT") != 1) return;
    std::vector<double> times;
    std::vector<double> waits;  // on the run queue, during each round trip
    for (int i = 0; i < 3000; ++i) {
        double waitedBefore = runQueueWaitMs();
        Clock::time_point start = Clock::now();
        modem.sendCommand("AT");
        Clock::time_point end = Clock::now();
        if (i < 100) continue;  // a warm-up
        times.push_back(msBetween(start, end));
        waits.push_back(runQueueWaitMs() - waitedBefore);
    }
    modem.disconnect();
    report("at_round_trip_mean_ms", mean(times));
    report("at_round_trip_p99_ms", percentile(times, 0.99));
    // The tail is the scheduler's when the slowest round trips are those
    // that waited for a processor.
    std::vector<double> slowestWaits;
    double p99 = percentile(times, 0.99);
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i] >= p99) slowestWaits.push_back(waits[i]);
    }
    report("at_round_trip_slowest_run_queue_ms", mean(slowestWaits));
}

// One pass over `slots` empty slots: their round trips (measured) and the
// loop's one-second pause.
void passTimes() {
    for (int slots : {10, 50, 100}) {
        progress("pass over " + std::to_string(slots) + " empty slots");
        SimProcess sim;
        if (!sim.start({"--slots", std::to_string(slots)})) return;
        GsmModem modem;
        modem.timings.pauseMs = 0;
        if (modem.connect(sim.device().c_str(), 115200, "AT", "AT", "AT") != 1) return;
        TempDir dir;
        std::string spoolDir = dir.at("spool");
        std::string logPath = dir.at("smslog");
        createSpoolTreeQuietly(spoolDir);
        EventLog log(logPath.c_str());
        Settings settings;
        Spool spool(spoolDir.c_str());
        OutboxNotes notes;
        const std::unique_ptr<MessageForm> form = messageFormFor(settings.messages);
        PollingContext context{modem, spool, log, settings, *form, [] { return false; }, notes};
        std::vector<double> times;
        for (int i = 0; i < 21; ++i) {
            Clock::time_point start = Clock::now();
            pollSimSlots(context, slots);
            times.push_back(msBetween(start, Clock::now()));
        }
        modem.disconnect();
        // The median pass; the best of the runs shows the cost of a slot
        // with the least disturbance from other programs.
        report("pass_" + std::to_string(slots) + "_slots_ms", 1000 + median(times));
        report("pass_" + std::to_string(slots) + "_slots_best_ms",
               *std::min_element(times.begin(), times.end()));
    }
}

// Drop -> AT+CMGS, `samples` times, with a gap between the drops.
void dropToSend(Gateway& gateway, const std::string& key, int samples) {
    progress("drop -> AT+CMGS, " + gateway.name);
    LogFollower log(gateway.modemLog());
    log.skip();
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        sleepMs(150 + (i * 37) % 100);  // land at different moments of the pause
        Clock::time_point dropped = Clock::now();
        gateway.drop("DROP" + std::to_string(i), "drop " + std::to_string(i));
        Clock::time_point seen;
        if (!log.waitFor("CMD AT+CMGS=", 10000, &seen)) break;
        times.push_back(msBetween(dropped, seen));
    }
    report(key + "_median_ms", median(times));
    report(key + "_max_ms", times.empty() ? -1 : *std::max_element(times.begin(), times.end()));
}

// Slot -> inbox file: from the moment a message is in a slot until its file
// is in the inbox, `samples` times.
void slotToInbox(Gateway& gateway, const std::string& key, int samples, int timeoutMs) {
    progress("slot -> inbox, " + key);
    std::string inbox = gateway.folder("inbox");
    std::vector<double> times;
    const std::string pdu = deliverPdu("slot to inbox");
    for (int i = 0; i < samples; ++i) {
        sleepMs(100 + (i * 53) % 200);
        size_t before = namesIn(inbox).size();
        Clock::time_point stored = Clock::now();
        if (gateway.storeMessage(pdu) < 0) break;
        Clock::time_point deadline = stored + std::chrono::milliseconds(timeoutMs);
        bool filed = false;
        while (!filed && Clock::now() < deadline) {
            filed = namesIn(inbox).size() > before;
            if (!filed) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!filed) break;
        times.push_back(msBetween(stored, Clock::now()));
    }
    report(key + "_median_ms", median(times));
    report(key + "_max_ms", times.empty() ? -1 : *std::max_element(times.begin(), times.end()));
}

// Messages a minute while `count` outbox files are sent one after another.
void drain(Gateway& gateway, const std::string& key, int count) {
    progress("drain of " + std::to_string(count) + ", " + key);
    LogFollower log(gateway.modemLog());
    log.skip();
    for (int i = 0; i < count; ++i) gateway.drop("DRAIN" + std::to_string(i), "drain");
    Clock::time_point first, last;
    if (!log.waitFor("CMD AT+CMGS=", 30000, &first, 200)) return;
    for (int i = 1; i < count; ++i) {
        if (!log.waitFor("CMD AT+CMGS=", 30000, &last, 200)) return;
    }
    report(key + "_per_minute", (count - 1) * 60000.0 / msBetween(first, last));
}

// CPU, commands and memory of the gateways over `seconds` of idling.
void idle(std::vector<Gateway*> gateways, int seconds, const std::string& when) {
    progress("idle " + std::to_string(seconds) + " s, " + when);
    sleepMs(3000);  // let the last activity settle
    std::vector<double> cpuBefore;
    std::vector<int> commandsBefore;
    for (Gateway* g : gateways) {
        cpuBefore.push_back(cpuMs(g->daemonPid()));
        commandsBefore.push_back(g->commandCount());
    }
    sleepMs(seconds * 1000);
    for (size_t i = 0; i < gateways.size(); ++i) {
        Gateway* g = gateways[i];
        double perMinute = 60.0 / seconds;
        std::string key = g->name + "_" + when;
        report(key + "_cpu_ms_per_minute", (cpuMs(g->daemonPid()) - cpuBefore[i]) * perMinute);
        report(key + "_commands_per_minute", (g->commandCount() - commandsBefore[i]) * perMinute);
        report(key + "_vmrss_kb", kilobytes(g->daemonPid(), "status", "VmRSS:"));
        report(key + "_pss_kb", kilobytes(g->daemonPid(), "smaps_rollup", "Pss:"));
    }
}

// Passes `outgoing` sent and `incoming` received messages through the gateway.
void passMessages(Gateway& gateway, int outgoing, int incoming) {
    for (int i = 0; i < outgoing; ++i) gateway.drop("MANY" + std::to_string(i), "one of many");
    const std::string pdu = deliverPdu("one of many received");
    int stored = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::minutes(5);
    while (Clock::now() < deadline) {
        while (stored < incoming && gateway.storeMessage(pdu) >= 0) ++stored;
        bool done = stored == incoming &&
                    static_cast<int>(namesIn(gateway.folder("inbox")).size()) >= incoming &&
                    namesIn(gateway.folder("outbox")).empty();
        if (done) break;
        sleepMs(5);
    }
}

// Memory of the gateways now.
void memory(std::vector<Gateway*> gateways, const std::string& when) {
    for (Gateway* g : gateways) {
        report(g->name + "_" + when + "_vmrss_kb", kilobytes(g->daemonPid(), "status", "VmRSS:"));
        report(g->name + "_" + when + "_pss_kb",
               kilobytes(g->daemonPid(), "smaps_rollup", "Pss:"));
    }
}

void passThousand(Gateway& notify, Gateway& slots) {
    progress("1,000 messages through each daemon");
    std::thread throughNotify([&] { passMessages(notify, 600, 400); });
    std::thread throughSlots([&] { passMessages(slots, 600, 400); });
    throughNotify.join();
    throughSlots.join();
}

// --- large queues ---

// Slot -> inbox file while something else keeps the daemon busy: `samples`
// messages, one about every `gapMs`, until `busy` turns false.
void inboundDuring(Gateway& gateway, const std::string& key, const std::atomic<bool>& busy,
                   int gapMs) {
    std::string inbox = gateway.folder("inbox");
    std::vector<double> times;
    while (busy) {
        sleepMs(gapMs);
        size_t before = namesIn(inbox).size();
        // A text of its own each: the daemon takes the same PDU in the same
        // slot as the one it filed from there for a delete that was lost.
        const std::string pdu = deliverPdu("during the drain " + std::to_string(times.size()));
        Clock::time_point stored = Clock::now();
        if (gateway.storeMessage(pdu) < 0) break;
        Clock::time_point deadline = stored + std::chrono::seconds(60);
        bool filed = false;
        while (!filed && Clock::now() < deadline) {
            filed = namesIn(inbox).size() > before;
            if (!filed) sleepMs(1);
        }
        if (!filed) break;
        times.push_back(msBetween(stored, Clock::now()));
    }
    report(key + "_samples", static_cast<double>(times.size()));
    report(key + "_median_ms", median(times));
    report(key + "_max_ms", times.empty() ? -1 : *std::max_element(times.begin(), times.end()));
}

// `count` messages moved into the outbox at once (renames) while the
// daemon runs: the time from the first rename to the last AT+CMGS, the
// daemon's CPU over it, per message, and its largest VmRSS meanwhile.
void queueDrain(const std::string& key, int count, bool withInbound, int budgetS,
                const std::vector<std::string>& environment = {}) {
    progress("queue drain of " + std::to_string(count) + ", " + key);
    Gateway gateway(key, "readMode = notify\nsendPause = 0\n");
    gateway.environment = environment;
    if (!gateway.start()) {
        progress("the daemon did not start");
        return;
    }
    sleepMs(2000);
    const pid_t pid = gateway.daemonPid();
    report(key + "_idle_vmrss_kb", kilobytes(pid, "status", "VmRSS:"));
    const std::string outbox = gateway.folder("outbox");
    const std::string staging = gateway.folder("../staging");
    mkdir(staging.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        writeFileText(staging + "/Q" + std::to_string(i), "\n+36301234567\nqueued\n");
    }
    LogFollower log(gateway.modemLog());
    log.skip();
    const double cpuBefore = cpuMs(pid);
    std::atomic<bool> busy{true};
    std::thread inbound;
    if (withInbound) inbound = std::thread([&] { inboundDuring(gateway, key + "_inbound", busy, 500); });
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const std::string name = "Q" + std::to_string(i);
        std::rename((staging + "/" + name).c_str(), (outbox + "/" + name).c_str());
    }
    const double dropMs = msBetween(start, Clock::now());
    int sent = 0;
    double largestKb = 0;
    Clock::time_point last = start;
    // A drain slower than the budget is cut short: its figures then cover
    // the messages sent so far, with the rest still queued.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(budgetS);
    while (sent < count && Clock::now() < deadline) {
        for (const std::string& line : log.newLines()) {
            if (line.compare(0, 12, "CMD AT+CMGS=") == 0) {
                ++sent;
                last = Clock::now();
            }
        }
        largestKb = std::max(largestKb, kilobytes(pid, "status", "VmRSS:"));
        sleepMs(20);
    }
    busy = false;
    if (inbound.joinable()) inbound.join();
    const double cpu = cpuMs(pid) - cpuBefore;
    report(key + "_sent", sent);
    report(key + "_drop_ms", dropMs);
    report(key + "_drain_s", msBetween(start, last) / 1000);
    report(key + "_cpu_s", cpu / 1000);
    report(key + "_cpu_ms_per_message", sent > 0 ? cpu / sent : -1);
    report(key + "_largest_vmrss_kb", largestKb);
}

// One pass with `count` messages queued, as the loop runs it after a drop
// woke it: from the drop's rename to the first message handed to the modem
// and answered (the oldest queued), with the outbox watched (the queue
// learns the one new name) and without a watch (the queue lists the folder
// on every pass). For comparison, the plain listing of the folder oldest
// first that every pass made before the queue kept its order.
void passWithQueue(int count) {
    progress("a pass with " + std::to_string(count) + " queued");
    SimProcess sim;
    if (!sim.start({"--slots", std::to_string(kSlots)})) return;
    GsmModem modem;
    modem.timings.pauseMs = 0;
    modem.timings.sendPauseMs = 0;  // the phone's rest after a send is not the pass's cost
    if (modem.connect(sim.device().c_str(), 115200, "AT", "AT", "AT") != 1) return;
    TempDir dir;
    std::string spoolDir = dir.at("spool");
    createSpoolTreeQuietly(spoolDir);
    EventLog log(dir.at("smslog").c_str());
    Settings settings;
    Spool spool(spoolDir.c_str());
    OutboxNotes notes;
    const std::unique_ptr<MessageForm> form = messageFormFor(settings.messages);
    PollingContext context{modem, spool, log, settings, *form, [] { return false; }, notes};
    const std::string outbox = spool.folderPath(kOutboxFolder);
    for (int i = 0; i < count; ++i) {
        writeFileText(outbox + "/Q" + std::to_string(i), "\n+36301234567\nqueued\n");
    }
    // Their write-back is not a pass's cost: the first fsyncs would wait
    // for it.
    sync();
    const std::string staging = dir.at("staging");
    OutboxWatch watch(outbox.c_str());
    for (bool watched : {true, false}) {
        notes.queue.setWatched(watched);
        Clock::time_point listStart = Clock::now();
        int slices = 1;
        // On the clock sendOutbox gives the queue, so that no safety
        // listing falls due in the passes measured.
        while (!notes.queue.refresh(outbox, monotonicMs() / 1000, nullptr)) ++slices;
        const double listMs = msBetween(listStart, Clock::now());
        report(std::string("queue_pass_") + (watched ? "watched" : "unwatched") + "_first_listing_slices",
               slices);
        std::vector<double> times;
        for (int i = 0; i < 21; ++i) {
            writeFileText(staging, "\n+36301234567\nfresh\n");
            Clock::time_point dropped = Clock::now();
            std::rename(staging.c_str(), (outbox + "/FRESH" + std::to_string(i)).c_str());
            if (watched) watch.takeEvents(&notes.queue);
            else watch.takeEvents();
            sendOutbox(context, 1);
            times.push_back(msBetween(dropped, Clock::now()));
        }
        const std::string key = std::string("queue_pass_") + (watched ? "watched" : "unwatched");
        report(key + "_first_listing_ms", listMs);
        report(key + "_median_ms", median(times));
        report(key + "_max_ms", *std::max_element(times.begin(), times.end()));
    }
    std::vector<double> listings;
    for (int i = 0; i < 5; ++i) {
        Clock::time_point start = Clock::now();
        spool.messageNames(kOutboxFolder);
        listings.push_back(msBetween(start, Clock::now()));
    }
    report("queue_pass_old_listing_median_ms", median(listings));
    modem.disconnect();
}

// --- several modems, one queue ---

// `count` messages moved into one outbox at once, drained by `modems`
// daemons sharing the spool, each with its own simulated modem that answers
// every send `sendDelayMs` late (the network's time, which a real modem
// spends too): the time from the first rename to the last send's answer.
void sharedDrain(int modems, int count, int sendDelayMs) {
    const std::string key = "shared_" + std::to_string(modems);
    progress(std::to_string(count) + " messages through " + std::to_string(modems) +
             " modems on one spool");
    std::vector<std::unique_ptr<Gateway>> gateways;
    for (int i = 0; i < modems; ++i) {
        gateways.push_back(std::make_unique<Gateway>(key + "_" + std::to_string(i),
                                                     "readMode = notify\nsendPause = 0\n"));
        gateways.back()->simFlags = {"--set", "send-delay=" + std::to_string(sendDelayMs)};
        if (i > 0) gateways.back()->spool = gateways[0]->spool;
        if (!gateways.back()->start()) {
            progress("a daemon did not start");
            return;
        }
    }
    sleepMs(2000);
    const std::string outbox = gateways[0]->folder("outbox");
    const std::string staging = gateways[0]->dir.at("staging");
    mkdir(staging.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        writeFileText(staging + "/S" + std::to_string(i), "\n+36301234567\nshared\n");
    }
    std::vector<std::unique_ptr<LogFollower>> logs;
    for (auto& gateway : gateways) {
        logs.push_back(std::make_unique<LogFollower>(gateway->modemLog()));
        logs.back()->skip();
    }
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const std::string name = "S" + std::to_string(i);
        std::rename((staging + "/" + name).c_str(), (outbox + "/" + name).c_str());
    }
    int accepted = 0;
    Clock::time_point last = start;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(600);
    while (accepted < count && Clock::now() < deadline) {
        for (auto& log : logs) {
            for (const std::string& line : log->newLines()) {
                if (line.compare(0, 9, "ACCEPTED ") == 0) ++accepted;
            }
        }
        // A send's answer comes sendDelayMs after its ACCEPTED line.
        last = Clock::now();
        sleepMs(20);
    }
    const double seconds = msBetween(start, last) / 1000;
    report(key + "_accepted", accepted);
    report(key + "_drain_s", seconds);
    report(key + "_messages_per_s", seconds > 0 ? accepted / seconds : -1);
    double load[1] = {-1};
    getloadavg(load, 1);
    report(key + "_load_average", load[0]);
}

void largeQueues(int largest, int budgetS) {
    queueDrain("queue_100", 100, false, budgetS);
    queueDrain("queue_10000", 10000, false, budgetS);
    queueDrain("queue_largest", largest, true, budgetS);
    report("queue_largest_count", largest);
    passWithQueue(largest);
#ifdef TALVO_NO_INOTIFY_PATH
    const std::vector<std::string> noInotify = {std::string("LD_PRELOAD=") + TALVO_NO_INOTIFY_PATH};
    queueDrain("queue_noinotify_100", 100, false, budgetS, noInotify);
    // Four messages a pass and a pass a second: the largest queue is never
    // drained within any budget; its figures cover a few minutes.
    queueDrain("queue_noinotify_largest", largest, true, std::min(budgetS, 300), noInotify);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::strcmp(argv[1], "passes") == 0) {
        passTimes();
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "queuepass") == 0) {
        passWithQueue(std::atoi(argv[2]));
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "queuedrain") == 0) {
        std::vector<std::string> environment;
#ifdef TALVO_NO_INOTIFY_PATH
        if (argc > 4 && std::strcmp(argv[4], "noinotify") == 0)
            environment = {std::string("LD_PRELOAD=") + TALVO_NO_INOTIFY_PATH};
#endif
        queueDrain(environment.empty() ? "queue_largest" : "queue_noinotify_largest",
                   std::atoi(argv[2]), true, argc > 3 ? std::max(10, std::atoi(argv[3])) : 1800,
                   environment);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "modems") == 0) {
        const int count = argc > 2 ? std::max(4, std::atoi(argv[2])) : 200;
        const int delayMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 250;
        sharedDrain(1, count, delayMs);
        sharedDrain(4, count, delayMs);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "queue") == 0) {
        largeQueues(argc > 2 ? std::max(100, std::atoi(argv[2])) : 100000,
                    argc > 3 ? std::max(10, std::atoi(argv[3])) : 1800);
        return 0;
    }
    int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (idleSeconds <= 0) idleSeconds = 60;

    atRoundTrip();
    passTimes();

    // The read modes side by side; a send pause of 0 lets the 1,000 messages
    // pass quickly. Every other setting is the default.
    Gateway notify("notify", "readMode = notify\nsendPause = 0\n");
    Gateway slots("slots", "readMode = slots\nsendPause = 0\n");
    progress("starting the daemons");
    if (!notify.start() || !slots.start()) {
        std::fprintf(stderr, "a daemon or simulated modem did not start\n");
        return 1;
    }
    idle({&notify, &slots}, idleSeconds, "start");

    dropToSend(notify, "drop_notify", 15);
    dropToSend(slots, "drop_slots", 15);
    slotToInbox(notify, "inbox_cmti", 10, 10000);
    slotToInbox(slots, "inbox_slots", 5, 10000);
    notify.setModemMode({"drop-indications"});
    slotToInbox(notify, "inbox_no_cmti", 2, 40000);
    notify.setModemMode({});
    drain(notify, "drain_pause_0", 100);
    {
        Gateway paced("paced", "readMode = notify\n");  // sendPause 2000
        if (paced.start()) drain(paced, "drain_pause_2000", 8);
    }

    passThousand(notify, slots);
    idle({&notify, &slots}, idleSeconds, "after1000");
    // A second thousand: memory that grew with the first and not with the
    // second was the heap's first use, not a leak.
    passThousand(notify, slots);
    sleepMs(3000);
    memory({&notify, &slots}, "after2000");
    return 0;
}
