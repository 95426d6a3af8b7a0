/*
 * Tests nudgeDevice on paths that are not character devices, which must be left as they were, and
 * on a pseudo-terminal. For the pseudo-terminal, the "OK" it writes is read back through the
 * master side.
 */
#include "server/device_monitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/testing/temp_dir.h"

namespace {

TEST(NudgeDeviceTest, NeverCreatesOrChangesAFileAtTheDevicePath) {
    TempDir dir;
    std::string vanished = dir.at("ttyUSB0");
    // The path does not exist, and the device is opened without creation, so the open fails and no
    // file appears.
    DeviceMonitor::nudgeDevice(vanished.c_str());
    EXPECT_FALSE(pathExists(vanished));

    std::string regular = dir.at("regular");
    writeFileText(regular, "do not touch\n");
    DeviceMonitor::nudgeDevice(regular.c_str());
    EXPECT_EQ(readFileText(regular), "do not touch\n");

    // A directory cannot be opened for writing, so the listing still holds only "regular".
    DeviceMonitor::nudgeDevice(dir.path().c_str());
    EXPECT_TRUE(listDirectory(dir.path()) == std::vector<std::string>{"regular"});
}

TEST(NudgeDeviceTest, WritesOkToACharacterDevice) {
    // Opening, granting and unlocking a pseudo-terminal master gives a slave path under ptsname,
    // which is a real character device.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string device = ptsname(master);
    // Keep one descriptor of the terminal open, so that the nudge's close
    // does not hang the line up before the master has read.
    int keep = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(keep, 0);

    DeviceMonitor::nudgeDevice(device.c_str());

    pollfd ready = {master, POLLIN, 0};
    // Waits up to 2000 ms for the master to become readable. A result of 1 means the one
    // descriptor polled is ready.
    ASSERT_EQ(poll(&ready, 1, 2000), 1);
    char buffer[16] = {};
    ssize_t count = read(master, buffer, sizeof buffer - 1);
    ASSERT_GT(count, 0);
    // Only the first two bytes are compared, because the terminal's output processing may change
    // the line end that follows.
    EXPECT_EQ(std::string(buffer, 2), "OK");
    close(keep);
    close(master);
}

}  // namespace
