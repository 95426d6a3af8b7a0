// DirWatch: tells the modem's loop that a file in its control directory was
// written and closed, or renamed into place (inotify), so that an entry a
// client adds is taken at once rather than at the loop's next timeout.
#ifndef TALVO_TOOLS_MODEMSIM_DIR_WATCH_H_
#define TALVO_TOOLS_MODEMSIM_DIR_WATCH_H_

#include <string>
#include <vector>

namespace modemsim {

class DirWatch {
  public:
    DirWatch() = default;
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // Starts watching `dir`; false when it cannot (fd() then stays -1 and
    // the loop's timeout alone finds changes).
    bool open(const std::string& dir);
    // To poll for reading; -1 when not watching.
    int fd() const { return inotify; }
    // Reads the events that came; true when one was about the file `name`.
    bool takeEvents(const std::string& name);
    // Reads the events that came: the names of the files, in order.
    std::vector<std::string> takeNames();

  private:
    int inotify = -1;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_DIR_WATCH_H_
