#include "server/link/phone_connection.h"

#include <cstdio>
#include <cstdlib>

int ModemConnection::connect() {
    int result = modem.connect(settings.deviceFile, std::atoi(settings.speed), settings.init1,
                               settings.init2, settings.init3);
    if (result < 0) {
        std::printf("Cannot connect to phone!\n");
        return -2;
    }
    if (announcementMode != nullptr) {
        announcementMode->startAnnouncing(
            [this](const char* command) { return modem.commandAccepted(command); });
    }
    return 0;
}
