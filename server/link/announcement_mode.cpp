/*
 * Sends the configured indication command, then each fall-back that differs from it, and stops at
 * the first the phone accepts; the result sets the atomic flag that active() reads from another
 * thread, and only the first success, a recovery after a refusal, or the first refusal in a row is
 * logged.
 */
#include "server/link/announcement_mode.h"

#include <string>
#include <vector>

namespace {

// What modems take when they refuse the usual command: status reports
// routed less directly, then none.
const char* const kFallBacks[] = {"AT+CNMI=2,1,0,2,0", "AT+CNMI=2,1,0,1,0", "AT+CNMI=2,1,0,0,0"};

}  // namespace

void AnnouncementMode::startAnnouncing(const CommandSender& send) {
    if (!wanted) return;
    std::vector<std::string> commands{settings.notifyCommand};
    for (const char* fallBack : kFallBacks) {
        // Skipping the fall-back equal to notifyCommand means the default sends three commands,
        // while a custom one such as AT+CNMI=1,1,0,2,0 sends four.
        if (settings.notifyCommand != fallBack) commands.push_back(fallBack);
    }
    for (const std::string& command : commands) {
        if (!send(command.c_str())) continue;
        // Read before clearing, so "again" is only logged after a refusal that was logged.
        const bool wasRefused = refusedNow;
        refusedNow = false;
        announcing.store(true);
        if (!loggedOn) {
            loggedOn = true;
            std::string text = std::string("New messages are read as the phone announces them (") +
                               command + "); the store is checked every " +
                               std::to_string(settings.pollIntervalS) + " seconds";
            log.event(text.c_str());
        } else if (wasRefused) {
            log.event((std::string("The phone announces new messages again (") + command + ")").c_str());
        }
        return;
    }
    announcing.store(false);
    // A phone that keeps refusing on later tries adds no further entries.
    if (refusedNow) return;  // said already
    refusedNow = true;
    std::string text = std::string("The phone refused ") + settings.notifyCommand +
                       ": falling back to readMode slots, every slot read on each pass";
    log.event(text.c_str());
    if (commands.size() > 1) {
        log.event(("The phone refused " + commands[1] + " and the others too; they are tried again later").c_str());
    }
}
