/*
 * Connects the GSM modem with the configured device, speed and init strings, asks the phone to
 * announce new messages once its set-up finishes, and turns the modem's health into a LinkCheck
 * for the device monitor. The first connect goes through modem.connect and every later one through
 * modem.reconnect, chosen by connectedBefore. restartAnnouncements and resetModem hold the modem's
 * lock for all their work, so the polling loop's commands wait for them. connect and checkLink
 * pass the SIM state and the refusal count to the optional state hook each time they learn them.
 */
#include "server/link/phone_connection.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

extern char** environ;

int ModemConnection::connect() {
    // connectedBefore is set before the attempt, so even a failed first connect makes the next
    // call a reconnect.
    const bool first = !connectedBefore;
    connectedBefore = true;
    const char* device = settings.deviceFile.c_str();
    modem.setLineOptions(
        GsmModem::LineOptions{settings.baudRate, settings.flowControl == FlowControl::kRtsCts});
    int result = first ? modem.connect(device, settings.speed, settings.init1.c_str(),
                                       settings.init2.c_str(), settings.init3.c_str())
                       : modem.reconnect(device, settings.speed, settings.init1.c_str(),
                                         settings.init2.c_str(), settings.init3.c_str());
    // A set-up ended by the stop check is kept apart from a failure so that nothing is printed;
    // the state is still published with zero refusals.
    if (result == GsmModem::kSetUpStopped) {
        publish(0);
        return -3;
    }
    if (result < 0) {
        publish(0);
        std::printf("Cannot connect to phone!\n");
        return -2;
    }
    // GsmModem's 1 is a finished set-up: only then is the phone asked to announce, and it becomes
    // this method's 0, while any other non-negative result becomes 1.
    if (result == 1 && announcementMode != nullptr) {
        announcementMode->startAnnouncing(
            [this](const char* command) { return modem.commandAccepted(command); });
    }
    publish(0);
    return result == 1 ? 0 : 1;
}

LinkCheck ModemConnection::checkLink() {
    // The refusal count is published before the checks, so the hook sees it even when nothing is
    // needed; the first check that holds wins, e.g. an open line with no restart and 10 refusals
    // gives "10 commands refused in a row" with resetMayHelp.
    GsmModem::Health health = modem.takeHealth();
    publish(health.errorsInARow);
    LinkCheck check;
    if (!health.open) {
        check.need = LinkCheck::Need::kSetUp;
        check.reason = "the line to " + settings.deviceFile + " is closed";
    } else if (!health.restartLine.empty()) {
        check.need = LinkCheck::Need::kSetUp;
        check.reason = "the modem restarted (" + health.restartLine + ")";
        check.resetMayHelp = true;
    } else if (health.errorsInARow >= kRefusalsForSetUp) {
        check.need = LinkCheck::Need::kSetUp;
        check.reason = std::to_string(health.errorsInARow) + " commands refused in a row";
        check.resetMayHelp = true;
    } else if (!health.setUp) {
        check.need = LinkCheck::Need::kSetUp;
        check.reason = "its set-up did not finish";
        // A locked SIM stays locked through a reset; a busy one may not.
        const std::string sim = modem.simState();
        // Any other SIM state text leaves resetMayHelp false.
        check.resetMayHelp = sim.empty() || sim == "READY" || sim == "NOT READY";
    } else if (announcementMode != nullptr && announcementMode->refused()) {
        check.need = LinkCheck::Need::kAnnouncements;
    }
    return check;
}

bool ModemConnection::restartAnnouncements() {
    // With no AnnouncementMode there is nothing to ask for, so it counts as success.
    if (announcementMode == nullptr) return true;
    std::lock_guard<GsmModem> hold(modem);
    announcementMode->startAnnouncing(
        [this](const char* command) { return modem.commandAccepted(command); });
    return announcementMode->active();
}

void ModemConnection::resetModem() {
    // The lock is held through the whole reset, the wait for the program included.
    std::lock_guard<GsmModem> hold(modem);
    if (settings.resetCommand.empty()) {
        if (log != nullptr) log->event("Resetting the modem: AT+CFUN=1,1");
        modem.sendCommand("AT+CFUN=1,1");
        return;
    }
    std::string text = "Resetting the modem: running";
    // The words point into settings.resetCommand's own strings, and the list ends with nullptr as
    // an argument vector must.
    std::vector<char*> words;
    for (const std::string& word : settings.resetCommand) {
        text += " " + word;
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    if (log != nullptr) log->event(text.c_str());
    pid_t child = -1;
    int status = 0;
    if (posix_spawnp(&child, words[0], nullptr, nullptr, words.data(), environ) != 0) {
        if (log != nullptr) log->event("The reset program could not be started");
        return;
    }
    // waitpid is tried again after a signal interrupts it, so the method returns only once the
    // program has ended.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && log != nullptr) {
        log->event("The reset program failed");
    }
    // The modem is gone or goes away now; the set-up that follows opens it anew.
    modem.disconnect();
}

void ModemConnection::publish(long errorsInARow) {
    if (stateHook) stateHook(modem.simState(), errorsInARow);
}
