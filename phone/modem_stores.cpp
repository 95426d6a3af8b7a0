// The message-store half of GsmModem: what the set-up learns of the stores
// and the message service, slots of stores other than the read store, and
// the messages the modem hands over directly, with their acknowledgement.
#include <algorithm>
#include <string_view>

#include "phone/gsm_modem.h"
#include "phone/store_replies.h"

namespace {

// Wraps a store name in the double quotes AT+CPMS takes; nothing inside is escaped.
std::string quoted(const std::string& store) { return "\"" + store + "\""; }

}  // namespace

void GsmModem::learnStores() {
    // Clearing the refusals and zeroing the counter make each set-up try every store afresh and
    // list the other stores at its first storage check.
    refusedStores.clear();
    checksUntilAllStores = 0;
    sendCommand("AT+CPMS=?");
    std::vector<std::string> offered;
    // Only the reply text before the final result is parsed.
    if (answeredOk()) offered = offeredReadStores(std::string_view(reply, ending.begin));
    sendCommand("AT+CPMS?");
    selected.clear();
    if (answeredOk()) selected = selectedStores(std::string_view(reply, ending.begin));
    // The read store is the first store AT+CPMS? reports, or SM when that answer fails or lists
    // none.
    readStore = selected.empty() ? "SM" : selected.front();
    checkedStores = storesToCheck(offered, readStore);
    sendCommand("AT+CSMS?");
    acknowledging = answeredOk() && messageService(std::string_view(reply, ending.begin)) == 1;
}

std::vector<SlotAddress> GsmModem::takeAnnouncements() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    std::vector<SlotAddress> addresses = indications.takeAnnouncedAddresses();
    for (SlotAddress& address : addresses) {
        // Slots of the read store go out with an empty store, the same form storeFor() maps the
        // read store to.
        if (address.store == readStore) address.store.clear();
    }
    return addresses;
}

std::string GsmModem::storeFor(const SlotAddress& slot) const {
    return slot.store.empty() || slot.store == readStore ? std::string() : slot.store;
}

bool GsmModem::selectStore(const std::string& store) {
    if (std::find(refusedStores.begin(), refusedStores.end(), store) != refusedStores.end()) {
        return false;
    }
    const std::string first = "AT+CPMS=" + quoted(store);
    sendCommand(first.c_str());
    if (answeredOk()) return true;
    if (ending.kind != Ending::kFinalResult) return false;  // no answer: asked again next time
    // Kept now because the three-store command below overwrites the reply; the log shows the
    // answer to the first form.
    std::string answer(reply + ending.begin, ending.end - ending.begin);
    // If AT+CPMS? reported SM, SM, SM, selecting ME then sends AT+CPMS="ME","SM","SM".
    if (selected.size() == 3) {
        // Some modems take the three stores together only.
        const std::string all = first + "," + quoted(selected[1]) + "," + quoted(selected[2]);
        sendCommand(all.c_str());
        if (answeredOk()) return true;
        if (ending.kind != Ending::kFinalResult) return false;
    }
    // A store refused in both forms is remembered until the next learnStores() and not asked for
    // again meanwhile.
    refusedStores.push_back(store);
    logEvent("The modem refused the message store " + store + " (" + first + ": " + answer +
             "): its messages are left there, unread");
    return false;
}

// Read-store slots are read in place. Other slots need a switch to their store and back, and the
// read store is selected again whatever the read gave. A refused store yields a read marked
// refused.
SlotRead GsmModem::readSlotAt(const SlotAddress& slot) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    const std::string store = storeFor(slot);
    if (store.empty()) return readSlot(slot.index);
    SlotRead read;
    if (!selectStore(store)) {
        read.refused = true;
        return read;
    }
    read = readSlot(slot.index);
    selectStore(readStore);
    return read;
}

// Same switch and switch-back as readSlotAt; nothing is deleted when the store is refused.
void GsmModem::deleteSlotAt(const SlotAddress& slot) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    const std::string store = storeFor(slot);
    if (store.empty()) return deleteSlot(slot.index);
    if (!selectStore(store)) return;
    deleteSlot(slot.index);
    selectStore(readStore);
}

void GsmModem::listOtherStores(StorageCheck& check) {
    // Post-decrement: a counter at 0 lists now and is set so that the next kAllStoresEvery - 1
    // calls return at once.
    if (checksUntilAllStores-- > 0) return;
    checksUntilAllStores = kAllStoresEvery - 1;
    bool moved = false;
    for (const std::string& store : checkedStores) {
        if (store == readStore) continue;
        if (!selectStore(store)) continue;
        moved = true;
        StorageCheck other = listStorage();
        for (ListedSlot& slot : other.listed) {
            // Each slot carries its store, so later reads and deletes of it go to that store.
            slot.address.store = store;
            check.listed.push_back(slot);
        }
        check.stored += other.stored;
    }
    // The read store is selected again only if some other store was.
    if (moved) selectStore(readStore);
}

std::vector<DirectDelivery> GsmModem::takeDirectDeliveries() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    std::string last;
    const size_t dropped = indications.takeDropped(last);
    // Drops are logged with their count and the last dropped line before the waiting deliveries
    // are handed out.
    if (dropped > 0) {
        logEvent("Messages handed over directly were dropped: " + std::to_string(dropped) +
                 " more came while " + std::to_string(IndicationScanner::kMaxDirect) +
                 " were waiting (the last: " + last + ")");
    }
    return indications.takeDirect();
}

void GsmModem::acknowledgeDelivery(const DirectDelivery& delivery) {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    if (!acknowledging) return;
    // Only the delivery handed over last is acknowledged, and only once: an older sequence, or one
    // at or below acknowledgedThrough, sends nothing.
    if (delivery.sequence != indications.handedOver() || delivery.sequence <= acknowledgedThrough) {
        return;
    }
    acknowledgedThrough = indications.handedOver();
    sendCommand("AT+CNMA");
}
