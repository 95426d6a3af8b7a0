// The serial-line half of GsmModem: terminal set-up, signal-driven input and
// the exchanges: earlier input set aside, the reply collected until its
// ending or a time-out, the line resynchronised after a time-out.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "phone/gsm_modem.h"
#include "util/baud_rates.h"
#include "util/log_sink.h"
#include "util/monotonic_clock.h"
#include "util/pause.h"
#include "util/write_all.h"

static_assert(std::atomic<int>::is_always_lock_free, "the input flag is set from a signal handler");

std::atomic<int> GsmModem::inputPending{0};

namespace {

// Stop polling the line once this much arrived in one exchange: the rest is
// taken once per tick.
const long kFloodBytes = 4L * GsmModem::kReplySize;
// Reads taken in one go, so that endless output cannot hold the wait.
const int kReadsPerTake = 16;
// Takes of waiting input set aside before a command, for the same reason.
const int kTakesToSetAside = 4;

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

void GsmModem::setLog(const LogSink* linkLog) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    log = linkLog;
}

void GsmModem::setAnswerHook(std::function<void()> hook) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    answerHook = std::move(hook);
}

void GsmModem::setSendWaitHook(std::function<void()> hook) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    sendWaitHook = std::move(hook);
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

speed_t GsmModem::lineSpeedCode(int speed, const LineOptions& options) {
    speed_t code;
    if (options.exactRate > 0 && exactBaudRateCode(options.exactRate, code)) return code;
    return speedCode(speed);
}

void GsmModem::setLineOptions(LineOptions options) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    lineOptions = options;
}

void GsmModem::onSerialInput(int) { inputPending.store(1); }

int GsmModem::openPort(const char* deviceFile, int speed) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    if (deviceFile == nullptr) deviceFile = "";
    trace("Connecting to ");
    trace(deviceFile);
    trace("... ");
    speed_t code = lineSpeedCode(speed, lineOptions);
    closeLine();  // only ever called on a closed line; this keeps it so
    switch (portLock.acquire(lockFolder, deviceFile)) {
        case PortLock::Result::kLocked:
            break;
        case PortLock::Result::kHeld: {
            std::string holder = portLock.holderName().empty() ? "another program"
                                                               : portLock.holderName();
            std::fflush(stdout);
            std::fprintf(stderr, "%s: held by %s (process %d), lock file %s\n", deviceFile,
                         holder.c_str(), static_cast<int>(portLock.holder()),
                         portLock.path().c_str());
            std::fflush(stderr);
            _exit(255);  // at once: the other thread may still be using the process
        }
        case PortLock::Result::kNotLockable:
            if (!lockWarned && log != nullptr) {
                std::string text = "The port is used without a lock file: " + lockFolder +
                                   " cannot be written";
                log->event(text.c_str());
            }
            lockWarned = true;
            break;
    }
    int fd = open(deviceFile, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        portLock.release();
        if (!exitWhenUnopenable) return -1;
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", deviceFile, std::strerror(error));
        std::fflush(stderr);
        _exit(255);  // at once: the other thread may still be using the process
    }
    // No other program may open the line while it is ours (root still can:
    // the lock file keeps such programs out).
    ioctl(fd, TIOCEXCL);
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
    lineSettings.c_cflag = code | CS8 | CLOCAL | CREAD;
    if (lineOptions.rtsCts) lineSettings.c_cflag |= CRTSCTS;
    lineSettings.c_iflag = IGNPAR;
    lineSettings.c_cc[VMIN] = 1;
    lineSettings.c_cc[VTIME] = 0;
    cfsetispeed(&lineSettings, code);
    cfsetospeed(&lineSettings, code);
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &lineSettings);
    port = fd;
    answerMayFollow = false;
    listingRefused = false;
    networkQueries = NetworkQueries{};
    indications.restartLine();
    trace("port opened\n");
    return 0;
}

int GsmModem::closePort() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    if (log != nullptr) log->event("Closing connection...");
    closeLine();
    return 0;
}

void GsmModem::closeLine() {
    lateSend.lineClosed();
    portLock.release();
    if (port < 0) return;
    tcsetattr(port, TCSANOW, &savedSettings);
    tcflush(port, TCIOFLUSH);
    close(port);
    port = -1;
}

const char* GsmModem::sendCommand(const char* command) { return commandExchange(command, false); }

const char* GsmModem::sendCommandAwaitingPrompt(const char* command) {
    return commandExchange(command, true);
}

const char* GsmModem::commandExchange(const char* command, bool promptAwaited) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    trace("> ");
    trace(command);
    trace("\n");
    return exchange(command, '\r', timings.commandTimeoutMs, promptAwaited);
}

const char* GsmModem::sendPdu(const char* pdu) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    return exchange(pdu, kCtrlZ, timings.pduTimeoutMs, false);
}

const char* GsmModem::exchange(const char* text, char terminator, int timeoutMs,
                               bool promptAwaited) {
    if (text == nullptr) text = "";
    followedTimeOut = answerMayFollow;
    if (followedTimeOut) setAsideUntilQuiet();
    setAsideWaitingInput();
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
    collectAnswer(timeoutMs, promptAwaited);
    if (followedTimeOut && ending.kind == Ending::kFinalResult) {
        // The ending's place in the reply must hold while a later one is sought.
        const bool tail = keepReplyTail;
        keepReplyTail = false;
        preferLaterAnswer(promptAwaited);
        keepReplyTail = tail;
    }
    trace("< ");
    trace(reply);
    trace("\n");
    if (terminator == '\r') countRefusal(text);
    noteEnding();
    return reply;
}

bool GsmModem::collectAnswer(int timeoutMs, bool promptAwaited, int quietMs) {
    return watchLine(timeoutMs, quietMs, Keep::kInReply, [this, promptAwaited] {
        ending = findEnding(std::string_view(reply, replyLength), 0, promptAwaited);
        return ending.kind != Ending::kNone;
    });
}

void GsmModem::preferLaterAnswer(bool promptAwaited) {
    const size_t firstEnd = ending.end;
    ReplyEnding later;
    watchLine(timings.commandTimeoutMs, timings.quietMs, Keep::kInReply,
              [this, promptAwaited, firstEnd, &later] {
                  later = findEnding(std::string_view(reply, replyLength), firstEnd, promptAwaited);
                  return later.kind != Ending::kNone;
              });
    if (later.kind == Ending::kNone) return;
    // The line end after the dropped result stays, so the answer begins a line.
    replyLength -= static_cast<int>(firstEnd);
    std::memmove(reply, reply + firstEnd, static_cast<size_t>(replyLength) + 1);
    ending = {later.kind, later.begin - firstEnd, later.end - firstEnd};
}

void GsmModem::noteEnding() {
    answerMayFollow = port >= 0 && ending.kind == Ending::kNone;
    if (ending.kind != Ending::kNone) callAnswerHook();
}

void GsmModem::cancelPduEntry() {
    if (port < 0) return;
    setAsideWaitingInput();
    clearReply();
    writeToLine(&kEscape, 1);
    // A phone in PDU entry answers OK, one in command mode nothing at all;
    // as a slow phone's OK may still come, silence counts as a time-out.
    answerMayFollow = !collectAnswer(timings.commandTimeoutMs, false, timings.quietMs);
    clearReply();
}

void GsmModem::setAsideWaitingInput() {
    for (int takes = 0; takes < kTakesToSetAside; ++takes) {
        if (takeInput(Keep::kNothing) == 0) return;
    }
}

void GsmModem::setAsideUntilQuiet() {
    if (port < 0) return;
    watchLine(timings.commandTimeoutMs, timings.quietMs, Keep::kNothing, [] { return false; });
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
    ending = ReplyEnding();
}

bool GsmModem::watchLine(int timeoutMs, int quietMs, Keep keep,
                         const std::function<bool()>& finished) {
    inputTaken = 0;
    if (finished()) return true;
    const long long start = monotonicUs();
    long long lastInput = start;
    long long lastBeat = start;
    for (long long now = start;; now = monotonicUs()) {
        if (setUpStopped()) return false;
        if (inSendWait && sendWaitHook && now - lastBeat >= timings.sendBeatMs * 1000LL) {
            lastBeat = now;
            sendWaitHook();
        }
        long long leftUs = timeoutMs * 1000LL - (now - start);
        if (quietMs > 0) leftUs = std::min(leftUs, quietMs * 1000LL - (now - lastInput));
        if (leftUs <= 0) return false;
        int slice = static_cast<int>(std::min<long long>((leftUs + 999) / 1000, timings.tickMs));
        bool ready = awaitInput(slice);
        if ((inputPending.exchange(0) != 0 || ready) && takeInput(keep) > 0) {
            lastInput = monotonicUs();
            if (finished()) return true;
        }
    }
}

bool GsmModem::awaitInput(int ms) {
    if (port < 0 || inputTaken >= kFloodBytes) {
        pause(ms);
        return port >= 0;
    }
    struct pollfd input = {port, POLLIN, 0};
    if (poll(&input, 1, ms) <= 0) return false;
    // A hung-up line may still hold input: it is read, and the read that
    // finds nothing more closes the line.
    return (input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

long GsmModem::takeInput(Keep keep) {
    if (port < 0) return 0;
    char chunk[kReadChunk];
    long taken = 0;
    for (int reads = 0; reads < kReadsPerTake; ++reads) {
        ssize_t n = read(port, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            lineHungUp();  // end of file, EIO: the device went away
            break;
        }
        if (n < 0) break;
        taken += n;
        indications.feed(chunk, static_cast<size_t>(n));
        lateSend.feed(chunk, static_cast<size_t>(n));
        if (keep == Keep::kInReply) appendToReply(chunk, static_cast<size_t>(n));
    }
    inputTaken += taken;
    return taken;
}

void GsmModem::appendToReply(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (keepReplyTail && replyLength >= kReplySize - 1) {
            // What is left of the first line kept is no line (see reply_lines.h).
            const int dropped = replyLength / 2;
            replyLength -= dropped;
            std::memmove(reply, reply + dropped, static_cast<size_t>(replyLength));
        }
        // A zero byte would hide the rest of the reply from every search;
        // beyond 1023 characters the input is dropped.
        if (data[i] == '\0' || replyLength >= kReplySize - 1) continue;
        reply[replyLength++] = data[i];
    }
    reply[replyLength] = '\0';
}

void GsmModem::trace(const char* text) {
    if (log != nullptr) log->trace(text);
}

// The input signal ends a sleep early; pauseMilliseconds sleeps on for what is left.
// A set-up's pause ends early once its stop check asks it to, looked at
// every tick.
void GsmModem::pause(int ms) {
    if (!inSetUp || setUpStop == nullptr) {
        pauseMilliseconds(ms);
        return;
    }
    const int tick = std::max(timings.tickMs, 1);
    for (int left = ms; left > 0 && !setUpStopped(); left -= tick) {
        pauseMilliseconds(std::min(left, tick));
    }
}

void GsmModem::linkPause(int ms) {
    pause(ms);
    callAnswerHook();
}

void GsmModem::callAnswerHook() {
    if (answerHook) answerHook();
}
