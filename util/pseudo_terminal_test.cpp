/*
 * Opens a real pseudo-terminal pair and checks the master's access mode and flags and the /dev/pts
 * path. It then writes through the terminal side and expects the same bytes on the master.
 */
#include "util/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

TEST(PseudoTerminalTest, OpensAPairWhoseTerminalSideReachesTheMaster) {
    PseudoTerminal pair;
    std::string error;
    ASSERT_TRUE(openPseudoTerminal(&pair, &error)) << error;
    EXPECT_EQ("", error);
    EXPECT_EQ(0u, pair.terminalPath.find("/dev/pts/")) << pair.terminalPath;
    int flags = fcntl(pair.master, F_GETFL);
    EXPECT_EQ(O_RDWR, flags & O_ACCMODE);
    EXPECT_NE(0, flags & O_NONBLOCK);
    EXPECT_NE(0, fcntl(pair.master, F_GETFD) & FD_CLOEXEC);

    int terminal = open(pair.terminalPath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0) << "the terminal side was not unlocked";
    struct termios raw;
    ASSERT_EQ(0, tcgetattr(terminal, &raw));
    // Raw mode turns off output processing on the terminal side, so the three bytes reach the
    // master exactly as written.
    cfmakeraw(&raw);
    ASSERT_EQ(0, tcsetattr(terminal, TCSANOW, &raw));
    ASSERT_EQ(3, write(terminal, "AT\r", 3));
    struct pollfd ready = {pair.master, POLLIN, 0};
    // The master is non-blocking, so the test waits up to two seconds for input before reading.
    ASSERT_EQ(1, poll(&ready, 1, 2000));
    char buffer[8] = {};
    EXPECT_EQ(3, read(pair.master, buffer, sizeof buffer));
    EXPECT_STREQ("AT\r", buffer);
    close(terminal);
    close(pair.master);
}

}  // namespace
