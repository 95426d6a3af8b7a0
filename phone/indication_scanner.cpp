/*
 * Sorts the phone's unasked lines into slot announcements, listing entries, PDUs handed over
 * directly and restart notices. The free functions judge one line each. IndicationScanner::feed
 * cuts the byte stream at CR or LF and passes each finished line to takeLine, which applies those
 * functions. After a +CMT or +CDS header, pduFollows sends the next non-empty line to takePduLine
 * instead. Results pile up in member vectors that the take and finish methods swap out, so each
 * item is returned once.
 */
#include "phone/indication_scanner.h"

#include <algorithm>

namespace {

// Highest slot number taken from a line; more digits make it no slot.
const int kMaxSlot = 99999;

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view withoutBlanks(std::string_view text) {
    size_t begin = text.find_first_not_of(' ');
    // An empty or all-blank text yields an empty view, which slotNumber then rejects.
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// `text` (blanks around it allowed) as a slot number, or -1.
int slotNumber(std::string_view text) {
    text = withoutBlanks(text);
    // Six or more digits fail here, before the loop, so value never exceeds 99999 and cannot
    // overflow: "100000" gives -1.
    if (text.empty() || text.size() > 5) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= kMaxSlot ? value : -1;
}

void addOnce(std::vector<int>& slots, int slot) {
    if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
}

}  // namespace

int announcedSlot(std::string_view line) {
    SlotAddress address;
    return announcedAddress(line, address) ? address.index : -1;
}

bool announcedAddress(std::string_view line, SlotAddress& address) {
    // Both prefixes are six characters and must start the line, so " +CMTI: ..." is not an
    // announcement.
    if (!hasPrefix(line, "+CMTI:") && !hasPrefix(line, "+CDSI:")) return false;
    // <mem> is a quoted name without a comma: the index follows the last one.
    size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) return false;
    const int index = slotNumber(line.substr(comma + 1));
    if (index < 0) return false;
    // The store is the text between the prefix and the last comma. For "+CMTI: \"SM\",3" the comma
    // is at 11, so substr(6, 5) is " \"SM\"", which trims to "\"SM\"" and unquotes to "SM".
    std::string_view store = withoutBlanks(line.substr(6, comma - 6));
    if (store.size() >= 2 && store.front() == '"' && store.back() == '"') {
        store = store.substr(1, store.size() - 2);
    }
    // On any false return `address` is left unchanged.
    if (store.size() > 8 || store.find('"') != std::string_view::npos) return false;
    address.store.assign(store.data(), store.size());
    address.index = index;
    return true;
}

int listedSlot(std::string_view line) {
    const std::string_view prefix = "+CMGL:";
    if (!hasPrefix(line, prefix)) return -1;
    std::string_view rest = line.substr(prefix.size());
    return slotNumber(rest.substr(0, rest.find(',')));
}

int listedStat(std::string_view line) {
    if (listedSlot(line) < 0) return -1;
    // The first comma follows the index, since listedSlot accepted it; a stat above 4 gives -1.
    std::string_view rest = line.substr(line.find(',') + 1);
    const int stat = slotNumber(rest.substr(0, rest.find(',')));
    return stat <= 4 ? stat : -1;
}

int directDeliveryHeader(std::string_view line, int& length) {
    int kind = 0;
    std::string_view rest;
    if (hasPrefix(line, "+CMT:")) {
        kind = 1;
        // <alpha> may be quoted text with commas: the length follows the last one.
        size_t comma = line.rfind(',');
        if (comma == std::string_view::npos) return 0;
        rest = line.substr(comma + 1);
    } else if (hasPrefix(line, "+CDS:")) {
        kind = 2;
        rest = line.substr(5);
    } else {
        return 0;
    }
    const int octets = slotNumber(rest);
    // A header whose length is outside 1 to 176 octets leaves pduFollows at 0, so no PDU is
    // awaited.
    if (octets < 1 || octets > 176) return 0;
    length = octets;
    return kind;
}

bool isDeliveredPdu(std::string_view line, int length) {
    if (line.size() % 2 != 0 || line.size() < 2) return false;
    for (char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    auto hexValue = [](char c) {
        return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
    };
    // The first octet counts the service-centre octets that follow. For "07..." that is 7 octets,
    // 14 characters, so a 28-octet TPDU needs at least 2 + 14 + 56 = 72 characters.
    const size_t serviceCentre =
        2 * static_cast<size_t>(hexValue(line[0]) * 16 + hexValue(line[1]));
    return line.size() >= 2 + serviceCentre + 2 * static_cast<size_t>(length);
}

bool isRestartLine(std::string_view line) {
    return line == "RDY" || hasPrefix(line, "+CPIN: ") || line == "SMS Ready" ||
           line == "^SYSSTART" || line == "+CFUN: 1";
}

std::string IndicationScanner::takeRestartLine() {
    std::string seen;
    seen.swap(restartSeen);
    return seen;
}

void IndicationScanner::feed(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        char c = data[i];
        if (c == '\r' || c == '\n') {
            takeLine();
        } else if (line.size() < (pduFollows != 0 ? kMaxPduLine : kMaxLine)) {
            line.push_back(c);
        } else {
            lineTooLong = true;
        }
    }
}

void IndicationScanner::restartLine() {
    clearLine();
    // Also cancels an awaited PDU, so a header seen before the line was reopened cannot claim the
    // next line.
    pduFollows = 0;
}

void IndicationScanner::clearLine() {
    line.clear();
    lineTooLong = false;
}

std::vector<int> IndicationScanner::takeAnnounced() {
    std::vector<int> slots;
    // Deduplicates by index alone, so one index announced in two stores yields one entry.
    for (const SlotAddress& address : takeAnnouncedAddresses()) addOnce(slots, address.index);
    return slots;
}

std::vector<SlotAddress> IndicationScanner::takeAnnouncedAddresses() {
    std::vector<SlotAddress> addresses;
    addresses.swap(announced);
    return addresses;
}

std::vector<DirectDelivery> IndicationScanner::takeDirect() {
    std::vector<DirectDelivery> taken;
    taken.swap(direct);
    return taken;
}

size_t IndicationScanner::takeDropped(std::string& lastPdu) {
    const size_t count = dropped;
    // After the swap lastDropped holds the caller's old string, hence the clear.
    lastPdu.swap(lastDropped);
    lastDropped.clear();
    dropped = 0;
    return count;
}

void IndicationScanner::startListing() {
    listing = true;
    listed.clear();
}

std::vector<int> IndicationScanner::finishListing() {
    std::vector<int> slots;
    for (const ListedSlot& slot : finishListedSlots()) slots.push_back(slot.address.index);
    return slots;
}

std::vector<ListedSlot> IndicationScanner::finishListedSlots() {
    listing = false;
    std::vector<ListedSlot> slots;
    slots.swap(listed);
    return slots;
}

void IndicationScanner::takeLine() {
    // Empty lines between a header and its PDU are skipped while pduFollows stays set.
    if (pduFollows != 0 && !line.empty()) {
        takePduLine();
        clearLine();
        return;
    }
    if (!lineTooLong && !line.empty()) {
        SlotAddress address;
        if (announcedAddress(line, address) &&
            std::find(announced.begin(), announced.end(), address) == announced.end()) {
            announced.push_back(address);
        }
        const int slot = listing ? listedSlot(line) : -1;
        if (slot >= 0) {
            const bool known = std::any_of(listed.begin(), listed.end(), [&](const ListedSlot& s) {
                return s.address.index == slot;
            });
            // Listed entries carry no store and are deduplicated by index.
            if (!known) listed.push_back({{"", slot}, listedStat(line)});
        }
        if (isRestartLine(line)) restartSeen = line;
        int octets = 0;
        // Every parsed line resets pduFollows, so a header affects only the next non-empty line.
        pduFollows = directDeliveryHeader(line, octets);
        pduLength = octets;
    }
    clearLine();
}

void IndicationScanner::takePduLine() {
    const int kind = pduFollows;
    pduFollows = 0;
    // Counted whatever it holds: the phone waits for its acknowledgement.
    ++handOvers;
    if (lineTooLong || !isDeliveredPdu(line, pduLength)) return;
    DirectDelivery delivery;
    // The sequence is the running count, so a gap shows PDUs that were counted but not kept.
    delivery.sequence = handOvers;
    delivery.report = kind == 2;
    delivery.pdu = line;
    for (char& c : delivery.pdu) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    // Past kMaxDirect only the count and the last PDU text survive, for takeDropped.
    if (direct.size() < kMaxDirect) {
        direct.push_back(std::move(delivery));
    } else {
        ++dropped;
        lastDropped = std::move(delivery.pdu);
    }
}
