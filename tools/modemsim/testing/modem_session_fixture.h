// ModemSessionFixture: one simulated modem session on a temporary control
// directory (five slots), fed commands by the test and answering into a
// string, with a clock the test moves; for the tests of the modem's
// dialogue. DIR/settings (the real-modem behaviours) is set through
// settings() or, for what holds from power-on, powerOnWith().
#ifndef TALVO_TOOLS_MODEMSIM_TESTING_MODEM_SESSION_FIXTURE_H_
#define TALVO_TOOLS_MODEMSIM_TESTING_MODEM_SESSION_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/late_answers.h"
#include "tools/modemsim/modem_session.h"
#include "tools/modemsim/modem_settings.h"
#include "tools/modemsim/urc_list.h"
#include "util/testing/temp_dir.h"

namespace modemsim {

class ModemSessionFixture : public testing::Test {
  protected:
    ModemSessionFixture()
        : dir(temp.path()),
          session(
              dir, [this](const std::string& text) { output += text; }, [this] { return now; }) {
        std::string error;
        dir.create(&error);
        dir.writeSlotCount(5);
    }

    // Sends `input` and returns what the modem answered to it.
    std::string send(const std::string& input) {
        output.clear();
        session.receive(input.data(), input.size());
        return output;
    }

    // Lets `ms` pass and sends what has become due.
    std::string wait(int ms) {
        output.clear();
        now += std::chrono::milliseconds(ms);
        session.sendDueAnswer();
        return output;
    }

    std::string sendWaitingUrcs() {
        output.clear();
        session.sendWaitingUrcs();
        return output;
    }

    // Fills `slot` as a client command does and lets the modem notice it;
    // returns what the modem sent then.
    std::string fill(int slot, const std::string& pdu) {
        dir.storeSlot(slot, 0, pdu);
        output.clear();
        session.slotStored(slot);
        return output;
    }

    // Sets DIR/settings lines ("<key>=<value>"); they take effect at the
    // next command.
    void settings(const std::vector<std::string>& lines) {
        ASSERT_TRUE(changeSettings(dir, lines));
    }

    // Settings that hold from power-on (the SIM's): sets them and restarts
    // the modem without restart lines; back in PDU mode afterwards.
    void powerOnWith(const std::vector<std::string>& lines) {
        settings(lines);
        session.restart({});
        send("AT+CMGF=0\r");
        output.clear();
    }

    // Lets `ms` pass and returns what the modem sent by itself meanwhile.
    std::string tick(int ms) {
        output.clear();
        now += std::chrono::milliseconds(ms);
        session.tick();
        session.sendDueAnswer();
        return output;
    }

    void setFlags(const std::vector<std::string>& names) {
        ModemFlags flags;
        for (const std::string& name : names) ASSERT_TRUE(flags.set(name)) << name;
        dir.writeFlags(flags);
    }

    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::ifstream log(temp.at("log"));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    bool logged(const std::string& line) {
        std::vector<std::string> log = logLines();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    TempDir temp;
    ControlDir dir;
    std::string output;
    std::chrono::steady_clock::time_point now;
    ModemSession session;
    LateAnswers late{dir};
    UrcList urcs{dir};
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_TESTING_MODEM_SESSION_FIXTURE_H_
