// ServiceNotifier against a notification socket of the test's own, the way
// systemd listens on one.
#include "server/ops/service_notifications.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "util/testing/temp_dir.h"

namespace {

// A datagram socket bound to `name` (a path, or "@abstract").
class ListeningSocket {
  public:
    // The address is built the same way notify() builds it, so a listener on "@name" sits on the
    // abstract name notify() sends to. Whether bind succeeded is kept in bound for the test to
    // assert.
    explicit ListeningSocket(const std::string& name) {
        // SOCK_NONBLOCK lets received() drain the queue and stop when recv finds nothing waiting,
        // instead of blocking.
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        if (name[0] == '@') address.sun_path[0] = '\0';
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~ListeningSocket() { close(fd); }
    // The datagrams that arrived so far.
    std::vector<std::string> received() {
        std::vector<std::string> datagrams;
        char buffer[512];
        ssize_t length;
        // Each recv returns one whole datagram of up to 512 bytes. The loop ends at the first
        // error, which is normally that no data is left.
        while ((length = recv(fd, buffer, sizeof buffer, 0)) >= 0) {
            datagrams.emplace_back(buffer, static_cast<size_t>(length));
        }
        return datagrams;
    }
    bool bound = false;

  private:
    int fd = -1;
};

ServiceNotifier::Lookup environmentOf(const std::map<std::string, std::string>& variables) {
    // The map is captured by copy, so the c_str pointers handed out live as long as the lookup
    // itself.
    return [variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

TEST(ServiceNotifierTest, SendsEachStateAsOneDatagramToAPathOrAnAbstractSocket) {
    TempDir dir;
    const std::string abstractName =
        "@talvo-notify-test-" + std::to_string(getpid()) + "-" + dir.path().substr(5);
    for (const std::string& name : {dir.at("notify"), abstractName}) {
        SCOPED_TRACE(name);
        ListeningSocket listener(name);
        ASSERT_TRUE(listener.bound);
        ServiceNotifier notifier(environmentOf({{"NOTIFY_SOCKET", name}}), 100);
        EXPECT_TRUE(notifier.active());
        EXPECT_TRUE(notifier.notify("READY=1\nSTATUS=Polling the phone"));
        EXPECT_TRUE(notifier.notify("STOPPING=1"));
        // Both datagrams arrive separately and unchanged, the embedded newline included.
        EXPECT_EQ(listener.received(),
                  (std::vector<std::string>{"READY=1\nSTATUS=Polling the phone", "STOPPING=1"}));
    }
}

TEST(ServiceNotifierTest, OutsideSystemdNothingIsSent) {
    for (const std::map<std::string, std::string>& environment :
         std::vector<std::map<std::string, std::string>>{
             {}, {{"NOTIFY_SOCKET", ""}}, {{"NOTIFY_SOCKET", "relative/path"}}}) {
        ServiceNotifier notifier(environmentOf(environment), 100);
        EXPECT_FALSE(notifier.active());
        EXPECT_FALSE(notifier.watchdogWanted());
        EXPECT_FALSE(notifier.notify("READY=1"));
    }
    TempDir dir;  // a socket named but nobody listening
    // A path with no socket behind it still makes the notifier active. Only sendto fails, so
    // notify reports false.
    ServiceNotifier notifier(environmentOf({{"NOTIFY_SOCKET", dir.at("gone")}}), 100);
    EXPECT_FALSE(notifier.notify("READY=1"));
}

TEST(ServiceNotifierTest, TheWatchdogIsWantedWhenItsIntervalIsSetForThisProcess) {
    struct Case {
        const char* usec;
        const char* pid;  // null: not set
        bool wanted;
    };
    // "0" is not above zero, "12s" has a non-digit and "" is empty, so each of these fails
    // parseDecimal or the positive check. "101" names a process other than self, which is 100.
    const Case cases[] = {
        {"120000000", nullptr, true}, {"120000000", "100", true}, {"120000000", "101", false},
        {"0", nullptr, false},        {"12s", nullptr, false},    {"", nullptr, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.usec) + " " + (c.pid ? c.pid : "-"));
        std::map<std::string, std::string> environment = {{"NOTIFY_SOCKET", dir.at("notify")},
                                                          {"WATCHDOG_USEC", c.usec}};
        if (c.pid != nullptr) environment["WATCHDOG_PID"] = c.pid;
        EXPECT_EQ(ServiceNotifier(environmentOf(environment), 100).watchdogWanted(), c.wanted);
    }
}

TEST(ServiceWatchdogTest, PingsAtEachPassUnlessThePhoneFellSilentAtAReset) {
    TempDir dir;
    ListeningSocket listener(dir.at("notify"));
    ServiceNotifier notifier(
        environmentOf({{"NOTIFY_SOCKET", dir.at("notify")}, {"WATCHDOG_USEC", "120000000"}}), 100);
    ServiceWatchdog watchdog(notifier);
    watchdog.passBegins();
    watchdog.passBegins();
    EXPECT_EQ(listener.received(), (std::vector<std::string>{"WATCHDOG=1", "WATCHDOG=1"}));

    watchdog.phoneReset();
    watchdog.passBegins();
    // The earlier received() drained the queue, so an empty result here means the pass after
    // phoneReset sent nothing.
    EXPECT_TRUE(listener.received().empty());

    watchdog.phoneAnswered();
    watchdog.passBegins();
    EXPECT_EQ(listener.received(), std::vector<std::string>{"WATCHDOG=1"});

    // The socket is named but WATCHDOG_USEC is not set, so the notifier is active yet
    // watchdogWanted is false, and idle sends no ping.
    ServiceNotifier withoutWatchdog(environmentOf({{"NOTIFY_SOCKET", dir.at("notify")}}), 100);
    ServiceWatchdog idle(withoutWatchdog);
    idle.passBegins();
    EXPECT_TRUE(listener.received().empty());
}

}  // namespace
