/*
 * Sleeps with nanosleep, which writes the time left back into remaining, so each retry after an
 * interrupting signal sleeps only the rest.
 */
#include "util/pause.h"

#include <cerrno>
#include <ctime>

void pauseMilliseconds(int ms, bool (*cutShort)()) {
    if (ms <= 0) return;
    timespec remaining = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        if (cutShort != nullptr && cutShort()) return;
    }
}
