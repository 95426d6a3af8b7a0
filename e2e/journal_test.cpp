// End-to-end: the journal lines under systemd's convention (JOURNAL_STREAM
// set: standard error, each line led by its priority), one per event with
// its fields, the dialogue with the modem only at level debug, and the
// event log file turned off.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/testing/smsd_fixture.h"

namespace {

struct JournalCase {
    const char* name;
    const char* logGroup;
    bool dialogue;      // the AT dialogue shows
    bool eventLogFile;  // smslog is written
};

class JournalTest : public SmsdFixture, public ::testing::WithParamInterface<JournalCase> {
  protected:
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        std::istringstream in(daemon.errors());
        for (std::string line; std::getline(in, line);) found.push_back(line);
        return found;
    }
    // True when a line is `entry` once its time field is taken out.
    bool hasEntry(const std::string& entry) const {
        for (std::string line : lines()) {
            const size_t time = line.find("time=");
            if (time == std::string::npos) continue;
            line.erase(time, line.find(' ', time) + 1 - time);
            if (line == entry) return true;
        }
        return false;
    }
};

TEST_P(JournalTest, OneLinePerEventWithItsFieldsAndTheDialogueOnlyAtDebug) {
    const JournalCase& c = GetParam();
    extraSettings = c.logGroup;
    daemon.setEnvironment("JOURNAL_STREAM", "8:424242");
    startAll();
    // A text that tries to end its field and forge another.
    writeFileText(folder("outbox/JOURNAL"), "\n+36301234567\nline one\" event=forged x=\"\n");
    ASSERT_TRUE(waitFor([&] { return isSent("JOURNAL"); }, kWaitMs)) << daemon.errors();
    const std::string sent = folder("sent/JOURNAL");
    ASSERT_TRUE(waitFor(
        [&] { return hasEntry("<6>event=sent file=" + sent + " number=+36301234567 reference=1"); },
        kWaitMs))
        << daemon.errors();
    EXPECT_EQ(stopDaemon(), 0);

    const std::string ruler = "------------------------";
    EXPECT_TRUE(hasEntry("<6>event=log text=\"Connection ok! Server started.\"")) << daemon.errors();
    EXPECT_TRUE(hasEntry("<6>event=log text=\"Outgoing message found (" + folder("outbox/JOURNAL") +
                         ")\\x0A" + ruler + "\\x0A+36301234567\\x0Aline one\\\" event=forged x=\\\"\\x0A" +
                         ruler + "\""))
        << daemon.errors();
    EXPECT_TRUE(hasEntry("<6>event=log text=\"Outgoing message sent (" + folder("outbox/JOURNAL") +
                         ")\""))
        << daemon.errors();
    EXPECT_TRUE(hasEntry("<6>event=log text=\"Server stoped.\""));
    const std::regex shape("<[3467]>time=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d event=[a-z]+ .*");
    for (const std::string& line : lines()) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        // Only inside a quoted value, its quote escaped.
        const size_t forged = line.find(" event=forged");
        if (forged != std::string::npos) {
            EXPECT_EQ(line.substr(forged - 2, 2), "\\\"") << line;
        }
    }
    EXPECT_EQ(hasEntry("<7>event=at text=\"> AT+CMGF=0\""), c.dialogue) << daemon.errors();
    EXPECT_EQ(hasEntry("<7>event=at text=\"< OK\""), c.dialogue) << daemon.errors();
    EXPECT_EQ(pathExists(logPath()), c.eventLogFile);
}

INSTANTIATE_TEST_SUITE_P(
    EachLevel, JournalTest,
    ::testing::Values(JournalCase{"Info", "", false, true},
                      JournalCase{"DebugWithoutFile", "[log]\nlevel = debug\neventLogFile = no\n",
                                  true, false}),
    [](const ::testing::TestParamInfo<JournalCase>& info) { return info.param.name; });

}  // namespace
