// ControlList: a control file of one entry per line that the client commands
// add to and the running modem uses up (DIR/late, DIR/urc). Every change is
// made under an exclusive lock on the file (flock) and rewrites it in place,
// so an entry added while the modem uses up another is never lost. An empty
// or absent file costs the modem one open() and nothing else.
#ifndef TALVO_TOOLS_MODEMSIM_CONTROL_LIST_H_
#define TALVO_TOOLS_MODEMSIM_CONTROL_LIST_H_

#include <functional>
#include <string>
#include <vector>

namespace modemsim {

class ControlList {
  public:
    // Edits the entries; returns true when it changed them.
    using Change = std::function<bool(std::vector<std::string>* entries)>;

    explicit ControlList(std::string path);

    // Adds `entry` (one line, without its line end) at the end, creating the file.
    bool append(const std::string& entry) const;
    // Removes every entry; true also when there was no file.
    bool clear() const;
    // Hands the entries to `change` under the lock and writes them back when it
    // changed them. Does nothing when the file is absent or empty.
    void update(const Change& change) const;

  private:
    std::string path;
};

// Entries name commands by their text; AT commands ignore letter case, and
// blanks around the text do not count.
bool sameCommandLine(const std::string& a, const std::string& b);

// Splits `line` at its first `fields` - 1 tabs; false when it has fewer.
bool splitTabs(const std::string& line, size_t fields, std::vector<std::string>* parts);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_CONTROL_LIST_H_
