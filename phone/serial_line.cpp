// The serial-line half of GsmModem: terminal set-up, signal-driven input and
// the collection of a reply until a final result or a time-out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "phone/gsm_modem.h"
#include "phone/link_log.h"
#include "util/pause.h"
#include "util/write_all.h"

static_assert(std::atomic<int>::is_always_lock_free, "the input flag is set from a signal handler");

std::atomic<int> GsmModem::inputPending{0};

namespace {

enum class WaitState { kWaiting, kErrorSeen, kDone };

// Stop polling the line once this much arrived in one exchange: the rest is
// taken once per tick.
const long kFloodBytes = 4L * GsmModem::kReplySize;
// Reads taken in one go, so that endless output cannot hold the wait.
const int kReadsPerTake = 16;

// Microseconds on a clock that setting the date does not move.
long long monotonicUs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool holdsFinalResult(const char* reply) {
    static const char* const kFinalResults[] = {"\nOK\r", "\rOK\r", "\nERROR\r", "\n>"};
    for (const char* result : kFinalResults) {
        if (std::strstr(reply, result) != nullptr) return true;
    }
    return false;
}

}  // namespace

GsmModem::GsmModem() {
    std::memset(&savedSettings, 0, sizeof savedSettings);
    std::memset(&lineSettings, 0, sizeof lineSettings);
    std::memset(reply, 0, sizeof reply);
}

GsmModem::~GsmModem() {
    // A never-joined thread may still be inside an operation at process exit;
    // then the descriptor is left to the system.
    if (linkLock.try_lock()) {
        closeLine();
        linkLock.unlock();
    }
}

void GsmModem::setLog(const LinkLog* linkLog) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    log = linkLog;
}

bool GsmModem::isOpen() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return port >= 0;
}

speed_t GsmModem::speedCode(int speed) {
    switch (speed) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        default:
            return B38400;
    }
}

void GsmModem::onSerialInput(int) { inputPending.store(1); }

int GsmModem::openPort(const char* deviceFile, int speed) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    if (deviceFile == nullptr) deviceFile = "";
    trace("Connecting to ");
    trace(deviceFile);
    trace("... ");
    speed_t code = speedCode(speed);
    closeLine();  // only ever called on a closed line; this keeps it so
    int fd = open(deviceFile, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", deviceFile, std::strerror(error));
        std::fflush(stderr);
        _exit(255);  // at once: the other thread may still be using the process
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSerialInput;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGIO, &action, nullptr);
    fcntl(fd, F_SETOWN, getpid());
    // Non-blocking stays on beside the notification, so taking input never blocks.
    fcntl(fd, F_SETFL, O_ASYNC | O_NONBLOCK);

    tcgetattr(fd, &savedSettings);
    std::memset(&lineSettings, 0, sizeof lineSettings);
    lineSettings.c_cflag = code | CS8 | CRTSCTS | CLOCAL | CREAD;
    lineSettings.c_iflag = IGNPAR;
    lineSettings.c_cc[VMIN] = 1;
    lineSettings.c_cc[VTIME] = 0;
    cfsetispeed(&lineSettings, code);
    cfsetospeed(&lineSettings, code);
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &lineSettings);
    port = fd;
    trace("port opened\n");
    return 0;
}

int GsmModem::closePort() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    if (log != nullptr) log->write(2, "Closing connection...");
    closeLine();
    return 0;
}

void GsmModem::closeLine() {
    if (port < 0) return;
    tcsetattr(port, TCSANOW, &savedSettings);
    tcflush(port, TCIOFLUSH);
    close(port);
    port = -1;
}

const char* GsmModem::sendCommand(const char* command) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    trace("> ");
    trace(command);
    trace("\n");
    return exchange(command, '\r', timings.commandTimeoutMs);
}

const char* GsmModem::sendPdu(const char* pdu) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return exchange(pdu, kCtrlZ, timings.pduTimeoutMs);
}

const char* GsmModem::exchange(const char* text, char terminator, int timeoutMs) {
    if (text == nullptr) text = "";
    clearReply();
    if (port >= 0) {
        writeToLine(text, std::strlen(text));
        writeToLine(&terminator, 1);
    }
    if (terminator == kCtrlZ) {
        trace("> ");
        trace(text);
        trace("\n");
    }
    waitForReply(timeoutMs);
    trace("< ");
    trace(reply);
    trace("\n");
    return reply;
}

void GsmModem::writeToLine(const char* data, size_t length) {
    // A phone that takes nothing for a whole command time-out gets no more.
    long long deadline = monotonicUs() + timings.commandTimeoutMs * 1000LL;
    writeAllWaiting(port, data, length, [this, deadline] {
        if (monotonicUs() >= deadline) return false;
        waitForRoom(port, timings.tickMs);
        return true;
    });
}

void GsmModem::clearReply() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    inputPending.store(0);
    std::memset(reply, 0, sizeof reply);
    replyLength = 0;
    inputTaken = 0;
}

void GsmModem::waitForReply(int timeoutMs) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    const long long timeoutUs = timeoutMs * 1000LL;
    long long start = monotonicUs();
    long long now = start;
    WaitState state = WaitState::kWaiting;
    while (now - start < timeoutUs && state != WaitState::kDone) {
        int left = static_cast<int>((timeoutUs - (now - start) + 999) / 1000);
        int slice = left < timings.tickMs ? left : timings.tickMs;
        bool ready;
        if (state == WaitState::kErrorSeen) {
            // One whole tick more, so the error number that follows can arrive.
            pause(slice);
            ready = port >= 0;
        } else {
            ready = awaitInput(slice);
        }
        if (inputPending.exchange(0) != 0 || ready) takeInput();
        if (holdsFinalResult(reply)) {
            state = WaitState::kDone;
        } else if (std::strstr(reply, "\n+CMS ERROR") != nullptr) {
            state = state == WaitState::kWaiting ? WaitState::kErrorSeen : WaitState::kDone;
        }
        now = monotonicUs();
    }
}

bool GsmModem::awaitInput(int ms) {
    if (port < 0 || inputTaken >= kFloodBytes) {
        pause(ms);
        return port >= 0;
    }
    struct pollfd input = {port, POLLIN, 0};
    return poll(&input, 1, ms) > 0 && (input.revents & POLLIN) != 0;
}

void GsmModem::takeInput() {
    if (port < 0) return;
    char chunk[kReadChunk];
    for (int reads = 0; reads < kReadsPerTake; ++reads) {
        ssize_t n = read(port, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        inputTaken += n;
        appendToReply(chunk, static_cast<size_t>(n));
    }
}

void GsmModem::appendToReply(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // A zero byte would hide the rest of the reply from every search;
        // beyond 1023 characters the input is dropped.
        if (data[i] == '\0' || replyLength >= kReplySize - 1) continue;
        reply[replyLength++] = data[i];
    }
    reply[replyLength] = '\0';
}

void GsmModem::trace(const char* text) {
    if (log != nullptr) log->write(3, text);
}

// The input signal ends a sleep early; pauseMilliseconds sleeps on for what is left.
void GsmModem::pause(int ms) { pauseMilliseconds(ms); }
