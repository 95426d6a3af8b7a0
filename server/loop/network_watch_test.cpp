// The loop's watch of the network on the scripted phone: the hold on the
// outbox while the modem is known not to be registered (no send, no try
// used, one log line) and its end once it registers, a send refused for
// want of a network kept in the outbox, the log line of a change, and when
// the polling loop checks.
#include "server/loop/network_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/loop/outgoing.h"
#include "server/loop/polling_loop.h"
#include "server/loop/testing/phase_fixture.h"
#include "sms/sms_message.h"
#include "util/testing/temp_dir.h"

namespace {

NetworkStatus network(std::optional<Registration> registration, std::optional<int> signalDbm = -73,
                      const std::string& operatorName = "Simulated") {
    NetworkStatus status;
    status.registration = registration;
    status.signalDbm = signalDbm;
    status.operatorName = operatorName;
    return status;
}

// Counts the log entries equal to `text`.
int entries(const std::string& log, const std::string& text) {
    int found = 0;
    for (size_t at = log.find(entry(text)); at != std::string::npos;
         at = log.find(entry(text), at + 1)) {
        ++found;
    }
    return found;
}

struct RecordedChecks : LoopEvents {
    void networkChecked(const NetworkStatus& status) override { seen.push_back(status); }
    std::vector<NetworkStatus> seen;
};

class NetworkWatchTest : public PhaseFixture {
  protected:
    NetworkWatchTest() { watched.network = &watch; }
    std::string queued(const std::string& name) {
        writeFileText(folder("outbox/" + name), "\n+36301234567\nhello " + name + "\n");
        return folder("outbox/" + name);
    }

    NetworkWatch watch{30};
    RecordedChecks recorded;
    // The fixture's context with the watch and the listener.
    PollingContext watched{phone, spool, log, settings, form,
                           [this] { return phone.commands.size() >= stopAfter; }, notes, recorded};
};

const char kHeld[] =
    "Outbox held: the modem is not registered to a network (searching); nothing is sent and no "
    "try is used until it registers";

TEST_F(NetworkWatchTest, OutboxHeldWhileNotRegisteredAndSentOnceRegistered) {
    for (Registration unregistered : {Registration::kNotRegistered, Registration::kSearching,
                                      Registration::kDenied, Registration::kUnknown}) {
        NetworkWatch fresh{30};
        watched.network = &fresh;
        phone = FakePhone();
        phone.network = network(unregistered, std::nullopt, "");
        const std::string path = queued("HELD");
        fresh.checkIfDue(watched, 1000);
        EXPECT_EQ(sendOutbox(watched), 0);
        EXPECT_EQ(sendOutbox(watched), 0);
        EXPECT_EQ(phone.commands, std::vector<std::string>{"network"});
        EXPECT_EQ(readFileText(path), "\n+36301234567\nhello HELD\n") << "tries untouched";
        phone.network = network(Registration::kHome);
        fresh.checkIfDue(watched, 1029);  // not due yet
        EXPECT_EQ(sendOutbox(watched), 0);
        fresh.checkIfDue(watched, 1030);
        EXPECT_EQ(sendOutbox(watched), 1);
        EXPECT_EQ(phone.commands,
                  (std::vector<std::string>{"network", "network",
                                            "send +36301234567 hello HELD [+36309888000 1]"}));
        EXPECT_TRUE(pathExists(folder("sent/HELD")));
        ASSERT_EQ(unlink(folder("sent/HELD").c_str()), 0);
    }
    const std::string log = logEntries();
    EXPECT_EQ(entries(log, kHeld), 1) << log;
    EXPECT_EQ(entries(log, "Sending resumes: the modem is registered to a network"), 4);
    EXPECT_EQ(entries(log, "Network: denied, signal not known, operator not known"), 1);
}

TEST_F(NetworkWatchTest, NothingHeldWhileTheRegistrationIsNotKnownOrRegistered) {
    for (const NetworkStatus& status :
         {NetworkStatus{}, network(std::nullopt), network(Registration::kRoaming),
          network(Registration::kHome, std::nullopt, "")}) {
        phone = FakePhone();
        phone.network = status;
        NetworkWatch fresh{30};
        watched.network = &fresh;
        queued("GOES");
        fresh.checkIfDue(watched, 1000);
        EXPECT_EQ(sendOutbox(watched), 1);
        EXPECT_TRUE(pathExists(folder("sent/GOES")));
        ASSERT_EQ(unlink(folder("sent/GOES").c_str()), 0);
    }
    EXPECT_EQ(logEntries().find("Outbox held"), std::string::npos);
}

TEST_F(NetworkWatchTest, RefusalForWantOfANetworkKeepsTheMessageWithItsTries) {
    // Where not kept, the refusal's kind decides (phone/send_refusals.h): a
    // temporary cause uses no try, a permanent one goes to deleted.
    const struct {
        int refusal;
        Registration after;
        bool kept;
        const char* filed;  // where not kept
        const char* tries;
    } cases[] = {
        {331, Registration::kSearching, true, "", ""},   // no network service
        {332, Registration::kNotRegistered, true, "", ""},  // network time-out
        {500, Registration::kDenied, true, "", ""},      // unknown error, and then not registered
        {38, Registration::kSearching, true, "", ""},    // network out of order
        // registered: a refusal like any other
        {500, Registration::kHome, false, "waiting/FIRST", "5"},
        {331, Registration::kRoaming, false, "waiting/FIRST", "6"},
        // invalid PDU: no network cause, and a permanent one
        {304, Registration::kSearching, false, "deleted/FIRST", "5"},
        {-1, Registration::kSearching, false, "waiting/FIRST", "5"},  // a plain ERROR
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.refusal) + " " + registrationWords(c.after));
        NetworkWatch fresh{30};
        watched.network = &fresh;
        phone = FakePhone();
        phone.network = network(Registration::kHome);
        phone.sendAnswers = {-1};
        phone.refusal = c.refusal;
        phone.onSend = [&] { phone.network = network(c.after, -111, ""); };
        const std::string first = queued("FIRST");
        queued("SECOND");
        fresh.checkIfDue(watched, 1000);
        sendOutbox(watched);
        if (c.kept) {
            EXPECT_EQ(readFileText(first), "\n+36301234567\nhello FIRST\n");
            EXPECT_FALSE(pathExists(folder("waiting/FIRST")));
            // The hold began: the second message is not tried.
            EXPECT_EQ(phone.count("send"), 1);
            EXPECT_EQ(phone.pausesAfterSend, 0);
            EXPECT_NE(logEntries().find(entry(
                          "Outgoing message kept in the outbox, no try used: refused with +CMS "
                          "ERROR: " + std::to_string(c.refusal) +
                          " and the modem is not registered (" + first + ")")),
                      std::string::npos);
        } else {
            EXPECT_EQ(fileLine(folder(c.filed), 5), c.tries);
            EXPECT_EQ(phone.count("send"), 2);
        }
        // The check right after the refusal, for a network cause only.
        const bool networkCause = c.refusal == 331 || c.refusal == 332 || c.refusal == 500 ||
                                  c.refusal == 38;
        EXPECT_EQ(phone.count("network"), networkCause ? 2 : 1);
        for (const char* name : {"outbox/FIRST", "outbox/SECOND", "waiting/FIRST", "sent/SECOND",
                                 "sent/FIRST", "waiting/SECOND", "deleted/FIRST"}) {
            unlink(folder(name).c_str());
        }
    }
}

TEST_F(NetworkWatchTest, ChangesAreLoggedInOneLineAndHandedOn) {
    const struct {
        NetworkStatus status;
        const char* logged;  // nullptr: no line
    } steps[] = {
        {network(Registration::kHome, -73, "Simulated"),
         "Network: home, signal -73 dBm, operator Simulated"},
        {network(Registration::kHome, -73, "Simulated"), nullptr},  // the same
        {network(Registration::kHome, -69, "Simulated"), nullptr},  // a small move
        {network(Registration::kHome, -67, "Simulated"),
         "Network: home, signal -67 dBm, operator Simulated"},  // 6 dB from the last logged
        {network(Registration::kHome, std::nullopt, "Simulated"),
         "Network: home, signal not known, operator Simulated"},
        {network(Registration::kRoaming, std::nullopt, "Partner"),
         "Network: roaming, signal not known, operator Partner"},
        {NetworkStatus{}, "Network: registration not known, signal not known, operator not known"},
    };
    std::time_t now = 1000;
    size_t logged = 0;
    for (const auto& step : steps) {
        phone.network = step.status;
        watch.checkIfDue(watched, now += 30);
        const std::string log = logEntries();
        if (step.logged) {
            EXPECT_NE(log.find(entry(step.logged)), std::string::npos) << step.logged;
            EXPECT_GT(log.size(), logged);
        } else {
            EXPECT_EQ(log.size(), logged) << log;
        }
        logged = log.size();
        EXPECT_EQ(watch.status(), step.status);
    }
    // Every change is handed on, small ones too; repeats are not.
    ASSERT_EQ(recorded.seen.size(), 6u);
    EXPECT_EQ(recorded.seen[1], steps[2].status);
    EXPECT_EQ(phone.count("network"), 7);
}

class NetworkLoopTest : public NetworkWatchTest {
  protected:
    LoopClock steppingClock(std::time_t step) {
        return LoopClock{[this, step] { return now += step; }, [](int) {}};
    }
    std::time_t now = 1000000;
    Heartbeat heartbeat;
};

TEST_F(NetworkLoopTest, CheckedOnTheFirstPassThenEveryPollIntervalInBothReadModes) {
    for (bool announcing : {false, true}) {
        for (std::time_t step : {0, 31}) {
            SCOPED_TRACE(std::string(announcing ? "notify" : "slots") + " step " +
                         std::to_string(step));
            phone = FakePhone();
            NetworkWatch fresh{30};
            watched.network = &fresh;
            stopAfterCommands(12);
            LoopWakers wakers{nullptr, [announcing] { return announcing; }};
            runPollingLoop(watched, 1, LoopTimings{1, 900, 30}, steppingClock(step), heartbeat,
                           wakers);
            std::vector<std::string> commands;
            // Slot 0, tried on the first pass in slots mode, is no concern here.
            for (const std::string& command : phone.commands) {
                if (command.rfind("wait", 0) != 0 && command != "read 0") commands.push_back(command);
            }
            const std::string read = announcing ? "check" : "read 1";
            // The first pass: the reading half, then the network.
            ASSERT_GE(commands.size(), 2u);
            EXPECT_EQ(commands[0], read);
            EXPECT_EQ(commands[1], "network");
            if (step == 0) {
                EXPECT_EQ(phone.count("network"), 1);
            } else {
                // Every pass is a poll interval later: the store and the
                // network are checked together, pass after pass.
                for (size_t i = 0; i + 1 < commands.size(); i += 2) {
                    EXPECT_EQ(commands[i], read);
                    EXPECT_EQ(commands[i + 1], "network");
                }
            }
        }
    }
}

}  // namespace
