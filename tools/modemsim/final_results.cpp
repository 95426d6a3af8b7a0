/*
 * Keeps DIR/final as a ControlList of "<result>\t<command>" lines. add checks the result against
 * the six known ones before appending, and find reads every entry to pick the result for a command
 * line.
 */
#include "tools/modemsim/final_results.h"

#include <vector>

namespace modemsim {

namespace {

// These are exact, case-sensitive strings, and validResult accepts only these six.
const char* const kResults[] = {
    "COMMAND NOT SUPPORT", "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE", "ERROR",
};

}  // namespace

FinalResults::FinalResults(const ControlDir& dir) : list(dir.file("final")) {}

bool FinalResults::validResult(const std::string& result) {
    for (const char* known : kResults) {
        if (result == known) return true;
    }
    return false;
}

bool FinalResults::add(const std::string& command, const std::string& result) const {
    // Short-circuit evaluation means an unknown result is never written.
    return validResult(result) && list.append(result + "\t" + command);
}

bool FinalResults::clear() const { return list.clear(); }

bool FinalResults::find(const std::string& command, std::string* result) const {
    bool found = false;
    // The callback only reads the entries and assigns on every match, so the last matching entry
    // wins. Lines that do not split into two tab fields, name another command or hold an unknown
    // result are skipped.
    list.update([&](std::vector<std::string>* entries) {
        std::vector<std::string> parts;
        for (const std::string& entry : *entries) {
            if (splitTabs(entry, 2, &parts) && sameCommandLine(parts[1], command) &&
                validResult(parts[0])) {
                *result = parts[0];
                found = true;
            }
        }
        return false;
    });
    return found;
}

}  // namespace modemsim
