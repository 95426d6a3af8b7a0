// SimProcess: runs talvo-modemsim for a test and steers it.
//
//   SimProcess sim;                        // a fresh, empty temp control directory
//   ASSERT_TRUE(sim.start({"--no-echo"})); // "talvo-modemsim run DIR <flags>"
//   sim.device();                          // the pseudo-terminal path to open
//   sim.deliver("+123", "hi");             // a received message into the first free slot
//   sim.deliverParts("+123", longText, {"--parts", "3,1", "--ref", "7"});  // slots, in order
//   sim.report("+123", 7, 0);              // a status report (pending = discharge time 00)
//   sim.storePdu("07...", 3);              // a raw PDU into slot 3 (0 = first free)
//   sim.setMode({"silent"});               // runtime flags (none = normal)
//   sim.set({"creg=2", "pin=1234"});       // real-modem behaviours (DIR/settings)
//   sim.finalResult("ATD1;", "NO CARRIER");// that command's final result from now on
//   sim.restart({"RDY"});                  // back to power-on, sending those lines
//   sim.hangUp(500);                       // device gone, a new one 500 ms later
//   sim.late("AT+CMGR=1", 3000);           // that answer, once, 3 s late ("PDU": a send's)
//   sim.urc("RING", "before=AT+CMGR=1");   // an unsolicited line there ("now" = at once)
//   sim.type("AT+CMGS=23\r");              // bytes from a host that then went away
//   sim.waitForLog("CMD AT+CMGS=23");      // until the modem has logged that line
//   sim.commands(); sim.pdus();            // texts of the log's CMD and PDU lines
//   sim.urcs();                            // texts of the URC lines (what was sent)
//   sim.accepted(); sim.refused();         // the ACCEPTED and REFUSED lines, read
//   sim.logLines();                        // every log line
//   sim.slotFilled(3);
//   sim.stop();                            // SIGTERM to its pid, then reaps it
//
// The destructor stops the modem and removes the directory. Slot-filling
// calls return the slot number, or -1 when the client command failed. All
// calls run the real program (client commands included), so a test sees the
// modem exactly as a user does.
#ifndef TALVO_TOOLS_MODEMSIM_TESTING_SIM_PROCESS_H_
#define TALVO_TOOLS_MODEMSIM_TESTING_SIM_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "util/testing/temp_dir.h"

// One ACCEPTED or REFUSED line of the modem's log: a submitted PDU, as the
// modem read it.
struct SubmittedPdu {
    int mr = -1;     // ACCEPTED: the message reference the modem gave
    int error = -1;  // REFUSED: the +CMS ERROR code it answered
    bool decodable = false;
    std::string to;
    int reference = -1;  // the concatenation reference; -1 without one
    bool reference16 = false;
    int part = 0;
    int count = 0;
    std::string coding;  // gsm7, ucs2 or 8bit
    std::string text;    // the text as sent (the log's \xNN undone)
};

class SimProcess {
  public:
    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the modem with the given flags and waits (up to 5 s) for its
    // device path. False when it did not start.
    bool start(const std::vector<std::string>& flags = {});
    // Stops the modem and returns its exit status (-1 if it was not running).
    int stop();

    pid_t pid() const { return child; }
    const std::string& dir() const { return controlDir.path(); }
    const std::string& device() const { return devicePath; }

    int deliver(const std::string& number, const std::string& text, bool ucs2 = false);
    // "deliver DIR NUMBER TEXT OPTIONS...": the slot of each part stored, in
    // the order stored; empty when the command failed.
    std::vector<int> deliverParts(const std::string& number, const std::string& text,
                                  const std::vector<std::string>& options = {});
    int report(const std::string& number, int reference, int status, bool pending = false);
    int storePdu(const std::string& hex, int slot = 0);
    bool setMode(const std::vector<std::string>& flags);
    // "set DIR KEY=VALUE...": DIR/settings, changed in place.
    bool set(const std::vector<std::string>& settings);
    bool finalResult(const std::string& command, const std::string& result);
    // "restart DIR LINE...": no lines = the default ones.
    bool restart(const std::vector<std::string>& lines = {});
    // "hangup DIR MS"; device() then names the old device, DIR/device the new one.
    bool hangUp(int ms);
    bool slotFilled(int slot) const;

    // The next answer to `command` (a command line's text, or "PDU" for the
    // answer to a PDU) comes `ms` milliseconds late; once.
    bool late(const std::string& command, int ms);
    // Sends "\r\n<text>\r\n" at `where` ("now", "prompt", "before=COMMAND",
    // "inside=COMMAND", "after=COMMAND"), at the next `times` such places
    // (0 = at every one, until clearUrcs()).
    bool urc(const std::string& text, const std::string& where = "now", int times = 1);
    bool clearUrcs();
    // Opens the modem's device itself, writes `bytes` and closes it again,
    // like a host that dies after writing them; the modem's answers stay
    // unread in the line (until the next host flushes them). Returns once
    // the bytes are written, which is before the modem has surely read them.
    bool type(const std::string& bytes);

    std::vector<std::string> logLines() const;
    // The log lines that begin with "CMD " and "PDU ", without that prefix.
    std::vector<std::string> commands() const;
    std::vector<std::string> pdus() const;
    std::vector<std::string> warnings() const;
    std::vector<std::string> urcs() const;
    std::vector<SubmittedPdu> accepted() const;
    std::vector<SubmittedPdu> refused() const;
    // Waits up to `waitMs` for the log line `line`; false when it did not come.
    bool waitForLog(const std::string& line, int waitMs = 5000) const;

    // Runs talvo-modemsim with `args`; stdout goes to `output`. Returns the
    // exit status, or -1 when it could not be run.
    static int runTool(const std::vector<std::string>& args, std::string* output);
    static const char* binary();

  private:
    int slotFrom(const std::vector<std::string>& args);
    std::vector<std::string> logEntries(const std::string& prefix) const;
    std::vector<SubmittedPdu> submitted(const std::string& prefix) const;

    TempDir controlDir;
    std::string devicePath;
    pid_t child = -1;
};

#endif  // TALVO_TOOLS_MODEMSIM_TESTING_SIM_PROCESS_H_
