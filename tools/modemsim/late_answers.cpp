/*
 * Keeps the answers to delay in the control directory's "late" file. add appends one
 * "<ms>\t<command>" line and clear empties the file. take scans the entries inside one update of
 * the list, removes the first one whose command matches, and returns its delay.
 */
#include "tools/modemsim/late_answers.h"

#include <algorithm>
#include <cstdlib>

namespace modemsim {

const char kPduAnswer[] = "PDU";

LateAnswers::LateAnswers(const ControlDir& dir) : list(dir.file("late")) {}

bool LateAnswers::add(const std::string& command, int ms) const {
    return list.append(std::to_string(ms) + "\t" + command);
}

bool LateAnswers::clear() const { return list.clear(); }

bool LateAnswers::take(const std::string& command, int* ms) const {
    bool found = false;
    list.update([&](std::vector<std::string>* entries) {
        std::vector<std::string> fields;
        for (auto entry = entries->begin(); entry != entries->end(); ++entry) {
            if (splitTabs(*entry, 2, &fields) && sameCommandLine(fields[1], command)) {
                *ms = std::min(std::max(std::atoi(fields[0].c_str()), 0), kMaxMs);
                entries->erase(entry);
                found = true;
                // The loop ends right after erase, because erase invalidates `entry`.
                return true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace modemsim
