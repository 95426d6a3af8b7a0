// AnnouncementMode: whether the phone announces new messages (readMode
// notify).
// After the phone is connected, at start-up and after every reconnect of the
// device monitor, the indication command (notifyCommand) goes to the phone;
// a phone that does not accept it makes the daemon fall back to reading
// every slot on each pass (readMode slots) for the rest of its run, which
// the event log says, naming the command. The polling loop asks active() on
// every pass; the device monitor's thread may change it meanwhile.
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
    // Called with the phone connected: sends notifyCommand unless the
    // settings ask for slots or the daemon fell back already.
    void startAnnouncing(const CommandSender& send);

  private:
    const Settings& settings;
    const EventLog& log;
    bool wanted;
    bool loggedOn = false;
    std::atomic<bool> announcing{false};
};

#endif  // TALVO_SERVER_LINK_ANNOUNCEMENT_MODE_H_
