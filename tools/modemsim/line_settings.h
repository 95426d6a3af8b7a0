// The serial settings the host gave the line, as the modem sees them. On
// Linux the master side of a pseudo-terminal reads the terminal side's
// termios (tcgetattr on the master is answered from the terminal side), so
// the modem learns the rate and the flow control the host set, as a real
// modem's UART would run at them.
#ifndef TALVO_TOOLS_MODEMSIM_LINE_SETTINGS_H_
#define TALVO_TOOLS_MODEMSIM_LINE_SETTINGS_H_

#include <termios.h>

#include <string>

namespace modemsim {

// "<rate> <flow>": the output rate in bit/s ("unknown" for a speed
// constant it does not know) and "rtscts" when CRTSCTS is set, else
// "none". E.g. "115200 none".
std::string describeLine(const struct termios& line);

// Notices changes of the line's settings.
class LineWatch {
  public:
    // The line's description when it differs from the one last returned
    // (the first call always returns it); "" when unchanged or when the
    // settings of `fd` cannot be read.
    std::string changed(int fd);

  private:
    std::string last;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_LINE_SETTINGS_H_
