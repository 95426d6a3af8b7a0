// PhoneConnection: the phone link as the start-up and the device monitor see
// it: connect and initialise it with the settings, close it, and hold it
// across a whole reset so that the polling loop's next command waits for
// the reconnected line; and tell the monitor what the link needs (a new
// set-up, the announcements asked for again, a reset of the modem).
// ModemConnection is the real one over GsmModem; it also asks the phone to
// announce new messages after every connect when given an AnnouncementMode.
#ifndef TALVO_SERVER_LINK_PHONE_CONNECTION_H_
#define TALVO_SERVER_LINK_PHONE_CONNECTION_H_

#include <functional>
#include <string>

#include "phone/gsm_modem.h"
#include "server/link/announcement_mode.h"
#include "settings/settings.h"

// What the device monitor should do for the link, besides watching the
// heartbeat.
struct LinkCheck {
    enum class Need {
        kNothing,
        kSetUp,          // the link is closed, the modem restarted, refuses
                         // what it took before, or its set-up did not finish
        kAnnouncements,  // the phone refused every notify command
    };
    Need need = Need::kNothing;
    std::string reason;         // why a set-up is needed, for the event log
    bool resetMayHelp = false;  // the modem answers but cannot be set up
};

class PhoneConnection {
  public:
    virtual ~PhoneConnection() = default;

    // Connects and initialises the phone: 0; 1 when the phone answers but
    // its set-up did not finish (a SIM not ready or locked, a command still
    // refused as busy); -2 (after printing "Cannot connect to phone!") when
    // it does not answer, or after the first connect when the device cannot
    // be opened (the first connect ends the process then); -3 (nothing
    // printed) when the phone's stop check ended the set-up (see
    // GsmModem::setSetUpStop).
    virtual int connect() = 0;
    virtual void disconnect() = 0;
    // What the link needs now (see LinkCheck).
    virtual LinkCheck checkLink() { return {}; }
    // Asks the phone again to announce new messages; true when it now does.
    virtual bool restartAnnouncements() { return true; }
    // Resets a modem whose set-up keeps failing: AT+CFUN=1,1, or the
    // resetCommand program.
    virtual void resetModem() {}

    // BasicLockable: held across several operations.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class ModemConnection : public PhoneConnection {
  public:
    // Refusals in a row of commands the modem took before that make the
    // link need a set-up.
    static constexpr long kRefusalsForSetUp = 10;
    // Called with the SIM state and the refusals in a row whenever the link
    // learns them.
    using StateHook = std::function<void(const std::string& simState, long errorsInARow)>;

    ModemConnection(GsmModem& modem, const Settings& settings,
                    AnnouncementMode* announcementMode = nullptr, const EventLog* log = nullptr)
        : modem(modem), settings(settings), announcementMode(announcementMode), log(log) {
        modem.setPin(settings.pin);
    }
    void setStateHook(StateHook hook) { stateHook = std::move(hook); }
    int connect() override;
    void disconnect() override { modem.disconnect(); }
    LinkCheck checkLink() override;
    bool restartAnnouncements() override;
    void resetModem() override;
    void lock() override { modem.lock(); }
    void unlock() override { modem.unlock(); }

  private:
    GsmModem& modem;
    const Settings& settings;
    AnnouncementMode* announcementMode;
    const EventLog* log;
    StateHook stateHook;
    bool connectedBefore = false;  // later connects never end the process
    void publish(long errorsInARow);
};

#endif  // TALVO_SERVER_LINK_PHONE_CONNECTION_H_
