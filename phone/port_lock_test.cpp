#include "phone/port_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "util/pseudo_terminal.h"
#include "util/testing/temp_dir.h"

namespace {

// A lock file's text as the convention writes it: ten characters and a
// line feed (minicom, pppd and gammu write it so).
std::string lockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

void makeOld(const std::string& path) {
    struct timeval old[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
    ASSERT_EQ(utimes(path.c_str(), old), 0);
}

// A child that sleeps until killed, with `device` open when it is not "".
pid_t startChild(const std::string& device) {
    pid_t child = fork();
    if (child == 0) {
        if (!device.empty()) open(device.c_str(), O_RDWR | O_NOCTTY);
        pause();
        _exit(0);
    }
    return child;
}

void endChild(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

class PortLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(openPseudoTerminal(&pty, &error)) << error;
        lockPath = dir.at(lockFileNameFor(pty.terminalPath));
    }
    void TearDown() override { close(pty.master); }

    TempDir dir;
    PseudoTerminal pty;
    std::string lockPath;
};

TEST(LockFileNameTest, NamesTheDeviceBelowDevWithSlashesAsUnderscores) {
    TempDir dir;
    std::string link = dir.at("modem");
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    struct Case {
        std::string device;
        std::string name;
    };
    const Case cases[] = {
        {"/dev/null", "LCK..null"},
        {link, "LCK..null"},  // a by-id style link shares the device's lock
        {"/dev/no/such/tty", "LCK..no_such_tty"},
    };
    for (const Case& c : cases) EXPECT_EQ(lockFileNameFor(c.device), c.name) << c.device;
}

TEST_F(PortLockTest, TakesAFreePortWithItsProcessIdAndGivesItBack) {
    PortLock lock;
    EXPECT_EQ(lock.acquire(dir.path(), pty.terminalPath), PortLock::Result::kLocked);
    EXPECT_EQ(lock.path(), lockPath);
    EXPECT_EQ(readFileText(lockPath), lockText(getpid()));
    lock.release();
    EXPECT_FALSE(pathExists(lockPath));
}

TEST_F(PortLockTest, ARunningProgramWithThePortOpenKeepsIt) {
    pid_t holder = startChild(pty.terminalPath);
    usleep(100000);  // let it open the port
    writeFileText(lockPath, lockText(holder));
    makeOld(lockPath);
    PortLock lock;
    EXPECT_EQ(lock.acquire(dir.path(), pty.terminalPath), PortLock::Result::kHeld);
    EXPECT_EQ(lock.holder(), holder);
    EXPECT_FALSE(lock.holderName().empty());
    lock.release();
    EXPECT_EQ(readFileText(lockPath), lockText(holder)) << "someone else's lock stays";
    endChild(holder);
}

TEST_F(PortLockTest, ALockThatHoldsNoLivingOwnerOfThePortIsTakenOver) {
    pid_t gone = startChild("");
    endChild(gone);
    pid_t stranger = startChild("");  // runs, but never opened the port
    struct Case {
        const char* what;
        std::string text;
        bool old;
        PortLock::Result result;
    };
    const Case cases[] = {
        {"its program is gone", lockText(gone), false, PortLock::Result::kLocked},
        {"no number", "garbage\n", false, PortLock::Result::kLocked},
        {"empty", "", false, PortLock::Result::kLocked},
        {"a running stranger's number", lockText(stranger), true, PortLock::Result::kLocked},
        // Taken once its holder had the time to open the port and did not.
        {"a running stranger's number, just written", lockText(stranger), false,
         PortLock::Result::kLocked},
    };
    for (const Case& c : cases) {
        writeFileText(lockPath, c.text);
        if (c.old) makeOld(lockPath);
        PortLock lock;
        lock.setOpeningSeconds(1);
        EXPECT_EQ(lock.acquire(dir.path(), pty.terminalPath), c.result) << c.what;
        if (c.result == PortLock::Result::kLocked) {
            EXPECT_EQ(readFileText(lockPath), lockText(getpid())) << c.what;
        }
        lock.release();
        unlink(lockPath.c_str());
    }
    endChild(stranger);
}

// A holder with its line open keeps the port. One whose line is closed
// (its modem went away) does not, though it still runs and keeps its lock
// file: the device's name may come back as another modem, or the holder's
// line may be open on another terminal now.
TEST_F(PortLockTest, OnlyAHolderWithItsLineOpenKeepsThePort) {
    enum class Line { kOpen, kClosed, kOnAnotherTerminal };
    const struct {
        const char* name;
        Line line;
        PortLock::Result expected;
    } cases[] = {
        {"line open", Line::kOpen, PortLock::Result::kHeld},
        {"line closed", Line::kClosed, PortLock::Result::kLocked},
        {"line open on another terminal", Line::kOnAnotherTerminal, PortLock::Result::kLocked},
    };
    for (const auto& c : cases) {
        int locked[2];
        ASSERT_EQ(pipe(locked), 0);
        pid_t holder = fork();
        if (holder == 0) {
            PortLock own;
            char result = own.acquire(dir.path(), pty.terminalPath) == PortLock::Result::kLocked;
            PseudoTerminal other;
            std::string error;
            if (c.line == Line::kOpen && open(pty.terminalPath.c_str(), O_RDWR | O_NOCTTY) < 0) {
                result = 0;
            }
            if (c.line == Line::kOnAnotherTerminal &&
                (!openPseudoTerminal(&other, &error) ||
                 open(other.terminalPath.c_str(), O_RDWR | O_NOCTTY) < 0)) {
                result = 0;
            }
            if (write(locked[1], &result, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        close(locked[1]);
        char result = 0;
        ASSERT_EQ(read(locked[0], &result, 1), 1) << c.name;
        close(locked[0]);
        ASSERT_EQ(result, 1) << c.name;
        makeOld(lockPath);
        {
            PortLock lock;
            EXPECT_EQ(lock.acquire(dir.path(), pty.terminalPath), c.expected) << c.name;
            const bool held = c.expected == PortLock::Result::kHeld;
            EXPECT_EQ(lock.holder(), held ? holder : 0) << c.name;
            EXPECT_EQ(readFileText(lockPath), lockText(held ? holder : getpid())) << c.name;
        }
        endChild(holder);
        unlink(lockPath.c_str());
    }
}

// A program takes the lock before it opens the port: a fresh lock's holder
// is given the time to open it. One that opened its line and closed it again
// within that time (its modem went away at once) keeps no port.
TEST_F(PortLockTest, AFreshLocksHolderIsGivenTheTimeToOpenThePort) {
    const struct {
        const char* name;
        bool opensLate;  // else: opens at once and closes again
        PortLock::Result expected;
    } cases[] = {
        {"opens the port after taking the lock", true, PortLock::Result::kHeld},
        {"opened the port and closed it again", false, PortLock::Result::kLocked},
    };
    for (const auto& c : cases) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t holder = fork();
        if (holder == 0) {
            PortLock own;
            char result = own.acquire(dir.path(), pty.terminalPath) == PortLock::Result::kLocked;
            if (!c.opensLate) {
                int line = open(pty.terminalPath.c_str(), O_RDWR | O_NOCTTY);
                if (line < 0 || close(line) != 0) result = 0;
            }
            if (write(ready[1], &result, 1) != 1) _exit(1);
            if (c.opensLate) {
                usleep(400 * 1000);
                if (open(pty.terminalPath.c_str(), O_RDWR | O_NOCTTY) < 0) _exit(1);
            }
            pause();
            _exit(0);
        }
        close(ready[1]);
        char result = 0;
        ASSERT_EQ(read(ready[0], &result, 1), 1) << c.name;
        close(ready[0]);
        ASSERT_EQ(result, 1) << c.name;
        {
            PortLock lock;
            lock.setOpeningSeconds(c.opensLate ? 10 : 1);
            EXPECT_EQ(lock.acquire(dir.path(), pty.terminalPath), c.expected) << c.name;
            const bool held = c.expected == PortLock::Result::kHeld;
            EXPECT_EQ(readFileText(lockPath), lockText(held ? holder : getpid())) << c.name;
        }
        endChild(holder);
        unlink(lockPath.c_str());
    }
}

// A stranger who keeps touching a planted lock keeps it young: the wait for
// its holder to open the port still ends.
TEST_F(PortLockTest, ALockKeptYoungByAStrangerHoldsNobodyForEver) {
    pid_t stranger = startChild("");  // runs, never opens the port
    writeFileText(lockPath, lockText(stranger));
    pid_t toucher = fork();
    if (toucher == 0) {
        for (;;) {
            utimes(lockPath.c_str(), nullptr);
            usleep(50 * 1000);
        }
    }
    PortLock lock;
    // Two seconds: a lock touched every 50 ms is never a whole second old.
    lock.setOpeningSeconds(2);
    // Without a bound on the wait this never returns (ctest's time-out ends it).
    EXPECT_EQ(lock.acquire(dir.path(), pty.terminalPath), PortLock::Result::kLocked);
    endChild(toucher);
    endChild(stranger);
}

// The daemon holds its device's lock for its whole life while the phone link
// takes and gives back its own with each open of the line.
TEST_F(PortLockTest, ASecondHolderInTheSameProcessLeavesTheLockToTheFirst) {
    PortLock life;
    ASSERT_EQ(life.acquire(dir.path(), pty.terminalPath), PortLock::Result::kLocked);
    {
        PortLock line;
        EXPECT_EQ(line.acquire(dir.path(), pty.terminalPath), PortLock::Result::kLocked);
        line.release();
        EXPECT_EQ(readFileText(lockPath), lockText(getpid())) << "the first holder keeps it";
    }
    EXPECT_EQ(readFileText(lockPath), lockText(getpid()));
    life.release();
    EXPECT_FALSE(pathExists(lockPath));
}

TEST_F(PortLockTest, AFolderThatCannotTakeTheLockLeavesThePortUnlocked) {
    PortLock lock;
    EXPECT_EQ(lock.acquire(dir.at("missing"), pty.terminalPath), PortLock::Result::kNotLockable);
}

TEST_F(PortLockTest, ALinkPlantedAtTheLocksNameIsNeverFollowed) {
    ASSERT_EQ(symlink(dir.at("elsewhere").c_str(), lockPath.c_str()), 0);
    PortLock lock;
    EXPECT_EQ(lock.acquire(dir.path(), pty.terminalPath), PortLock::Result::kLocked);
    EXPECT_FALSE(pathExists(dir.at("elsewhere")));
    struct stat status;
    ASSERT_EQ(lstat(lockPath.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(readFileText(lockPath), lockText(getpid()));
}

}  // namespace
