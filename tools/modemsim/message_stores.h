// MessageStores: the message stores of the simulated modem as AT+CPMS names
// them (3GPP TS 27.005 3.2.2): "SM", the SIM (DIR/sim, --slots slots, the
// first numbered 1, or 0 with slots-from-zero); "ME", the phone's own store
// (DIR/me, me-slots), "SR", the status-report store (DIR/sr, sr-slots),
// each numbered from its own base (me-base, sr-base: 0 or 1); and "MT", the
// SIM's slots followed by the phone's, as one store: its indexes are the
// SIM's, then the phone's counted on from the SIM's last index plus one.
// A store with no slots does not exist ("MT" exists with "ME").
#ifndef TALVO_TOOLS_MODEMSIM_MESSAGE_STORES_H_
#define TALVO_TOOLS_MODEMSIM_MESSAGE_STORES_H_

#include <string>
#include <vector>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/modem_settings.h"

namespace modemsim {

// One slot file: the folder of DIR it is in ("sim", "me", "sr") and its number.
struct SlotFile {
    std::string folder;
    int number = 0;
};

class MessageStores {
  public:
    MessageStores(const ControlDir& dir, const ModemFlags& flags, const ModemSettings& settings);

    // "SM", "ME", "MT" or "SR" when the modem has it.
    bool exists(const std::string& name) const;
    // The store's indexes, in order.
    std::vector<int> indexes(const std::string& name) const;
    // The slot file behind `index` of store `name`; false when out of range.
    bool locate(const std::string& name, int index, SlotFile* slot) const;
    // The store's index of the slot file, or -1 when it is not in the store.
    int indexOf(const std::string& name, const SlotFile& slot) const;
    int capacity(const std::string& name) const;
    int used(const std::string& name) const;

    // The folder of DIR behind a plain store ("SM" -> "sim"); empty for MT
    // or an unknown name.
    static std::string folderOf(const std::string& name);

  private:
    struct Plain {
        std::string folder;
        int first;
        int count;
    };
    // The plain stores that make up `name`, in index order.
    std::vector<Plain> partsOf(const std::string& name) const;

    const ControlDir& dir;
    Plain sim;
    Plain me;
    Plain sr;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_MESSAGE_STORES_H_
