/*
 * Wraps a pseudo-terminal pair for the simulated modem. open() gets the master and the terminal
 * path from openPseudoTerminal, opens its own handle on the terminal side, makes that side raw and
 * switches the master to packet mode. readInput() reads the master and turns the packet-mode
 * status byte into a result. write() pushes text into the master with a bounded wait for room, and
 * close() releases both descriptors.
 */
#include "tools/modemsim/pty_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/pseudo_terminal.h"
#include "util/write_all.h"

namespace modemsim {

namespace {

const int kWriteWaitMs = 1000;

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PtyDevice::~PtyDevice() { close(); }

void PtyDevice::close() {
    if (terminal >= 0) ::close(terminal);
    if (master >= 0) ::close(master);
    terminal = -1;
    master = -1;
}

bool PtyDevice::open(std::string* error) {
    PseudoTerminal pair;
    // If a later step fails, the descriptors already opened stay held until close() or the
    // destructor releases them.
    if (!openPseudoTerminal(&pair, error)) return false;
    master = pair.master;
    terminalPath = pair.terminalPath;
    terminal = ::open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        *error = failure(terminalPath.c_str());
        return false;
    }
    struct termios raw;
    if (tcgetattr(terminal, &raw) != 0) {
        *error = failure("tcgetattr");
        return false;
    }
    cfmakeraw(&raw);
    // CLOCAL makes the terminal side ignore modem-control lines, and CREAD enables its receiver.
    raw.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(terminal, TCSANOW, &raw) != 0) {
        *error = failure("tcsetattr");
        return false;
    }
    int packetMode = 1;
    if (ioctl(master, TIOCPKT, &packetMode) != 0) {
        *error = failure("TIOCPKT");
        return false;
    }
    return true;
}

PtyDevice::Input PtyDevice::readInput(char* data, size_t capacity, size_t* length) {
    char packet[4097];
    // Packet mode puts one status byte before the data, so this asks for one byte more than
    // `capacity`, capped at the buffer size. With capacity 100, want is 101 and at most 100 data
    // bytes come back; with a huge capacity, the cap leaves at most 4096 data bytes.
    size_t want = capacity + 1 < sizeof packet ? capacity + 1 : sizeof packet;
    ssize_t n = read(master, packet, want);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Input::kNothing;
    // End of file (n == 0) and any error other than EAGAIN or EINTR count as failure.
    if (n <= 0) return Input::kFailed;
    // In packet mode the first byte is 0 before data, else a status report.
    if (packet[0] != TIOCPKT_DATA) {
        // Any status report without FLUSHREAD, such as a write flush alone, is reported as nothing
        // to read.
        return (packet[0] & TIOCPKT_FLUSHREAD) ? Input::kLineFlushed : Input::kNothing;
    }
    *length = static_cast<size_t>(n - 1);
    std::memcpy(data, packet + 1, *length);
    return Input::kData;
}

void PtyDevice::write(const std::string& text) {
    // The callback lets writeAllWaiting block for up to kWriteWaitMs whenever the master has no
    // room.
    writeAllWaiting(master, text.data(), text.size(),
                    [this] { return waitForRoom(master, kWriteWaitMs); });
}

}  // namespace modemsim
