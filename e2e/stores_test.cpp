// End-to-end: the daemon against a simulated modem that keeps messages in
// more stores than the SIM, hands them over directly, or holds a previous
// owner's sent and unsent messages: messages of the phone's memory (ME,
// numbered from 0) and status reports of SR are filed and their slots freed
// there; +CMT and +CDS are filed once each and acknowledged with AT+CNMA;
// stored SMS-SUBMITs are left on the SIM untouched.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

using StoresTest = SmsdFixture;

const char kNotify[] = "readMode = notify\n";

// Runs "talvo-modemsim ARGS..." on the test's modem; its standard output.
std::string simTool(const std::vector<std::string>& args, int* status = nullptr) {
    std::string output;
    const int exitStatus = SimProcess::runTool(args, &output);
    if (status != nullptr) *status = exitStatus;
    return output;
}

bool filled(const SimProcess& sim, const std::string& store, int slot) {
    return pathExists(sim.dir() + "/" + store + "/" + std::to_string(slot));
}

int countLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Line 3 (the text) of every file in `path`, sorted.
std::vector<std::string> texts(const std::string& path) {
    std::vector<std::string> found;
    for (const std::string& name : listDirectory(path))
        found.push_back(fileLine(path + "/" + name, 2));
    std::sort(found.begin(), found.end());
    return found;
}

// Item: messages in another store. A Huawei- or Quectel-like modem stores
// received messages in its own memory, numbered from 0, and reports in SR.
TEST_F(StoresTest, MessagesInThePhoneMemoryAndReportsInSrAreFiledAndFreedThere) {
    deviceSettings = kNotify;
    ASSERT_TRUE(sim.start({"--set", "me-slots=5", "--set", "me-base=0", "--set", "sr-slots=5"}));
    // Waiting in ME slot 0 before the daemon starts: the first store check finds it.
    int status = -1;
    EXPECT_EQ(
        simTool({"deliver", sim.dir(), "+36701234567", "waiting in ME", "--store", "ME"}, &status),
        "0\n");
    ASSERT_EQ(status, 0);
    startDaemon(10);
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("inbox")).size() == 1; }, kWaitMs))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return !filled(sim, "me", 0); }, kWaitMs)) << "freed in ME";

    // Announced as +CMTI: "ME",0 and read there at once.
    EXPECT_EQ(simTool({"deliver", sim.dir(), "+36701234567", "announced in ME", "--store", "ME"}),
              "0\n");
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("inbox")).size() == 2; }, kWaitMs))
        << logEntries();
    EXPECT_EQ(texts(folder("inbox")),
              (std::vector<std::string>{"announced in ME", "waiting in ME"}));
    ASSERT_TRUE(waitFor([&] { return !filled(sim, "me", 0); }, kWaitMs));

    // A report announced as +CDSI: "SR",1.
    EXPECT_EQ(simTool({"report", sim.dir(), "+36301234567", "7", "0", "--store", "SR"}), "1\n");
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("received")).size() == 1; }, kWaitMs))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return !filled(sim, "sr", 1); }, kWaitMs));

    const std::vector<std::string> urcs = sim.urcs();
    EXPECT_EQ(urcs, (std::vector<std::string>{"+CMTI: \"ME\",0", "+CDSI: \"SR\",1"}));
    // Each slot of another store read and freed between its selection and the SIM's.
    const std::vector<std::string> commands = sim.commands();
    EXPECT_GE(countLines(commands, "AT+CPMS=\"ME\""), 4);
    EXPECT_GE(countLines(commands, "AT+CPMS=\"SR\""), 2);
    EXPECT_EQ(countLines(commands, "AT+CMGD=0"), 2);
    EXPECT_EQ(countLines(commands, "AT+CMGD=1"), 1);
    EXPECT_EQ(stopDaemon(), 0);
}

// Item: messages delivered directly (AT+CNMI <mt> 2, <ds> 1) to a modem of
// phase 2+ (AT+CSMS=1), which waits for AT+CNMA after each one.
TEST_F(StoresTest, DirectDeliveriesAreFiledOnceAndAcknowledged) {
    deviceSettings = std::string(kNotify) +
                     "notifyCommand = AT+CNMI=2,2,0,1,0\n"
                     "init1 = AT+CSMS=1\n";
    startAll({"--set", "cnma-timeout=10000"}, 10);
    ASSERT_TRUE(waitForLog("New messages are read as the phone announces them (AT+CNMI=2,2,0,1,0)"))
        << logEntries();
    ASSERT_GE(sim.deliver("+36701234567", "handed over"), 0);
    ASSERT_TRUE(sim.waitForLog("ACKNOWLEDGED", kWaitMs)) << logEntries();
    ASSERT_GE(sim.report("+36301234567", 1, 0), 0);
    ASSERT_TRUE(waitFor([&] { return countLines(sim.logLines(), "ACKNOWLEDGED") == 2; }, kWaitMs))
        << logEntries();
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("received")).size() == 1; }, kWaitMs))
        << logEntries();
    EXPECT_EQ(texts(folder("inbox")), std::vector<std::string>{"handed over"});

    std::vector<std::string> urcs = sim.urcs();
    ASSERT_EQ(urcs.size(), 2u);
    EXPECT_EQ(urcs[0].compare(0, 6, "+CMT: "), 0) << urcs[0];
    EXPECT_EQ(urcs[1].compare(0, 6, "+CDS: "), 0) << urcs[1];
    EXPECT_EQ(sim.warnings(), std::vector<std::string>{}) << "no delivery came again";
    EXPECT_EQ(countLines(sim.commands(), "AT+CNMA"), 2);
    EXPECT_EQ(stopDaemon(), 0);
}

// Item: a recycled SIM with the previous owner's messages: an SMS-SUBMIT
// stored unsent (<stat> 2) and one stored sent (<stat> 3).
TEST_F(StoresTest, StoredSubmitsStayOnTheSimUntouchedAndAreLoggedOnce) {
    // SUBMIT PDUs of ModemManager's and ofono's tests (sms/testdata/real-pdus.tsv).
    const std::string unsent =
        "002100098136397339F70008224F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D4F60597D"
        "4F60";
    const std::string sent = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
    deviceSettings = std::string(kNotify) + "pollInterval = 1\n";
    ASSERT_TRUE(sim.start());
    int status = -1;
    simTool({"pdu", sim.dir(), unsent, "1", "--stat", "2"}, &status);
    ASSERT_EQ(status, 0);
    simTool({"pdu", sim.dir(), sent, "2", "--stat", "3"}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(sim.deliver("+36701234567", "a received one"), 3);
    startDaemon(10);
    ASSERT_TRUE(waitFor([&] { return listDirectory(folder("inbox")).size() == 1; }, kWaitMs))
        << logEntries();
    // Several store checks later.
    ASSERT_TRUE(waitFor([&] { return countLines(sim.commands(), "AT+CMGL=4") >= 4; }, kWaitMs));
    EXPECT_TRUE(sim.slotFilled(1) && sim.slotFilled(2)) << "never deleted";
    EXPECT_FALSE(sim.slotFilled(3));
    EXPECT_EQ(listDirectory(folder("received")), std::vector<std::string>{});
    EXPECT_EQ(texts(folder("inbox")), std::vector<std::string>{"a received one"});
    const std::vector<std::string> commands = sim.commands();
    EXPECT_EQ(countLines(commands, "AT+CMGR=1"), 1) << "read once, not at every check";
    EXPECT_EQ(countLines(commands, "AT+CMGR=2"), 1);
    EXPECT_EQ(countLines(commands, "AT+CMGD=1") + countLines(commands, "AT+CMGD=2"), 0);
    const std::string log = logEntries();
    for (const std::string& line :
         {std::string("Stored outgoing message in slot 1 (stored unsent) left as it is: not filed, "
                      "not deleted\n"),
          std::string("Stored outgoing message in slot 2 (stored sent) left as it is: not filed, "
                      "not deleted\n")}) {
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once: " << line;
    }
    EXPECT_EQ(stopDaemon(), 0);
}

}  // namespace
