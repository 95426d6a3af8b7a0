// Fuzz target: IndicationScanner on arbitrary phone output, fed in pieces
// of arbitrary size, collecting a listing over the second half. Every slot
// it finds must be a slot number, each once, and the line parsers must give
// a slot or -1 for any line. Every message handed over directly is hex PDU
// text of a bounded length, no more than the bound are held, and the store
// of an announcement is a short name without quotes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "phone/indication_scanner.h"

namespace {

void checkSlots(const std::vector<int>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        FUZZ_CHECK(slots[i] >= 0 && slots[i] <= 99999);
        FUZZ_CHECK(std::count(slots.begin(), slots.end(), slots[i]) == 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    IndicationScanner scanner;
    // The first byte chooses the piece size, as reads of the line cut it.
    size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    for (size_t at = 0; at < size; at += piece) {
        if (at >= size / 2 && at < size / 2 + piece) scanner.startListing();
        scanner.feed(text + at, std::min(piece, size - at));
    }
    for (const SlotAddress& address : scanner.takeAnnouncedAddresses()) {
        FUZZ_CHECK(address.index >= 0 && address.index <= 99999);
        FUZZ_CHECK(address.store.size() <= 8 && address.store.find('"') == std::string::npos);
    }
    std::vector<DirectDelivery> direct = scanner.takeDirect();
    FUZZ_CHECK(direct.size() <= IndicationScanner::kMaxDirect);
    for (const DirectDelivery& delivery : direct) {
        FUZZ_CHECK(delivery.pdu.size() <= IndicationScanner::kMaxPduLine);
        FUZZ_CHECK(delivery.pdu.size() % 2 == 0 && !delivery.pdu.empty());
        FUZZ_CHECK(delivery.pdu.find_first_not_of("0123456789ABCDEF") == std::string::npos);
    }
    std::string lastDropped;
    if (scanner.takeDropped(lastDropped) > 0) FUZZ_CHECK(direct.size() == IndicationScanner::kMaxDirect);
    FUZZ_CHECK(!scanner.hasNews());
    checkSlots(scanner.takeAnnounced());
    checkSlots(scanner.finishListing());
    FUZZ_CHECK(!scanner.hasAnnounced());

    std::string_view line(text, size);
    int announced = announcedSlot(line);
    int listed = listedSlot(line);
    FUZZ_CHECK(announced >= -1 && announced <= 99999);
    FUZZ_CHECK(listed >= -1 && listed <= 99999);
    FUZZ_CHECK(announced < 0 || listed < 0);
    int length = 0;
    const int header = directDeliveryHeader(line, length);
    FUZZ_CHECK(header >= 0 && header <= 2);
    if (header != 0) FUZZ_CHECK(length >= 1 && length <= 176 && announced < 0 && listed < 0);
    const int stat = listedStat(line);
    FUZZ_CHECK(stat >= -1 && stat <= 4 && (stat < 0 || listed >= 0));
    if (isDeliveredPdu(line, 1)) FUZZ_CHECK(line.size() % 2 == 0);
    return 0;
}
