// writeAll and writeAllWaiting on pipes: a reader that drains slowly, a pipe
// that stays full, and one whose reader is gone.
#include "util/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A pipe whose write end does not block; both ends closed at the end.
class NonBlockingPipe {
  public:
    NonBlockingPipe() {
        if (pipe2(fds, O_CLOEXEC) == 0) fcntl(fds[1], F_SETFL, O_NONBLOCK);
    }
    ~NonBlockingPipe() {
        closeReader();
        if (fds[1] >= 0) close(fds[1]);
    }
    void closeReader() {
        if (fds[0] >= 0) close(fds[0]);
        fds[0] = -1;
    }
    // Writes until the pipe takes not a byte more.
    void fill() {
        char block[4096] = {};
        while (write(fds[1], block, sizeof block) > 0) {
        }
        while (write(fds[1], block, 1) > 0) {
        }
    }
    int reader() const { return fds[0]; }
    int writer() const { return fds[1]; }

  private:
    int fds[2] = {-1, -1};
};

// Far more than a pipe holds, with a pattern that shows lost or reordered bytes.
std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return text;
}

TEST(WriteAllWaitingTest, WaitsForRoomAndResumesWhereItStopped) {
    NonBlockingPipe pipe;
    ASSERT_GE(pipe.writer(), 0);
    const std::string sent = pattern(1 << 20);
    std::string received;
    std::thread reader([&pipe, &received, size = sent.size()] {
        char buffer[1000];  // small reads, with pauses: the writer finds the pipe full
        while (received.size() < size) {
            ssize_t n = read(pipe.reader(), buffer, sizeof buffer);
            if (n <= 0) return;
            received.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    int waits = 0;
    bool whole = writeAllWaiting(pipe.writer(), sent.data(), sent.size(), [&pipe, &waits] {
        ++waits;
        return waitForRoom(pipe.writer(), 1000);
    });
    reader.join();
    EXPECT_TRUE(whole);
    EXPECT_GT(waits, 0) << "the pipe was never full: the case shows nothing";
    EXPECT_TRUE(received == sent) << "bytes lost or reordered";
}

// A full pipe makes writeAllWaiting ask for room until the wait gives up
// (plain writeAll gives up at once); any other error ends the write without
// a wait. errno tells why.
TEST(WriteAllWaitingTest, FailsWithTheReasonInErrno) {
    signal(SIGPIPE, SIG_IGN);
    const struct {
        const char* name;
        void (NonBlockingPipe::*spoil)();
        int waitsBeforeGivingUp;  // 0: plain writeAll
        int waits;
        int error;
    } cases[] = {
        {"FullPipe", &NonBlockingPipe::fill, 3, 3, EAGAIN},
        {"FullPipePlainWriteAll", &NonBlockingPipe::fill, 0, 0, EAGAIN},
        {"ReaderGone", &NonBlockingPipe::closeReader, 100, 0, EPIPE},
        {"ReaderGonePlainWriteAll", &NonBlockingPipe::closeReader, 0, 0, EPIPE},
    };
    for (const auto& c : cases) {
        NonBlockingPipe pipe;
        ASSERT_GE(pipe.writer(), 0);
        (pipe.*c.spoil)();
        int waits = 0;
        errno = 0;
        bool whole = c.waitsBeforeGivingUp == 0
                         ? writeAll(pipe.writer(), "abc", 3)
                         : writeAllWaiting(pipe.writer(), "abc", 3, [&waits, &c] {
                               return ++waits < c.waitsBeforeGivingUp;
                           });
        EXPECT_FALSE(whole) << c.name;
        EXPECT_EQ(c.waits, waits) << c.name;
        EXPECT_EQ(c.error, errno) << c.name;
    }
}

TEST(WriteAllTest, NeedsAnOpenDescriptorOnlyForSomethingToWrite) {
    errno = 0;
    EXPECT_FALSE(writeAll(-1, "abc", 3));
    EXPECT_EQ(EBADF, errno);
    EXPECT_TRUE(writeAll(-1, "", 0));
}

}  // namespace
