/*
 * Plays the phone end of a pseudo-terminal for tests. The constructor opens the pair, keeps the
 * master side, opens the terminal side as well and puts it in raw mode, then starts a worker
 * thread. The worker polls the master, writes the flood chunk whenever there is room, and records
 * every byte it reads. It answers each line that ends in a carriage return, Ctrl-Z or Escape with
 * the current responder's timed pieces. The mutex guards the responder, the flood chunk and the
 * record; the atomic stopping flag, raised by the destructor or hangUp, ends the loop and any
 * pending delay.
 */
#include "phone/testing/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "util/pseudo_terminal.h"
#include "util/write_all.h"

namespace {

const int kPollMs = 5;
const int kSayWaitMs = 1000;
const char kCtrlZ = 26;
const char kEscape = 27;

// The bytes after which the peer answers what it received.
bool endsLine(char c) { return c == '\r' || c == kCtrlZ || c == kEscape; }

}  // namespace

PtyPeer::PtyPeer() {
    PseudoTerminal pair;
    std::string error;
    // If the pair cannot be opened, master stays -1 and no worker starts, so isOpen is false and
    // the destructor finds nothing to join or close.
    if (!openPseudoTerminal(&pair, &error)) return;
    master = pair.master;
    devicePath = pair.terminalPath;
    terminal = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios raw;
    if (terminal >= 0 && tcgetattr(terminal, &raw) == 0) {
        // In raw mode the terminal neither waits for whole lines nor translates carriage returns,
        // so bytes pass through unchanged.
        cfmakeraw(&raw);
        tcsetattr(terminal, TCSANOW, &raw);
    }
    worker = std::thread(&PtyPeer::run, this);
}

PtyPeer::~PtyPeer() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
    }
    stopped.notify_all();
    // The worker is joined before the descriptors are closed, so it never polls or writes a closed
    // descriptor.
    if (worker.joinable()) worker.join();
    if (terminal >= 0) close(terminal);
    if (master >= 0) close(master);
}

void PtyPeer::hangUp() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
    }
    stopped.notify_all();
    if (worker.joinable()) worker.join();
    if (terminal >= 0) close(terminal);
    // Both descriptors are set to -1 so that the destructor running after hangUp closes nothing a
    // second time.
    terminal = -1;
    if (master >= 0) close(master);
    master = -1;
}

void PtyPeer::answerWith(Responder newResponder) {
    std::lock_guard<std::mutex> hold(mutex);
    responder = std::move(newResponder);
}

void PtyPeer::answerAlways(const std::string& bytes) {
    answerWith([bytes](const std::string&) { return std::vector<Piece>{{0, bytes}}; });
}

void PtyPeer::answerInTurn(std::vector<std::string> answers, const std::string& rest) {
    // The responder is copied for every line, so the count lives outside it.
    auto answered = std::make_shared<size_t>(0);
    answerWith([answers = std::move(answers), rest, answered](const std::string&) {
        // The n-th call takes answers[n]; once they are used up, every later call takes `rest`.
        const std::string& bytes = *answered < answers.size() ? answers[*answered] : rest;
        ++*answered;
        return bytes.empty() ? std::vector<Piece>{} : std::vector<Piece>{{0, bytes}};
    });
}

void PtyPeer::flood(const std::string& chunk) {
    std::lock_guard<std::mutex> hold(mutex);
    floodChunk = chunk;
}

void PtyPeer::say(const std::string& bytes) {
    if (bytes.empty()) return;
    writeUnlessStopping(bytes);
    struct pollfd readable = {terminal, POLLIN, 0};
    // Waits up to a second for the bytes to become readable on the terminal side, and returns
    // after that either way.
    poll(&readable, 1, kSayWaitMs);
}

std::string PtyPeer::received() {
    std::lock_guard<std::mutex> hold(mutex);
    return receivedBytes;
}

void PtyPeer::run() {
    std::string line;
    while (!stopping) {
        std::string chunk;
        {
            std::lock_guard<std::mutex> hold(mutex);
            chunk = floodChunk;
        }
        struct pollfd ready = {master, static_cast<short>(POLLIN | (chunk.empty() ? 0 : POLLOUT)),
                               0};
        // The 5 ms poll lets the loop notice stopping soon and pick up a changed flood chunk.
        if (poll(&ready, 1, kPollMs) <= 0) continue;
        if (!chunk.empty() && (ready.revents & POLLOUT)) {
            // A short or failed write is not retried; the next round writes the chunk again.
            ssize_t ignored = write(master, chunk.data(), chunk.size());
            (void)ignored;
        }
        char buffer[512];
        ssize_t n = read(master, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            // `line` carries over between reads, so a line that arrives in pieces is still
            // answered whole.
            line.push_back(buffer[i]);
            {
                std::lock_guard<std::mutex> hold(mutex);
                receivedBytes.push_back(buffer[i]);
            }
            if (endsLine(buffer[i])) {
                // Answers are written on this thread, so a delayed piece holds up the reading of
                // later lines, one line after the other.
                answerLine(line);
                line.clear();
            }
        }
    }
}

void PtyPeer::answerLine(const std::string& line) {
    Responder current;
    {
        std::lock_guard<std::mutex> hold(mutex);
        // The responder is copied under the mutex and called outside it, so answerWith can replace
        // it while an answer is running.
        current = responder;
    }
    if (!current) return;
    for (const Piece& piece : current(line)) {
        // Once stopping, the remaining pieces are dropped.
        if (!sleepUnlessStopping(piece.delayMs)) return;
        writeUnlessStopping(piece.bytes);
    }
}

void PtyPeer::writeUnlessStopping(const std::string& bytes) {
    // The callback gives up once the peer is stopping; otherwise it waits up to kPollMs for room
    // on the master and lets the write go on.
    writeAllWaiting(master, bytes.data(), bytes.size(), [this] {
        if (stopping) return false;
        waitForRoom(master, kPollMs);
        return true;
    });
}

bool PtyPeer::sleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> hold(mutex);
    // The predicate makes the wait end early when stopping is raised; its true result is negated
    // to false, and a zero delay returns at once.
    return !stopped.wait_for(hold, std::chrono::milliseconds(ms),
                             [this] { return stopping.load(); });
}
