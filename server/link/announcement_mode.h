// AnnouncementMode: whether the phone announces new messages (readMode
// notify).
// After the phone is set up, at start-up and after every new set-up of the
// device monitor, the indication command (notifyCommand) goes to the phone;
// when it refuses it, the usual fall-backs (AT+CNMI=2,1,0,2,0,
// AT+CNMI=2,1,0,1,0, AT+CNMI=2,1,0,0,0) follow. A phone that refuses them
// all makes the daemon read every slot on each pass (as readMode slots)
// until a later try is accepted, which the event log says, naming the
// command. The polling loop asks active() on every pass; the device
// monitor's thread may change it meanwhile.
#ifndef TALVO_SERVER_LINK_ANNOUNCEMENT_MODE_H_
#define TALVO_SERVER_LINK_ANNOUNCEMENT_MODE_H_

#include <atomic>
#include <functional>

#include "server/event_log.h"
#include "settings/settings.h"

class AnnouncementMode {
  public:
    // Sends a command to the phone; true when it answered OK.
    using CommandSender = std::function<bool(const char* command)>;

    AnnouncementMode(const Settings& settings, const EventLog& log)
        : settings(settings), log(log), wanted(settings.readMode == ReadMode::kNotify) {}

    bool active() const { return announcing.load(); }
    // Called with the phone connected: sends notifyCommand, then the
    // fall-backs, until one is accepted, unless the settings ask for slots.
    void startAnnouncing(const CommandSender& send);
    // True when the settings ask for announcements but the phone refused
    // every command at the last try.
    bool refused() const { return refusedNow; }

  private:
    const Settings& settings;
    const EventLog& log;
    bool wanted;
    bool loggedOn = false;
    bool refusedNow = false;
    std::atomic<bool> announcing{false};
};

#endif  // TALVO_SERVER_LINK_ANNOUNCEMENT_MODE_H_
