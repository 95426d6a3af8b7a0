/*
 * Tests describeLine on termios values built in memory. It then drives LineWatch through a real
 * pseudo-terminal pair. The host end opens the terminal path and sets the line with tcsetattr, and
 * the watch reads the settings back through the master descriptor.
 */
#include "tools/modemsim/line_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "util/pseudo_terminal.h"

namespace modemsim {
namespace {

// Builds an 8-bit, receiver-enabled, modem-control-ignoring line with `flags` added and both
// speeds set to `code`; describeLine looks only at the output speed.
struct termios lineOf(speed_t code, tcflag_t flags) {
    struct termios line;
    std::memset(&line, 0, sizeof line);
    line.c_cflag = CS8 | CREAD | CLOCAL | flags;
    cfsetispeed(&line, code);
    cfsetospeed(&line, code);
    return line;
}

TEST(LineSettingsTest, DescribesTheRateAndTheFlowControl) {
    const struct {
        speed_t code;
        tcflag_t flags;
        const char* text;
    } cases[] = {
        {B9600, CRTSCTS, "9600 rtscts"},     {B19200, 0, "19200 none"},
        {B38400, CRTSCTS, "38400 rtscts"},   {B57600, 0, "57600 none"},
        {B115200, CRTSCTS, "115200 rtscts"}, {B115200, 0, "115200 none"},
        {B921600, 0, "921600 none"},         {B2400, CRTSCTS, "2400 rtscts"},
        {B0, 0, "0 none"},
    };
    for (const auto& c : cases) EXPECT_EQ(describeLine(lineOf(c.code, c.flags)), c.text);
}

// What the host sets on the terminal side is what the master side reads.
TEST(LineSettingsTest, TheMasterSideSeesWhatTheHostSetAndEachChangeOnce) {
    PseudoTerminal pair;
    std::string error;
    ASSERT_TRUE(openPseudoTerminal(&pair, &error)) << error;
    int host = open(pair.terminalPath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(host, 0);
    LineWatch watch;
    struct termios line = lineOf(B115200, 0);
    ASSERT_EQ(0, tcsetattr(host, TCSANOW, &line));
    EXPECT_EQ(watch.changed(pair.master), "115200 none");
    // Nothing changed since the previous call, so the watch returns "".
    EXPECT_EQ(watch.changed(pair.master), "");
    line = lineOf(B9600, CRTSCTS);
    ASSERT_EQ(0, tcsetattr(host, TCSANOW, &line));
    EXPECT_EQ(watch.changed(pair.master), "9600 rtscts");
    // An unreadable descriptor gives "" and leaves the watch's last text as "9600 rtscts".
    EXPECT_EQ(watch.changed(-1), "");
    close(host);
    close(pair.master);
}

}  // namespace
}  // namespace modemsim
