// FinalResults: DIR/final, the commands answered with another final result
// than their own, as real modems do: "COMMAND NOT SUPPORT" (Huawei's answer
// to a command it lacks), "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE"
// (ITU-T V.250 5.7.1), "ERROR". One entry per line, "<result>\t<command>";
// an entry holds until the list is cleared. COMMAND is a command line's
// text, compared as DIR/late compares it (control_list.h).
#ifndef TALVO_TOOLS_MODEMSIM_FINAL_RESULTS_H_
#define TALVO_TOOLS_MODEMSIM_FINAL_RESULTS_H_

#include <string>

#include "tools/modemsim/control_dir.h"
#include "tools/modemsim/control_list.h"

namespace modemsim {

class FinalResults {
  public:
    explicit FinalResults(const ControlDir& dir);

    // False when `result` is not one of those above or the file cannot be written.
    bool add(const std::string& command, const std::string& result) const;
    bool clear() const;
    // The result for `command` (the last entry naming it); false for none.
    bool find(const std::string& command, std::string* result) const;

    static bool validResult(const std::string& result);

  private:
    ControlList list;
};

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_FINAL_RESULTS_H_
