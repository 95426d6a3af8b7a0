/*
 * Plays the far end of a serial line on a pseudo-terminal. A worker thread polls the master,
 * records every byte it reads and cuts the input into lines at a carriage return or byte 26. For
 * each line it writes back the pieces the current responder returns, each piece after its delay.
 * The responder, the flood chunk and the received bytes are shared with callers under one mutex,
 * and the stopping flag with its condition variable ends every wait at destruction.
 */
#include "phone/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

const int kPollMs = 5;

}  // namespace

PtyPeer::PtyPeer() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        // On failure master is -1 and no worker thread starts, so the destructor has nothing to
        // join.
        if (master >= 0) close(master);
        master = -1;
        return;
    }
    devicePath = name;
    terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios raw;
    if (terminal >= 0 && tcgetattr(terminal, &raw) == 0) {
        // Raw mode turns off echo and carriage-return translation, so bytes pass both ways
        // unchanged and the worker sees each '\r' as it was sent.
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
    // The worker is joined before the descriptors are closed, so it never uses a closed master.
    if (worker.joinable()) worker.join();
    if (terminal >= 0) close(terminal);
    if (master >= 0) close(master);
}

void PtyPeer::answerWith(Responder newResponder) {
    std::lock_guard<std::mutex> hold(mutex);
    responder = std::move(newResponder);
}

void PtyPeer::answerAlways(const std::string& bytes) {
    answerWith([bytes](const std::string&) { return std::vector<Piece>{{0, bytes}}; });
}

void PtyPeer::flood(const std::string& chunk) {
    std::lock_guard<std::mutex> hold(mutex);
    floodChunk = chunk;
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
        // POLLOUT is asked for only while flooding; otherwise a master with room would wake poll
        // at once on every round.
        struct pollfd ready = {master, static_cast<short>(POLLIN | (chunk.empty() ? 0 : POLLOUT)),
                               0};
        if (poll(&ready, 1, kPollMs) <= 0) continue;
        if (!chunk.empty() && (ready.revents & POLLOUT)) {
            ssize_t ignored = write(master, chunk.data(), chunk.size());
            (void)ignored;
        }
        char buffer[512];
        ssize_t n = read(master, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            line.push_back(buffer[i]);
            {
                std::lock_guard<std::mutex> hold(mutex);
                receivedBytes.push_back(buffer[i]);
            }
            // Byte 26 is Ctrl-Z. The terminator stays in the line the responder gets, so "AT\r"
            // arrives as "AT\r".
            if (buffer[i] == '\r' || buffer[i] == 26) {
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
        current = responder;
    }
    if (!current) return;
    for (const Piece& piece : current(line)) {
        if (!sleepUnlessStopping(piece.delayMs)) return;
        writeAll(piece.bytes);
    }
}

void PtyPeer::writeAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !stopping) {
        ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            struct pollfd room = {master, POLLOUT, 0};
            poll(&room, 1, kPollMs);
        }
    }
}

bool PtyPeer::sleepUnlessStopping(int ms) {
    std::unique_lock<std::mutex> hold(mutex);
    // True once the whole delay has passed; false as soon as stopping is set, even midway through
    // the delay.
    return !stopped.wait_for(hold, std::chrono::milliseconds(ms),
                             [this] { return stopping.load(); });
}
