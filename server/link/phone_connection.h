// PhoneConnection: the phone link as the start-up and the device monitor see
// it: connect and initialise it with the settings, close it, and hold it
// across a whole reset so that the polling loop's next command waits for
// the reconnected line. ModemConnection is the real one over GsmModem; it
// also asks the phone to announce new messages after every connect when
// given an AnnouncementMode.
#ifndef TALVO_SERVER_LINK_PHONE_CONNECTION_H_
#define TALVO_SERVER_LINK_PHONE_CONNECTION_H_

#include "phone/gsm_modem.h"
#include "server/link/announcement_mode.h"
#include "settings/settings.h"

class PhoneConnection {
  public:
    virtual ~PhoneConnection() = default;

    // Connects and initialises the phone: 0, or -2 (after printing
    // "Cannot connect to phone!") when it does not answer.
    virtual int connect() = 0;
    virtual void disconnect() = 0;

    // BasicLockable: held across several operations.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class ModemConnection : public PhoneConnection {
  public:
    ModemConnection(GsmModem& modem, const Settings& settings,
                    AnnouncementMode* announcementMode = nullptr)
        : modem(modem), settings(settings), announcementMode(announcementMode) {}

    int connect() override;
    void disconnect() override { modem.disconnect(); }
    void lock() override { modem.lock(); }
    void unlock() override { modem.unlock(); }

  private:
    GsmModem& modem;
    const Settings& settings;
    AnnouncementMode* announcementMode;
};

#endif  // TALVO_SERVER_LINK_PHONE_CONNECTION_H_
