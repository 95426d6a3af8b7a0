// PtyDevice: the pseudo-terminal that stands in for the modem's serial port.
//
// The modem side holds the master; the gateway opens the terminal side by its
// path. The device keeps its own handle on the terminal side open, so the
// gateway may close and reopen it at will without the master seeing a hang-up.
// The master runs in packet mode: a flush of the terminal side's input (which
// the gateway does when it opens the line) reaches the modem as an event, so
// the modem can tell that the line was (re)opened.
#ifndef TALVO_TOOLS_MODEMSIM_PTY_DEVICE_H_
#define TALVO_TOOLS_MODEMSIM_PTY_DEVICE_H_

#include <cstddef>
#include <string>

namespace modemsim {

class PtyDevice {
  public:
    // Result of readInput().
    enum class Input { kNothing, kData, kLineFlushed, kFailed };

    PtyDevice() = default;
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // Opens the pair and sets the terminal side to raw 8-bit mode.
    bool open(std::string* error);

    // Closes both sides, as a modem unplugged: whoever holds the terminal
    // side open then reads end of file or EIO and polls POLLHUP. open()
    // makes a new pair afterwards.
    void close();

    const std::string& path() const { return terminalPath; }
    int masterFd() const { return master; }

    // Takes what the master has: data (into `data`, at most `capacity` bytes,
    // count in `length`) or the news that the terminal side flushed its input.
    Input readInput(char* data, size_t capacity, size_t* length);

    // Writes all of `text`, waiting at most a second for room; what does not
    // fit by then (no one reads the terminal side) is dropped.
    void write(const std::string& text);

  private:
    int master = -1;
    int terminal = -1;
    std::string terminalPath;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_PTY_DEVICE_H_
