#include "tools/sendsms/random_name.h"

#include <sys/random.h>

#include <cerrno>

namespace sendsms {

namespace {

// Fills `buffer` from getrandom(2), retrying short reads and interruptions.
int readRandomBytes(unsigned char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(buffer + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(got);
    }
    return 0;
}

}  // namespace

int drawRandomName(char name[kNameLength + 1]) {
    // Bytes of 234 or more are thrown away: 234 = 9 * 26, so the letter
    // taken from the rest is uniform.
    constexpr unsigned kUsableBelow = 26 * (256 / 26);
    int filled = 0;
    while (filled < kNameLength) {
        unsigned char bytes[16];
        if (readRandomBytes(bytes, sizeof bytes) != 0) return -1;
        for (unsigned char byte : bytes) {
            if (byte >= kUsableBelow || filled == kNameLength) continue;
            name[filled++] = static_cast<char>('A' + byte % 26);
        }
    }
    name[kNameLength] = '\0';
    return 0;
}

}  // namespace sendsms
