#include "server/link/announcement_mode.h"

#include <string>

void AnnouncementMode::startAnnouncing(const CommandSender& send) {
    if (!wanted) return;
    if (send(settings.notifyCommand.c_str())) {
        announcing.store(true);
        if (!loggedOn) {
            loggedOn = true;
            std::string text = std::string("New messages are read as the phone announces them (") +
                               settings.notifyCommand + "); the store is checked every " +
                               std::to_string(settings.pollIntervalS) + " seconds";
            log.event(text.c_str());
        }
        return;
    }
    wanted = false;
    announcing.store(false);
    std::string text = std::string("The phone refused ") + settings.notifyCommand +
                       ": falling back to readMode slots, every slot read on each pass";
    log.event(text.c_str());
}
