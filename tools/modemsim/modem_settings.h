// ModemSettings: DIR/settings, the behaviours of real modems the simulated one
// shows when asked, one "<key>=<value>" per line. With no such file (or an
// empty one) the modem answers exactly as it always did; once it holds any
// setting, the modem also answers the commands a real modem knows besides
// (AT+CPIN?, AT+CMEE?, AT+CMGF=1, AT+CSMS, AT+CPMS=..., AT+CNMA, ...) and
// routes messages as AT+CNMI asks (direct +CMT / +CDS with <mt> 2 / <ds> 1).
//
// The file is re-read before every command and whenever it changes, so a
// setting takes effect while the modem runs. `set` (the client command) and
// the modem itself (which counts "errors" and "refuse-sends" down) change it
// in place under an exclusive lock (control_list.h).
#ifndef TALVO_TOOLS_MODEMSIM_MODEM_SETTINGS_H_
#define TALVO_TOOLS_MODEMSIM_MODEM_SETTINGS_H_

#include <string>
#include <vector>

#include "tools/modemsim/control_dir.h"

namespace modemsim {

// Registration states of AT+CREG? / AT+CEREG? (3GPP TS 27.007 7.2).
bool isRegistered(int stat);

struct ModemSettings {
    bool any = false;  // the file holds at least one setting

    // The SIM (sim_card.h).
    int simBusySeconds = 0;           // sim-busy=S: SIM busy for S s after power-on
    bool cpinNotReady = false;        // cpin-busy=not-ready: AT+CPIN? answers +CPIN: NOT READY
    std::string pin;                  // pin=PIN: the SIM asks for it at power-on
    std::string puk = "12345678";     // puk=PUK
    int cmee = 1;                     // cmee=0|1|2: the error form at power-on
    std::string imei = "490154203237518";  // imei=DIGITS: AT+CGSN

    // The network (network_commands.cpp).
    int creg = -1;                    // creg=STAT (0-5); -1: registered (1)
    int cereg = -1;                   // cereg=STAT; -1: AT+CEREG unknown
    int rssi = 20;                    // csq=RSSI,BER (AT+CSQ)
    int ber = 99;
    std::string operatorName = "Simulated";  // operator=NAME
    int act = 0;                      // act=N: access technology in AT+COPS?
    int unregisteredError = 331;      // unregistered-error=N: +CMS ERROR for a send

    // Answers in a row: the next `errors` commands (-1: every one) get
    // `errorAnswer` instead of their own.
    int errors = 0;                   // errors=N|all
    std::string errorAnswer = "ERROR";  // error-answer=TEXT

    // The message stores besides the SIM's (message_stores.h); 0 slots: none.
    int meSlots = 0;                  // me-slots=N
    int meBase = 1;                   // me-base=0|1
    int srSlots = 0;                  // sr-slots=N
    int srBase = 1;                   // sr-base=0|1

    // Direct delivery: how long the modem waits for AT+CNMA (with
    // AT+CSMS=1) before the network delivers again, and how often it does.
    int cnmaTimeoutMs = 10000;        // cnma-timeout=MS
    int redeliveries = 2;             // redeliveries=N

    // Sends.
    int sendDelayMs = 0;              // send-delay=MS: every +CMGS answer that late
    int refuseSends = 0;              // refuse-sends=N: the next N sends refused
    std::string refuseTo;             // refuse-to=NUMBER: every send to it refused
    int refuseError = 500;            // refuse-error=N: their +CMS ERROR code

    // Deletes.
    int refuseDeletes = 0;            // refuse-deletes=N: the next N AT+CMGD refused

    // Status reports the network sends for every accepted SUBMIT that asks
    // for one (auto_reports.cpp): auto-report=off|delivered|failed|pending|N
    // (N: any TP-ST, 0-255), each auto-report-delay=MS after the acceptance.
    static constexpr int kAutoReportOff = -1;
    static constexpr int kAutoReportPending = -2;  // 0x21, then 0x00 a delay later
    int autoReport = kAutoReportOff;
    int autoReportDelayMs = 0;

    // Sets one setting from "<key>=<value>"; false for an unknown key or a
    // value out of range (nothing is changed then).
    bool set(const std::string& line);
};

// True when `line` is a setting set() takes.
bool validSetting(const std::string& line);

// Reads DIR/settings; unknown lines are ignored.
ModemSettings readSettings(const ControlDir& dir);

// Sets each "<key>=<value>" in DIR/settings, replacing the key's old line;
// "<key>=" alone removes the key. False when one is not valid (nothing is
// written then) or the file cannot be written.
bool changeSettings(const ControlDir& dir, const std::vector<std::string>& lines);

// Removes every setting (DIR/settings emptied).
bool clearSettings(const ControlDir& dir);

// Counts the numeric setting `key` down by one under the lock, removing it
// at zero; returns its value before, or 0 when it is absent. A value "all"
// is left as it is and gives -1.
int countDownSetting(const ControlDir& dir, const std::string& key);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_MODEM_SETTINGS_H_
