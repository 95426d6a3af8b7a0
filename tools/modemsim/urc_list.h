// UrcList: DIR/urc, the unsolicited result codes the modem is to send, and
// where. One entry per line, "<where>\t<times>\t<text>":
//
//   now              at once, or as soon as no answer is pending
//   before=COMMAND   after the echo of the next COMMAND, before its answer
//   inside=COMMAND   inside COMMAND's answer: for a filled +CMGR between
//                    the "+CMGR: ..." line and the PDU, else just before
//                    the final result
//   after=COMMAND    right after COMMAND's answer
//   prompt           right after the next "> " prompt
//
// COMMAND is a command line's text, or PDU for the answer to a PDU. The
// entry is used at the next <times> such places (0: at every one, until the
// list is cleared); a "now" entry sends its text <times> times at once.
#ifndef TALVO_TOOLS_MODEMSIM_URC_LIST_H_
#define TALVO_TOOLS_MODEMSIM_URC_LIST_H_

#include <string>
#include <vector>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/control_list.h"

namespace modemsim {

class UrcList {
  public:
    static constexpr int kMaxTimes = 1000;

    // The texts for the places around one answer, in the entries' order.
    struct AnswerUrcs {
        std::vector<std::string> before;
        std::vector<std::string> inside;
        std::vector<std::string> after;
    };

    explicit UrcList(const ControlDir& dir);

    // False when `where` is not one of the forms above, or `times` is out of
    // 0..kMaxTimes (0 is refused for "now"), or the file cannot be written.
    bool add(const std::string& text, const std::string& where, int times) const;
    bool clear() const;

    // Uses up the "now" entries.
    std::vector<std::string> takeNow() const;
    // Uses up the entries for the places around the answer to `command`;
    // `prompt` tells that the answer is the "> " prompt.
    AnswerUrcs takeForAnswer(const std::string& command, bool prompt) const;

    // True when `where` is one of the forms above.
    static bool validWhere(const std::string& where);

  private:
    ControlList list;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_URC_LIST_H_
