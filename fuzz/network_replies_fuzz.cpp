// Fuzz target: the readers of the network answers (phone/network_replies.h)
// on arbitrary phone output. A registration is one of the six states, a
// signal an odd dBm figure from -113 to -51, an operator name one line
// without its quotes, a +CMS ERROR code -1 or a number of at most four
// digits; the better of two states is one of them, and registered when
// either is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "phone/network_replies.h"

namespace {

void checkRegistration(std::optional<Registration> state) {
    if (!state) return;
    const int stat = static_cast<int>(*state);
    FUZZ_CHECK(stat >= 0 && stat <= 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Registration> states[4];
    int i = 0;
    for (bool eps : {false, true}) {
        for (bool query : {false, true}) {
            states[i] = parseRegistration(text, eps, query);
            checkRegistration(states[i]);
            ++i;
        }
    }
    if (states[1] && states[3]) {
        Registration better = betterRegistration(*states[1], *states[3]);
        FUZZ_CHECK(better == *states[1] || better == *states[3]);
        FUZZ_CHECK(isRegistered(better) == (isRegistered(*states[1]) || isRegistered(*states[3])));
    }
    if (std::optional<int> dbm = parseSignalDbm(text)) {
        FUZZ_CHECK(*dbm >= -113 && *dbm <= -51 && (*dbm % 2) != 0);
    }
    if (std::optional<std::string> name = parseOperatorName(text)) {
        FUZZ_CHECK(name->find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(name->size() < size);
    }
    const int code = parseCmsError(text);
    FUZZ_CHECK(code >= -1 && code <= 9999);
    return 0;
}
