// PhaseFixture: the common ground of the polling-phase tests: a spool tree on
// a temporary directory, its event log, settings and the message form they
// choose, a FakePhone, a scripted name source and the PollingContext that
// ties them together.
#ifndef TALVO_SERVER_LOOP_TESTING_PHASE_FIXTURE_H_
#define TALVO_SERVER_LOOP_TESTING_PHASE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/event_log.h"
#include "server/loop/polling_context.h"
#include "server/loop/testing/fake_phone.h"
#include "server/loop/testing/settings_form.h"
#include "server/testing/log_text.h"
#include "settings/settings.h"
#include "spool/spool.h"
#include "util/testing/temp_dir.h"

class PhaseFixture : public ::testing::Test {
  public:
    static constexpr const char* kOwnNumber = "+36201112222";
    static constexpr const char* kServiceCenter = "+36309888000";

  protected:
    PhaseFixture();

    std::string folder(const std::string& name) const { return spoolDir + "/folders/" + name; }
    std::string logEntries() const { return logEntriesOf(logPath); }
    // The names the spool draws for new files, in turn; once they are used
    // up, "ZZZZZZZZZZ" for ever.
    void drawNames(const std::vector<std::string>& names);
    // Stops the phases once `commands` phone commands have been given.
    void stopAfterCommands(size_t commands) { stopAfter = commands; }

    TempDir dir;
    std::string spoolDir = dir.at("spool");
    std::string logPath = dir.at("smslog");
    EventLog log{logPath.c_str()};
    Settings settings;
    SettingsForm form{settings.messages};
    FakePhone phone;
    std::vector<std::string> namesToDraw;
    size_t namesDrawn = 0;
    size_t stopAfter = static_cast<size_t>(-1);
    Spool spool;
    OutboxNotes notes;
    PollingContext context;
};

#endif  // TALVO_SERVER_LOOP_TESTING_PHASE_FIXTURE_H_
