// SlotWatch: tells the modem's loop which SIM slots were just filled
// (inotify on DIR/sim: a slot file linked or renamed into place), so that
// the modem can announce them as a real one announces a message it stored.
#ifndef TALVO_TOOLS_MODEMSIM_SLOT_WATCH_H_
#define TALVO_TOOLS_MODEMSIM_SLOT_WATCH_H_

#include <string>
#include <vector>

namespace modemsim {

class SlotWatch {
  public:
    SlotWatch() = default;
    ~SlotWatch();
    SlotWatch(const SlotWatch&) = delete;
    SlotWatch& operator=(const SlotWatch&) = delete;

    // Starts watching the folder `simDir`; false when it cannot (fd() then
    // stays -1 and no slot is announced).
    bool open(const std::string& simDir);
    int fd() const { return inotify; }
    // Reads the events that came: the slots filled, in order.
    std::vector<int> takeFilledSlots();

  private:
    int inotify = -1;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_SLOT_WATCH_H_
