// LateAnswers: DIR/late, the answers the modem gives late, each once. One
// entry per line, "<ms>\t<command>": the next time the modem answers
// <command> (a command line's text, or the word PDU for the answer to a PDU
// ended with Ctrl-Z), the whole answer, not the echo, comes <ms>
// milliseconds late; the entry is then used up.
#ifndef TALVO_TOOLS_MODEMSIM_LATE_ANSWERS_H_
#define TALVO_TOOLS_MODEMSIM_LATE_ANSWERS_H_

#include <string>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/control_list.h"

namespace modemsim {

// The command name of the answer to a PDU.
extern const char kPduAnswer[];

class LateAnswers {
  public:
    static constexpr int kMaxMs = 600000;

    explicit LateAnswers(const ControlDir& dir);

    bool add(const std::string& command, int ms) const;
    bool clear() const;
    // Uses up the first entry for `command` and gives its delay; false when
    // there is none.
    bool take(const std::string& command, int* ms) const;

  private:
    ControlList list;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_LATE_ANSWERS_H_
