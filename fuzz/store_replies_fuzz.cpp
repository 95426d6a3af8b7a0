// Fuzz target: the AT+CPMS=?, AT+CPMS? and AT+CSMS? readers on arbitrary
// phone output. Every store they give is an upper-case name of two to eight
// letters, the offered ones each once; at most three are selected; the
// service is a digit or -1; the stores to check begin with the read store
// and name each store once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "phone/store_replies.h"

namespace {

void checkNames(const std::vector<std::string>& stores) {
    for (const std::string& store : stores) {
        FUZZ_CHECK(store.size() >= 2 && store.size() <= 8);
        FUZZ_CHECK(store.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> offered = offeredReadStores(reply);
    checkNames(offered);
    for (const std::string& store : offered) {
        FUZZ_CHECK(std::count(offered.begin(), offered.end(), store) == 1);
    }
    const std::vector<std::string> selected = selectedStores(reply);
    checkNames(selected);
    FUZZ_CHECK(selected.size() <= 3);
    const int service = messageService(reply);
    FUZZ_CHECK(service >= -1 && service <= 9);
    const std::string readStore = selected.empty() ? "SM" : selected.front();
    const std::vector<std::string> checked = storesToCheck(offered, readStore);
    FUZZ_CHECK(!checked.empty() && checked.front() == readStore);
    for (const std::string& store : checked) {
        FUZZ_CHECK(std::count(checked.begin(), checked.end(), store) == 1);
    }
    return 0;
}
