/*
 * Runs the modem simulator as a child process for a test and drives it through separate,
 * short-lived client runs of the same binary. start spawns the long-running modem with its stdout
 * on a pipe, reads the first line as the device path, then closes the pipe; stop sends SIGTERM and
 * reaps the child. Every other control call builds an argument list of a subcommand and dir(),
 * runs it through runTool, and turns the exit status or stdout into its result. The log readers
 * re-read the log file in the control directory on every call and filter its lines by prefix, so
 * they see whatever the modem has written so far.
 */
#include "tools/modemsim/testing/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "util/write_all.h"

// Passed to posix_spawn so each child inherits the test's environment.
extern char** environ;

namespace {

// Bounds the wait for the modem's first output line in start(), and is also the room wait handed
// to waitForRoom in type().
const int kStartWaitMs = 5000;
// Bounds stop()'s reaping and, in runTool, both the output read and the reap, so one client call
// can take up to 10 s.
const int kStopWaitMs = 5000;

// Starts `args` with stdout on a pipe whose read end goes to `readEnd`.
pid_t spawnWithPipe(const std::vector<std::string>& args, int* readEnd) {
    int fds[2];
    // Both ends are close-on-exec, so neither leaks into a child. The dup2 action gives the child
    // a fresh descriptor 1, and dup2 does not copy that flag, so only the child's stdout survives
    // the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path with no PATH search; any failure is folded into pid -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or the reader would never see end of file
    // after the child exits.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    *readEnd = fds[0];
    return pid;
}

// Reads from `fd` until end of file, or until a line end when `oneLine`, or until the deadline.
std::string readOutput(int fd, bool oneLine, int waitMs) {
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // This is checked before each read, so text that already holds a newline ends the loop.
        // Bytes read past the newline stay in `output`.
        if (oneLine && output.find('\n') != std::string::npos) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The poll timeout is the time left to the one deadline, so the whole read, not each poll,
        // is bounded by waitMs.
        if (left.count() <= 0) break;
        struct pollfd ready = {fd, POLLIN, 0};
        int got = poll(&ready, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll or read retries with the remaining time. A timeout (0) or
        // an error ends the read with what was gathered.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        char buffer[512];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 is end of file: every writer, normally the exiting child, has closed the
        // pipe.
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    return output;
}

// Polls for the child's exit every 2 ms. Returns the exit code on a normal exit. Returns -1 when
// the child died from a signal, when waitpid failed, or when the deadline passed; in the last case
// the child is killed with SIGKILL and reaped before returning.
int reap(pid_t pid, int waitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps only the first line and drops trailing carriage returns, so "abc\r\nmore" becomes "abc".
std::string trimmedLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The log's \xNN escapes turned back into bytes.
std::string unescapeLogText(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape is converted only when both hex digits are present; a "\x4" at the very end is
        // copied as is. "\x41" becomes byte 0x41, and the i += 3 plus the loop's ++i skip all four
        // characters.
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

// "mr=3 to=+1 ref=7 part=1/2 coding=gsm7 text=..." (or "err=38 ..."), read.
SubmittedPdu readSubmitted(const std::string& fields) {
    SubmittedPdu pdu;
    // Everything after " text=" is the text, spaces included, so it is cut off before the rest is
    // split into words. Without that marker the whole string is read as words, and decodable stays
    // false.
    size_t textAt = fields.find(" text=");
    pdu.decodable = textAt != std::string::npos;
    if (pdu.decodable) pdu.text = unescapeLogText(fields.substr(textAt + 6));
    std::istringstream words(fields.substr(0, textAt));
    std::string word;
    while (words >> word) {
        size_t equals = word.find('=');
        std::string key = word.substr(0, equals);
        // A word without '=' gets an empty value, which atoi reads as 0.
        std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        if (key == "mr") {
            pdu.mr = std::atoi(value.c_str());
        } else if (key == "err") {
            pdu.error = std::atoi(value.c_str());
        } else if (key == "to") {
            pdu.to = value;
        } else if (key == "ref" || key == "ref16") {
            pdu.reference = std::atoi(value.c_str());
            // Either key fills reference; reference16 records which width the log named.
            pdu.reference16 = key == "ref16";
        } else if (key == "part") {
            pdu.part = std::atoi(value.c_str());
            // For "part=1/2", atoi stops at '/' and gives part 1, and the text after '/' gives
            // count 2. With no '/', find returns npos, npos + 1 wraps to 0, and count repeats the
            // part number.
            pdu.count = std::atoi(value.substr(value.find('/') + 1).c_str());
        } else if (key == "coding") {
            pdu.coding = value;
        }
    }
    return pdu;
}

}  // namespace

SimProcess::SimProcess() = default;

// Stops the modem before the control directory goes.
SimProcess::~SimProcess() { stop(); }

// A macro, so the binary's path is fixed at compile time.
const char* SimProcess::binary() { return TALVO_MODEMSIM_PATH; }

bool SimProcess::start(const std::vector<std::string>& flags) {
    // While a child is running, a second start is refused; stop() must come first.
    if (child > 0) return false;
    std::vector<std::string> args = {binary(), "run", dir()};
    args.insert(args.end(), flags.begin(), flags.end());
    int output = -1;
    child = spawnWithPipe(args, &output);
    if (child < 0) return false;
    // Only the modem's first stdout line is read, and it is taken as the device path; the pipe is
    // closed right after.
    devicePath = trimmedLine(readOutput(output, true, kStartWaitMs));
    close(output);
    // No line within kStartWaitMs, or an empty one, counts as a failed start. The child is stopped
    // so it does not outlive the failure.
    if (devicePath.empty()) {
        stop();
        return false;
    }
    return true;
}

int SimProcess::stop() {
    // child is -1 before start and after stop.
    if (child <= 0) return -1;
    kill(child, SIGTERM);
    int status = reap(child, kStopWaitMs);
    // The child is cleared whatever reap returned, so a second call, such as the destructor's,
    // returns -1 without sending another signal.
    child = -1;
    return status;
}

int SimProcess::runTool(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> full = {binary()};
    full.insert(full.end(), args.begin(), args.end());
    int readEnd = -1;
    pid_t pid = spawnWithPipe(full, &readEnd);
    if (pid < 0) return -1;
    // All output is read before reaping, so a child blocked on a full pipe can still finish. The
    // output is stored even when the exit status is nonzero.
    std::string text = readOutput(readEnd, false, kStopWaitMs);
    close(readEnd);
    if (output) *output = text;
    return reap(pid, kStopWaitMs);
}

int SimProcess::slotFrom(const std::vector<std::string>& args) {
    std::string output;
    // The client prints the slot number. Any nonzero exit gives -1, and output that does not begin
    // with digits gives 0 through atoi.
    if (runTool(args, &output) != 0) return -1;
    return std::atoi(output.c_str());
}

int SimProcess::deliver(const std::string& number, const std::string& text, bool ucs2) {
    std::vector<std::string> args = {"deliver", dir(), number, text};
    if (ucs2) args.push_back("--ucs2");
    return slotFrom(args);
}

std::vector<int> SimProcess::deliverParts(const std::string& number, const std::string& text,
                                          const std::vector<std::string>& options) {
    std::vector<std::string> args = {"deliver", dir(), number, text};
    args.insert(args.end(), options.begin(), options.end());
    std::string output;
    std::vector<int> slots;
    if (runTool(args, &output) != 0) return slots;
    std::istringstream lines(output);
    // Reads whitespace-separated numbers up to the first token that is not one, so "4\n5\n6\n"
    // gives {4, 5, 6}.
    for (int slot; lines >> slot;) slots.push_back(slot);
    return slots;
}

int SimProcess::report(const std::string& number, int reference, int status, bool pending) {
    std::vector<std::string> args = {"report", dir(), number, std::to_string(reference),
                                     std::to_string(status)};
    if (pending) args.push_back("--pending");
    return slotFrom(args);
}

int SimProcess::storePdu(const std::string& hex, int slot) {
    std::vector<std::string> args = {"pdu", dir(), hex};
    // A slot of 0 or less omits the argument.
    if (slot > 0) args.push_back(std::to_string(slot));
    return slotFrom(args);
}

bool SimProcess::setMode(const std::vector<std::string>& flags) {
    std::vector<std::string> args = {"mode", dir()};
    args.insert(args.end(), flags.begin(), flags.end());
    return runTool(args, nullptr) == 0;
}

bool SimProcess::set(const std::vector<std::string>& settings) {
    std::vector<std::string> args = {"set", dir()};
    args.insert(args.end(), settings.begin(), settings.end());
    return runTool(args, nullptr) == 0;
}

bool SimProcess::finalResult(const std::string& command, const std::string& result) {
    return runTool({"final", dir(), command, result}, nullptr) == 0;
}

bool SimProcess::restart(const std::vector<std::string>& lines) {
    std::vector<std::string> args = {"restart", dir()};
    args.insert(args.end(), lines.begin(), lines.end());
    return runTool(args, nullptr) == 0;
}

bool SimProcess::hangUp(int ms) {
    return runTool({"hangup", dir(), std::to_string(ms)}, nullptr) == 0;
}

bool SimProcess::late(const std::string& command, int ms) {
    return runTool({"late", dir(), command, std::to_string(ms)}, nullptr) == 0;
}

bool SimProcess::urc(const std::string& text, const std::string& where, int times) {
    return runTool({"urc", dir(), text, "--at", where, "--times", std::to_string(times)},
                   nullptr) == 0;
}

bool SimProcess::clearUrcs() { return runTool({"urc", dir(), "--clear"}, nullptr) == 0; }

bool SimProcess::type(const std::string& bytes) {
    if (devicePath.empty()) return false;
    // O_NONBLOCK keeps the open and the writes from stalling on the terminal. O_NOCTTY keeps the
    // device from becoming this process's controlling terminal.
    int fd = open(devicePath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The waiting callback passes kStartWaitMs to waitForRoom for this same descriptor.
    bool written = writeAllWaiting(fd, bytes.data(), bytes.size(),
                                   [fd] { return waitForRoom(fd, kStartWaitMs); });
    close(fd);
    return written;
}

bool SimProcess::slotFilled(int slot) const {
    // A slot counts as filled when a path named by its number exists under sim/ in the control
    // directory.
    return pathExists(controlDir.at("sim/" + std::to_string(slot)));
}

std::vector<std::string> SimProcess::logLines() const {
    std::vector<std::string> lines;
    // The file is read afresh on every call; if there is no log yet, the result is empty.
    std::ifstream log(controlDir.at("log"));
    std::string line;
    while (std::getline(log, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> SimProcess::logEntries(const std::string& prefix) const {
    std::vector<std::string> entries;
    for (const std::string& line : logLines()) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            entries.push_back(line.substr(prefix.size()));
    }
    return entries;
}

// Each prefix includes its trailing space, which logEntries strips along with the prefix.
std::vector<std::string> SimProcess::commands() const { return logEntries("CMD "); }
std::vector<std::string> SimProcess::pdus() const { return logEntries("PDU "); }
std::vector<std::string> SimProcess::warnings() const { return logEntries("WARN "); }
std::vector<std::string> SimProcess::urcs() const { return logEntries("URC "); }
std::vector<SubmittedPdu> SimProcess::accepted() const { return submitted("ACCEPTED "); }
std::vector<SubmittedPdu> SimProcess::refused() const { return submitted("REFUSED "); }

std::vector<SubmittedPdu> SimProcess::submitted(const std::string& prefix) const {
    std::vector<SubmittedPdu> pdus;
    for (const std::string& fields : logEntries(prefix)) pdus.push_back(readSubmitted(fields));
    return pdus;
}

bool SimProcess::waitForLog(const std::string& line, int waitMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        std::vector<std::string> lines = logLines();
        // Only a whole line that matches exactly counts. The log is re-read every 5 ms, and a read
        // taken before the deadline check still counts.
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
