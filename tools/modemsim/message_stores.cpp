/*
 * Maps the AT+CPMS store names onto folders of the control directory. Each plain store is a folder
 * with a first slot number and a slot count, and MT is the SIM's part followed by the phone's.
 * Every query goes through partsOf, which picks the parts in index order, so indexes, locate,
 * indexOf and capacity all share one numbering. MT's indexes start at the SIM's first number and
 * count on across the phone's part: SIM slots 1..5 and ME slots 0..2 give MT 1..8.
 */
#include "tools/modemsim/message_stores.h"

namespace modemsim {

// The SIM's first number comes from the flags and its count from the directory; the phone and
// status-report stores take both from the settings.
MessageStores::MessageStores(const ControlDir& dir, const ModemFlags& flags,
                             const ModemSettings& settings)
    : dir(dir),
      sim{"sim", flags.firstSlot(), dir.slotCount()},
      me{"me", settings.meBase, settings.meSlots},
      sr{"sr", settings.srBase, settings.srSlots} {}

std::string MessageStores::folderOf(const std::string& name) {
    if (name == "SM") return "sim";
    if (name == "ME") return "me";
    if (name == "SR") return "sr";
    return "";
}

std::vector<MessageStores::Plain> MessageStores::partsOf(const std::string& name) const {
    // SM always has its one part, so it exists whatever its count.
    if (name == "SM") return {sim};
    // A phone store with no slots yields no parts, so ME and MT then both do not exist.
    if (name == "ME" && me.count > 0) return {me};
    if (name == "SR" && sr.count > 0) return {sr};
    if (name == "MT" && me.count > 0) return {sim, me};
    return {};
}

bool MessageStores::exists(const std::string& name) const { return !partsOf(name).empty(); }

std::vector<int> MessageStores::indexes(const std::string& name) const {
    std::vector<int> result;
    std::vector<Plain> parts = partsOf(name);
    // Indexes start at the first part's base and run on without gaps across the parts, ignoring
    // the later parts' own bases.
    int next = parts.empty() ? 0 : parts[0].first;
    for (const Plain& part : parts) {
        for (int n = 0; n < part.count; ++n) result.push_back(next++);
    }
    return result;
}

bool MessageStores::locate(const std::string& name, int index, SlotFile* slot) const {
    std::vector<Plain> parts = partsOf(name);
    if (parts.empty()) return false;
    // Offset 0 is the first part's base, and each part the offset passes is subtracted from it.
    // With SIM 1..5 and ME from 0, MT index 6 gives offset 5, which is past the SIM's five slots,
    // so it becomes offset 0 in me: slot 0.
    int offset = index - parts[0].first;
    if (offset < 0) return false;
    for (const Plain& part : parts) {
        if (offset < part.count) {
            slot->folder = part.folder;
            slot->number = part.first + offset;
            return true;
        }
        offset -= part.count;
    }
    return false;
}

int MessageStores::indexOf(const std::string& name, const SlotFile& slot) const {
    std::vector<Plain> parts = partsOf(name);
    if (parts.empty()) return -1;
    int index = parts[0].first;
    for (const Plain& part : parts) {
        // Only the first part with the slot's folder is searched; a number outside that part gives
        // -1 rather than trying later parts.
        if (part.folder == slot.folder) {
            int offset = slot.number - part.first;
            return offset >= 0 && offset < part.count ? index + offset : -1;
        }
        index += part.count;
    }
    return -1;
}

int MessageStores::capacity(const std::string& name) const {
    int total = 0;
    for (const Plain& part : partsOf(name)) total += part.count;
    return total;
}

int MessageStores::used(const std::string& name) const {
    int count = 0;
    for (const Plain& part : partsOf(name)) {
        for (int n = part.first; n < part.first + part.count; ++n) {
            int stat = 0;
            std::string pdu;
            // A slot that reads counts as one and an empty one as zero; the status and PDU read
            // are discarded.
            count += dir.readSlot(n, &stat, &pdu, part.folder);
        }
    }
    return count;
}

}  // namespace modemsim
