#include "server/link/phone_connection.h"

#include <cstdio>

int ModemConnection::connect() {
    int result = modem.connect(settings.deviceFile.c_str(), settings.speed, settings.init1.c_str(),
                               settings.init2.c_str(), settings.init3.c_str());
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
