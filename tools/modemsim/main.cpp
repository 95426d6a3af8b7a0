// talvo-modemsim: a simulated GSM modem on a pseudo-terminal, for running and
// testing the gateway without hardware. Run "talvo-modemsim" alone for usage.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/deliver_options.h"
#include "tools/modemsim/dir_watch.h"
#include "tools/modemsim/final_results.h"
#include "tools/modemsim/late_answers.h"
#include "tools/modemsim/line_settings.h"
#include "tools/modemsim/message_stores.h"
#include "tools/modemsim/modem_session.h"
#include "tools/modemsim/modem_settings.h"
#include "tools/modemsim/pdu_builder.h"
#include "tools/modemsim/pty_device.h"
#include "tools/modemsim/slot_watch.h"
#include "tools/modemsim/urc_list.h"

using namespace modemsim;

namespace {

// Printed to stderr after every usage error, below the line that names the problem.
const char kUsage[] =
    "usage:\n"
    "  talvo-modemsim run DIR [--link PATH] [--latency MS] [--no-echo] [--silent] [--fail-send]\n"
    "                         [--ignore-first-at] [--cmgf-error] [--slots N] [--slots-from-zero]\n"
    "                         [--no-prompt] [--empty=ok|error|cms|cme] [--refuse-send=K]\n"
    "                         [--send-error=N] [--cnmi=ok|error|cms] [--drop-indications]\n"
    "                         [--set KEY=VALUE]...\n"
    "  talvo-modemsim deliver DIR NUMBER (TEXT | --text-file PATH) [--ucs2 | --gsm7]\n"
    "                         [--ref N] [--ref16] [--parts LIST] [--time 'YYYY-MM-DD "
    "HH:MM:SS[+HH:MM]']\n"
    "                         [--store SM|ME|SR] [--class 0-3]\n"
    "                                      a text too long for one SMS goes as concatenated "
    "parts,\n"
    "                                      one slot each; prints one slot number a line\n"
    "  talvo-modemsim report DIR NUMBER REF STATUS [--pending] [--store SM|ME|SR]\n"
    "  talvo-modemsim pdu DIR HEX [SLOT] [--store SM|ME|SR] [--stat 0-3]\n"
    "  talvo-modemsim mode DIR [FLAG...]   flags: silent fail-send no-echo ignore-first-at\n"
    "                                      cmgf-error latency=MS slots-from-zero no-prompt\n"
    "                                      empty=ok|error|cms|cme refuse-send=K send-error=N\n"
    "                                      cnmi=ok|error|cms drop-indications (none = normal)\n"
    "  talvo-modemsim late DIR COMMAND MS  (COMMAND: a command line, or PDU)\n"
    "  talvo-modemsim late DIR --clear\n"
    "  talvo-modemsim urc DIR TEXT [--at WHERE] [--times N]\n"
    "                                      WHERE: now prompt before=COMMAND inside=COMMAND\n"
    "                                      after=COMMAND; N = 0: every time\n"
    "  talvo-modemsim urc DIR --clear\n"
    "  talvo-modemsim set DIR KEY=VALUE... real-modem behaviours (KEY= removes one):\n"
    "                                      sim-busy=S cpin-busy=error|not-ready pin=PIN puk=PUK\n"
    "                                      cmee=0|1|2 imei=DIGITS creg=STAT cereg=STAT\n"
    "                                      csq=RSSI,BER operator=NAME act=N unregistered-error=N\n"
    "                                      errors=N|all error-answer=TEXT me-slots=N me-base=0|1\n"
    "                                      sr-slots=N sr-base=0|1 cnma-timeout=MS redeliveries=N\n"
    "                                      send-delay=MS refuse-sends=N refuse-to=NUMBER\n"
    "                                      refuse-error=N refuse-deletes=N\n"
    "  talvo-modemsim set DIR --clear\n"
    "  talvo-modemsim final DIR COMMAND RESULT   RESULT: 'COMMAND NOT SUPPORT', 'NO CARRIER',\n"
    "                                      BUSY, 'NO ANSWER', 'NO DIALTONE', ERROR\n"
    "  talvo-modemsim final DIR --clear\n"
    "  talvo-modemsim restart DIR [LINE...]  back to the power-on state, sending LINEs\n"
    "  talvo-modemsim hangup DIR MS        the device goes away, a new one comes MS ms later\n";

// Exit code 1 is for an operation that failed; exit code 2 is for bad arguments.
const int kExitFailure = 1;
const int kExitUsage = 2;
// The longest poll wait. When nothing becomes ready in that time, serve checks for hang-up,
// restart, URCs and waiting indications.
const int kPollMs = 200;
// How often at most the modem looks at what comes with time (ModemSession::tick).
const int kTickMs = 100;
// The status each stored message gets unless --stat chooses another.
const int kUnreadStat = 0;
// A slot value that tells store() to take the first free slot in the chosen range.
const int kFirstFreeSlot = -1;

// Set by the signal handlers and by hangUpIfAsked, and tested by serve's loop; volatile
// sig_atomic_t makes the handler's write visible there.
volatile sig_atomic_t stopRequested = 0;

void onStop(int) { stopRequested = 1; }

int usage(const char* problem) {
    std::fprintf(stderr, "talvo-modemsim: %s\n%s", problem, kUsage);
    return kExitUsage;
}

int fail(const std::string& problem) {
    std::fprintf(stderr, "talvo-modemsim: %s\n", problem.c_str());
    return kExitFailure;
}

// Accepts only 1 to 9 decimal digits, so atoi cannot overflow an int (at most 999999999) and signs
// or blanks are refused. For example, "007" gives 7 and "-1" fails.
bool parseCount(const std::string& text, int low, int high, int* value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    *value = std::atoi(text.c_str());
    return *value >= low && *value <= high;
}

// Bytes below space and DEL count as control characters. The cast to unsigned keeps bytes above
// 0x7F, such as UTF-8, from reading as negative, so they pass.
bool hasControlCharacters(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) return true;
    }
    return false;
}

// "--empty=...", "--refuse-send=..." and "--send-error=...": flags of
// `run` written with their value.
bool takesValueFlag(const std::string& arg) {
    // Matches on the prefix including '='. A bare "--cnmi" does not match here and falls to run's
    // generic flag branch.
    for (const char* name : {"--empty=", "--refuse-send=", "--send-error=", "--cnmi="}) {
        if (arg.compare(0, std::strlen(name), name) == 0) return true;
    }
    return false;
}

PduTime currentTime() { return localTimeNow(); }

// SIGTERM and SIGINT only set the flag, so serve leaves its loop and run can remove the link. A
// signal also interrupts poll, which returns -1. SIGPIPE is ignored, so a write with no reader
// fails instead of ending the process.
void installStopHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Points `link` at `device`; an old symbolic link there is replaced, any other file is kept.
bool makeLink(const std::string& link, const std::string& device, std::string* error) {
    struct stat info;
    // lstat inspects the link itself, not the file it points at.
    if (lstat(link.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            *error = link + ": exists and is not a symbolic link";
            return false;
        }
        // The result of unlink is not checked; if the old link remains, symlink fails and its
        // error is reported.
        unlink(link.c_str());
    }
    if (symlink(device.c_str(), link.c_str()) != 0) {
        *error = link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Removes the link only while it still points at `device`, so a link re-pointed elsewhere is left
// alone. A missing link or a non-link makes readlink fail, and nothing happens.
void removeLinkIfOurs(const std::string& link, const std::string& device) {
    char target[512];
    // readlink does not add a terminator, so one byte is kept free for '\0'; a longer target is
    // cut to 511 bytes.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0) return;
    target[n] = '\0';
    if (device == target) unlink(link.c_str());
}

// Where a client command stores: the folder of a store (--store, SM by
// default) and its slot range.
struct StoreChoice {
    // Defaults to the SIM folder and slots 1..kDefaultSlots; takeStoreChoice replaces folder,
    // first and count on success.
    std::string folder = "sim";
    int first = 1;
    int count = ControlDir::kDefaultSlots;
    int stat = kUnreadStat;  // --stat
};

// Takes "--store NAME" and, when `withStat`, "--stat N" out of `args` (those
// before a "--"); false with `error` when one is not valid.
bool takeStoreChoice(const ControlDir& dir, std::vector<std::string>* args, bool withStat,
                     StoreChoice* choice, std::string* error) {
    // SM unless --store names another store.
    std::string name = "SM";
    std::vector<std::string> rest;
    for (size_t i = 0; i < args->size(); ++i) {
        const std::string& arg = (*args)[i];
        bool hasValue = i + 1 < args->size();
        // Everything from "--" on, including the "--" itself, is passed through unexamined.
        if (arg == "--") {
            rest.insert(rest.end(), args->begin() + static_cast<long>(i), args->end());
            break;
        }
        // A trailing "--store" or "--stat" with no value falls to the else branch and stays in the
        // remaining words.
        if (arg == "--store" && hasValue) {
            name = (*args)[++i];
        } else if (arg == "--stat" && withStat && hasValue) {
            if (!parseCount((*args)[++i], 0, 3, &choice->stat)) {
                *error = "--stat must be 0-3";
                return false;
            }
        } else {
            rest.push_back(arg);
        }
    }
    // A store's slot numbers come from the mode flags and settings currently in DIR, so they are
    // read on each call.
    MessageStores stores(dir, dir.readFlags(), readSettings(dir));
    choice->folder = MessageStores::folderOf(name);
    std::vector<int> indexes = stores.indexes(name);
    if (choice->folder.empty() || indexes.empty()) {
        *error = "--store must be SM, or ME / SR when set me-slots / sr-slots gave them slots";
        return false;
    }
    // Only the first index and the count are kept; callers use the range first..first+count-1.
    choice->first = indexes.front();
    choice->count = static_cast<int>(indexes.size());
    // On success `args` keeps only the words not consumed; on any failure it is left as given.
    args->swap(rest);
    return true;
}

// Hands what comes from the line to the session.
// Logs "LINE <rate> <flow>" when the host changed the line's settings: it
// sets them when it opens the line, before its first command.
void noteLineSettings(PtyDevice& pty, const ControlDir& dir, LineWatch& line) {
    const std::string changed = line.changed(pty.masterFd());
    if (!changed.empty()) dir.appendLog("LINE " + changed);
}

void takeInput(PtyDevice& pty, const ControlDir& dir, ModemSession& session, LineWatch& line) {
    char data[4096];
    size_t length = 0;
    const PtyDevice::Input input = pty.readInput(data, sizeof data, &length);
    // Settings are checked only when data arrives, since the host sets the line before its first
    // command. A change made while the host is silent is logged with its next data.
    if (input == PtyDevice::Input::kData) {
        noteLineSettings(pty, dir, line);
    }
    switch (input) {
        case PtyDevice::Input::kData:
            session.receive(data, length);
            break;
        case PtyDevice::Input::kLineFlushed:
            session.lineOpened();
            break;
        case PtyDevice::Input::kFailed:
            // The pause also keeps a read that keeps failing from spinning the loop.
            usleep(kPollMs * 1000);  // should not happen while we hold the terminal side
            break;
        case PtyDevice::Input::kNothing:
            break;
    }
}

// DIR/hangup: the device goes away, and a new one comes the given
// milliseconds later behind the same link, as a USB modem that
// re-enumerates; the modem behind it starts afresh. False when it was not
// asked for.
bool hangUpIfAsked(PtyDevice& pty, const ControlDir& dir, const std::string& link,
                   ModemSession& session) {
    std::string text;
    // The file's presence is the request. It is removed at once, so one request causes one
    // hang-up.
    if (!readFile(dir.file("hangup"), &text)) return false;
    unlink(dir.file("hangup").c_str());
    int ms = 0;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!parseCount(text, 0, 600000, &ms)) ms = 0;
    dir.appendLog("HANGUP " + std::to_string(ms));
    // The link is removed before the device closes, so during the wait it never points at a closed
    // device.
    if (!link.empty()) removeLinkIfOurs(link, pty.path());
    pty.close();
    // Waits in 10 ms steps so a stop request ends the wait early; for example, 250 ms takes 25
    // steps.
    for (int waited = 0; waited < ms && !stopRequested; waited += 10) usleep(10 * 1000);
    std::string error;
    if (!pty.open(&error)) {
        dir.appendLog("WARN no new device: " + error);
        // With no device there is nothing to serve, so the loop is told to end.
        stopRequested = 1;
        return true;
    }
    // The new device's path can differ from the old one, so both DIR's device record and the link
    // are rewritten.
    dir.writeDevice(pty.path());
    if (!link.empty() && !makeLink(link, pty.path(), &error)) dir.appendLog("WARN " + error);
    dir.appendLog("DEVICE " + pty.path());
    // The session returns to its power-on state with no lines to send.
    session.restart({});
    return true;
}

// Answers on the line until a stop is requested. Wakes for input, for a
// write into the control directory (a new "now" entry in DIR/urc, a
// restart or hang-up asked for), for a slot filled in one of the stores,
// when a late answer is due, and every kPollMs.
void serve(PtyDevice& pty, const ControlDir& dir, const std::string& link) {
    // Everything the session answers goes straight to the master side of the pseudo-terminal.
    ModemSession session(dir, [&pty](const std::string& text) { pty.write(text); });
    DirWatch watch;
    watch.open(dir.path());
    const char* const kFolders[] = {"sim", "me", "sr"};
    // There is one watch per store folder, in the same order as kFolders and as ready[2..4].
    SlotWatch slots[3];
    for (int i = 0; i < 3; ++i) slots[i].open(dir.file(kFolders[i]));
    LineWatch line;
    auto lastTick = std::chrono::steady_clock::now();
    while (!stopRequested) {
        // The set is rebuilt on every pass because a hang-up replaces the master descriptor.
        struct pollfd ready[5] = {{pty.masterFd(), POLLIN | POLLPRI, 0},
                                  {watch.fd(), POLLIN, 0},
                                  {slots[0].fd(), POLLIN, 0},
                                  {slots[1].fd(), POLLIN, 0},
                                  {slots[2].fd(), POLLIN, 0}};
        int waitMs = kPollMs;
        // A negative value means nothing is due. Otherwise poll wakes by the earlier of the late
        // answer and the automatic report, for example after 35 ms instead of 200.
        for (int dueMs : {session.msUntilLateAnswer(), session.msUntilAutoReport()}) {
            if (dueMs >= 0 && dueMs < waitMs) waitMs = dueMs;
        }
        int count = poll(ready, 5, waitMs);
        // A signal interrupted poll; continuing lets the loop test stopRequested.
        if (count < 0) continue;
        std::vector<std::string> written;
        // These are the names written into DIR since the last pass; none are read when the watch
        // did not wake.
        if (ready[1].revents != 0) written = watch.takeNames();
        auto was = [&written](const char* name) {
            return std::find(written.begin(), written.end(), name) != written.end();
        };
        // On a timeout these requests are checked even without a write event for them.
        if (count == 0 || was("hangup")) {
            // After a hang-up the descriptors in `ready` are stale, so the pass starts over.
            if (hangUpIfAsked(pty, dir, link, session)) continue;
        }
        if (count == 0 || was("restart")) session.restartIfAsked();
        if (count == 0 || was("urc")) session.sendWaitingUrcs();
        // Waiting indications are sent only when nothing became ready during the whole wait.
        if (count == 0) session.sendWaitingIndications();
        for (int i = 0; i < 3; ++i) {
            if (ready[2 + i].revents == 0) continue;
            // Each newly filled slot is passed with its folder; for example, slot 3 in "me"
            // becomes slotStored(3, "me").
            for (int slot : slots[i].takeFilledSlots()) session.slotStored(slot, kFolders[i]);
        }
        // Input is handled after the control-directory and slot events of the same pass.
        if (ready[0].revents != 0) takeInput(pty, dir, session, line);
        // These run on every pass, woken or not; the session decides whether anything is due.
        session.sendDueAnswer();
        session.storeDueReports();
        auto now = std::chrono::steady_clock::now();
        // tick is limited to one call per kTickMs, however often poll returns.
        if (now - lastTick >= std::chrono::milliseconds(kTickMs)) {
            lastTick = now;
            session.tick();
        }
    }
}

int run(const ControlDir& dir, const std::vector<std::string>& args) {
    ModemFlags flags;
    std::string link;
    std::vector<std::string> settings;
    int slots = ControlDir::kDefaultSlots;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = i + 1 < args.size();
        // --link, --set, --latency and --slots take the next word. Without one, the word falls to
        // the later branches.
        if (arg == "--link" && hasValue) {
            link = args[++i];
        } else if (arg == "--set" && hasValue) {
            settings.push_back(args[++i]);
            if (!validSetting(settings.back())) return usage(("bad --set " + settings.back()).c_str());
        } else if (arg == "--latency" && hasValue) {
            if (!parseCount(args[++i], 0, 600000, &flags.latencyMs)) return usage("bad --latency");
        } else if (arg == "--slots" && hasValue) {
            if (!parseCount(args[++i], 1, 1000, &slots)) return usage("bad --slots");
        } else if (takesValueFlag(arg)) {
            if (!flags.set(arg.substr(2))) return usage(("bad " + arg).c_str());
        } else if (arg.compare(0, 2, "--") != 0 || !flags.set(arg.substr(2)) ||
                   arg.find('=') != std::string::npos) {
            return usage(("unknown option " + arg).c_str());
        }
    }
    std::string error;
    PtyDevice pty;
    // Creates DIR first, then the pseudo-terminal; either failure ends with exit code 1.
    if (!dir.create(&error) || !pty.open(&error)) return fail(error);
    // Restart and hang-up requests left from an earlier run are removed, so serve does not act on
    // them at once.
    unlink(dir.file("restart").c_str());
    unlink(dir.file("hangup").c_str());
    // DIR is reset to this run's device, slot count, flags and settings. Old settings are cleared
    // before the --set values are written, so none carry over.
    if (!dir.writeDevice(pty.path()) || !dir.writeSlotCount(slots) || !dir.writeFlags(flags) ||
        !clearSettings(dir) || !changeSettings(dir, settings)) {
        return fail("cannot write into " + dir.path());
    }
    if (!link.empty() && !makeLink(link, pty.path(), &error)) return fail(error);
    // The handlers are installed only once the device is set up; a signal before then ends the
    // process in the default way.
    installStopHandlers();
    // The device path is the only line on stdout, and it is flushed so a script reading the pipe
    // gets it before serving starts.
    std::printf("%s\n", pty.path().c_str());
    std::fflush(stdout);

    serve(pty, dir, link);
    // Reached after a stop signal or a failed reopen; the path may then be a reopened device's.
    if (!link.empty()) removeLinkIfOurs(link, pty.path());
    return 0;
}

// With kFirstFreeSlot the first free slot in the choice's range is taken. Otherwise the given slot
// is written and a failure becomes -1, so both cases end in the same negative check.
int store(const ControlDir& dir, const std::string& pdu, int slot, const StoreChoice& choice) {
    std::string error;
    if (!dir.create(&error)) return fail(error);
    if (slot == kFirstFreeSlot)
        slot = dir.storeInFreeSlot(choice.stat, pdu, choice.first, choice.count, choice.folder);
    else if (!dir.storeSlot(slot, choice.stat, pdu, choice.folder))
        slot = -1;
    if (slot < 0) return fail("no free slot in " + dir.file(choice.folder) + " (or it cannot be written)");
    std::printf("%d\n", slot);
    return 0;
}

// The text to deliver: TEXT, or the --text-file's bytes as they are.
bool deliverText(const DeliverOptions& options, std::string* text, std::string* error) {
    if (options.textFile.empty()) {
        *text = options.text;
        return true;
    }
    if (readFile(options.textFile, text)) return true;
    *error = options.textFile + ": " + std::strerror(errno);
    return false;
}

// --gsm7 or --ucs2 wins; otherwise codingFor picks the coding from the text.
TextCoding deliverCoding(const DeliverOptions& options, const std::string& text) {
    switch (options.coding) {
        case DeliverOptions::Coding::kGsm7:
            return TextCoding::kGsm7;
        case DeliverOptions::Coding::kUcs2:
            return TextCoding::kUcs2;
        case DeliverOptions::Coding::kAuto:
            break;
    }
    return codingFor(text);
}

// Stores the parts `order` names (all, in order, when empty) each into the
// first free slot and prints each slot number on a line of its own.
int storeParts(const ControlDir& dir, const std::vector<std::string>& pdus,
               const std::vector<int>& order, const StoreChoice& choice) {
    // With no --parts list every part goes once, in order; for example, three PDUs give the order
    // 1, 2, 3.
    std::vector<int> parts = order;
    if (parts.empty()) {
        for (size_t part = 1; part <= pdus.size(); ++part) parts.push_back(static_cast<int>(part));
    }
    // Every part number is checked before anything is stored. For example, --parts 2,4 on a
    // three-part text fails on 4 and stores nothing.
    for (int part : parts) {
        if (part > static_cast<int>(pdus.size())) {
            return fail("the text has " + std::to_string(pdus.size()) +
                        (pdus.size() == 1 ? " part" : " parts") + ", no part " +
                        std::to_string(part));
        }
    }
    std::string error;
    if (!dir.create(&error)) return fail(error);
    // A number repeated in the list stores that part again, in another slot.
    for (int part : parts) {
        int slot = dir.storeInFreeSlot(choice.stat, pdus[part - 1], choice.first, choice.count,
                                       choice.folder);
        if (slot < 0) {
            return fail("no free slot in " + dir.file(choice.folder) + " for part " + std::to_string(part) +
                        " (or it cannot be written)");
        }
        std::printf("%d\n", slot);
        // Flushed after each part, so a reader sees each slot as soon as it is stored, even if a
        // later part then fails.
        std::fflush(stdout);
    }
    return 0;
}

int deliver(const ControlDir& dir, std::vector<std::string> args) {
    DeliverOptions options;
    StoreChoice choice;
    std::string text, error;
    // --store is taken out first, so parseDeliverOptions never sees it.
    if (!takeStoreChoice(dir, &args, false, &choice, &error)) return usage(error.c_str());
    if (!parseDeliverOptions(args, &options, &error)) return usage(error.c_str());
    if (!deliverText(options, &text, &error)) return fail(error);
    Concatenation concatenation;
    concatenation.reference16 = options.reference16;
    concatenation.reference = options.reference;
    // A negative reference means none was given. The next one comes from DIR's counter, cut to
    // 0-255 unless --ref16 is set; for example, 300 becomes 44.
    if (concatenation.reference < 0) {
        if (!dir.create(&error)) return fail(error);
        int next = dir.takeConcatReference();
        concatenation.reference = options.reference16 ? next : next % 256;
    }
    std::vector<std::string> pdus;
    if (!buildDeliverParts(options.number, text, deliverCoding(options, text), concatenation,
                           options.hasTime ? options.time : currentTime(), &pdus, &error)) {
        return fail(error);
    }
    if (options.messageClass >= 0) {
        // --class is applied to every part after the parts are built.
        for (std::string& pdu : pdus) setMessageClass(options.messageClass, &pdu);
    }
    return storeParts(dir, pdus, options.parts, choice);
}

int report(const ControlDir& dir, std::vector<std::string> args) {
    StoreChoice choice;
    std::string error;
    if (!takeStoreChoice(dir, &args, false, &choice, &error)) return usage(error.c_str());
    std::vector<std::string> plain;
    bool pending = false;
    // --pending may stand anywhere; the other words must be NUMBER, REF and STATUS in that order.
    for (const std::string& arg : args) {
        if (arg == "--pending")
            pending = true;
        else
            plain.push_back(arg);
    }
    int reference = 0, status = 0;
    if (plain.size() != 3 || !parseCount(plain[1], 0, 255, &reference) ||
        !parseCount(plain[2], 0, 255, &status)) {
        return usage("report needs NUMBER, REF (0-255) and STATUS (0-255)");
    }
    std::string pdu;
    if (!buildStatusReport(plain[0], reference, status, pending, currentTime(), &pdu, &error)) {
        return fail(error);
    }
    // A status report always goes into the first free slot of the chosen store.
    return store(dir, pdu, kFirstFreeSlot, choice);
}

int storeRaw(const ControlDir& dir, std::vector<std::string> args) {
    int slot = kFirstFreeSlot;
    StoreChoice choice;
    std::string error;
    if (!takeStoreChoice(dir, &args, true, &choice, &error)) return usage(error.c_str());
    // After --store and --stat are taken out, one or two words must remain.
    if (args.empty() || args.size() > 2) return usage("pdu needs HEX and an optional SLOT");
    // An explicit SLOT must lie in the store's range; for example, first 1 and count 20 allow 1 to
    // 20.
    if (args.size() == 2 &&
        !parseCount(args[1], choice.first, choice.first + choice.count - 1, &slot)) {
        return usage("SLOT must be one of the store's slot numbers");
    }
    const std::string& text = args[0];
    // Only blanks and control characters are refused; the word is stored as given.
    if (text.find(' ') != std::string::npos || hasControlCharacters(text)) {
        return usage("HEX must be one word without blanks or control characters");
    }
    if (text.empty()) return usage("HEX must not be empty");
    return store(dir, text, slot, choice);
}

int setMode(const ControlDir& dir, const std::vector<std::string>& args) {
    // A fresh ModemFlags, so every flag not named goes back to normal; "mode DIR" with no flags
    // resets them all.
    ModemFlags flags;
    for (const std::string& arg : args) {
        if (!flags.set(arg)) return usage(("unknown flag " + arg).c_str());
    }
    std::string error;
    if (!dir.create(&error)) return fail(error);
    return dir.writeFlags(flags) ? 0 : fail("cannot write " + dir.path() + "/mode");
}

// "late DIR COMMAND MS" or "late DIR --clear".
int addLateAnswer(const ControlDir& dir, const std::vector<std::string>& args) {
    LateAnswers late(dir);
    if (args.size() == 1 && args[0] == "--clear") {
        return late.clear() ? 0 : fail("cannot clear " + dir.file("late"));
    }
    int ms = 0;
    // COMMAND must be non-empty and one line, since each entry is one line of DIR/late.
    if (args.size() != 2 || args[0].empty() || hasControlCharacters(args[0]) ||
        !parseCount(args[1], 0, LateAnswers::kMaxMs, &ms)) {
        return usage("late needs COMMAND (one line) and MS (0-600000), or --clear");
    }
    std::string error;
    // DIR is created only after the arguments pass, so a rejected call creates nothing.
    if (!dir.create(&error)) return fail(error);
    return late.add(args[0], ms) ? 0 : fail("cannot write " + dir.file("late"));
}

// "urc DIR TEXT [--at WHERE] [--times N]" or "urc DIR --clear".
int addUrc(const ControlDir& dir, const std::vector<std::string>& args) {
    UrcList urcs(dir);
    if (args.size() == 1 && args[0] == "--clear") {
        return urcs.clear() ? 0 : fail("cannot clear " + dir.file("urc"));
    }
    std::vector<std::string> plain;
    std::string where = "now";
    std::string timesText = "1";
    // --at and --times take the next word; every other word counts as TEXT, and exactly one must
    // remain.
    for (size_t i = 0; i < args.size(); ++i) {
        bool hasValue = i + 1 < args.size();
        if (args[i] == "--at" && hasValue) {
            where = args[++i];
        } else if (args[i] == "--times" && hasValue) {
            timesText = args[++i];
        } else {
            plain.push_back(args[i]);
        }
    }
    int times = 0;
    if (plain.size() != 1 || plain[0].empty() || hasControlCharacters(plain[0])) {
        return usage("urc needs one TEXT without control characters, or --clear");
    }
    if (!UrcList::validWhere(where) || hasControlCharacters(where)) {
        return usage(("bad --at " + where).c_str());
    }
    // A count of 0 means every time, and it is refused for "now". For example, "--at now --times
    // 0" fails while "--at prompt --times 0" passes.
    if (!parseCount(timesText, where == "now" ? 1 : 0, UrcList::kMaxTimes, &times)) {
        return usage("bad --times (1-1000 for now, else 0-1000; 0 = every time)");
    }
    std::string error;
    if (!dir.create(&error)) return fail(error);
    return urcs.add(plain[0], where, times) ? 0 : fail("cannot write " + dir.file("urc"));
}

// "set DIR KEY=VALUE..." or "set DIR --clear".
int changeModemSettings(const ControlDir& dir, const std::vector<std::string>& args) {
    std::string error;
    if (args.size() == 1 && args[0] == "--clear") {
        return clearSettings(dir) ? 0 : fail("cannot clear " + dir.file("settings"));
    }
    if (args.empty()) return usage("set needs KEY=VALUE, or --clear");
    for (const std::string& arg : args) {
        // The key is the part before '=', or the whole word when there is no '='.
        const std::string key = arg.substr(0, arg.find('='));
        // A bare "KEY=" skips validSetting, since it removes that setting; any "KEY=VALUE" must be
        // valid.
        if (arg.find('=') == std::string::npos ||
            (arg.size() > key.size() + 1 && !validSetting(arg))) {
            return usage(("bad setting " + arg).c_str());
        }
    }
    if (!dir.create(&error)) return fail(error);
    // An unknown key is reported by changeSettings, after DIR has been created.
    if (!changeSettings(dir, args)) return usage("unknown setting");
    return 0;
}

// "final DIR COMMAND RESULT" or "final DIR --clear".
int addFinalResult(const ControlDir& dir, const std::vector<std::string>& args) {
    FinalResults finals(dir);
    if (args.size() == 1 && args[0] == "--clear") {
        return finals.clear() ? 0 : fail("cannot clear " + dir.file("final"));
    }
    // COMMAND must be non-empty and one line, and RESULT must be one that FinalResults accepts.
    if (args.size() != 2 || args[0].empty() || hasControlCharacters(args[0]) ||
        !FinalResults::validResult(args[1])) {
        return usage("final needs COMMAND and a RESULT, or --clear");
    }
    std::string error;
    if (!dir.create(&error)) return fail(error);
    return finals.add(args[0], args[1]) ? 0 : fail("cannot write " + dir.file("final"));
}

// "restart DIR [LINE...]": the lines the modem sends once back at power-on.
int askRestart(const ControlDir& dir, const std::vector<std::string>& lines) {
    std::string text;
    // Each LINE is written followed by '\n'; with no LINE the restart file is written empty.
    for (const std::string& line : lines) {
        if (line.empty() || hasControlCharacters(line)) return usage("a LINE is one line of text");
        text += line + "\n";
    }
    std::string error;
    if (!dir.create(&error)) return fail(error);
    return dir.writeFile("restart", text) ? 0 : fail("cannot write " + dir.file("restart"));
}

// "hangup DIR MS".
int askHangUp(const ControlDir& dir, const std::vector<std::string>& args) {
    int ms = 0;
    if (args.size() != 1 || !parseCount(args[0], 0, 600000, &ms)) {
        return usage("hangup needs MS (0-600000)");
    }
    std::string error;
    if (!dir.create(&error)) return fail(error);
    // The delay is written followed by a newline, which hangUpIfAsked strips before parsing.
    return dir.writeFile("hangup", std::to_string(ms) + "\n")
               ? 0
               : fail("cannot write " + dir.file("hangup"));
}

}  // namespace

int main(int argc, char** argv) {
    // Every command takes DIR as its second word, so fewer than three words are always a usage
    // error.
    if (argc < 3) return usage("missing command or DIR");
    std::string command = argv[1];
    ControlDir dir(argv[2]);
    // The words after DIR go unparsed to the command's handler.
    std::vector<std::string> args(argv + 3, argv + argc);
    if (command == "run") return run(dir, args);
    if (command == "deliver") return deliver(dir, args);
    if (command == "report") return report(dir, args);
    if (command == "pdu") return storeRaw(dir, args);
    if (command == "mode") return setMode(dir, args);
    if (command == "late") return addLateAnswer(dir, args);
    if (command == "urc") return addUrc(dir, args);
    if (command == "set") return changeModemSettings(dir, args);
    if (command == "final") return addFinalResult(dir, args);
    if (command == "restart") return askRestart(dir, args);
    if (command == "hangup") return askHangUp(dir, args);
    return usage(("unknown command " + command).c_str());
}
