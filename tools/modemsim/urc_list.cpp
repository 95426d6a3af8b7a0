/*
 * Keeps queued unsolicited lines in the control directory's "urc" file, one tab-separated line per
 * entry: place, remaining times and text. add validates an entry and appends it. takeNow and
 * takeForAnswer walk the file through useEntries, which hands each matching text to the caller's
 * lists and then erases, decrements or keeps its line within one update. "now" entries are taken
 * only by takeNow, and prompt and command entries only by takeForAnswer.
 */
#include "tools/modemsim/urc_list.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace modemsim {

namespace {

enum class Place { kNow, kPrompt, kBefore, kInside, kAfter, kInvalid };

struct Entry {
    std::string where;
    Place place = Place::kInvalid;
    std::string command;  // for before=, inside= and after=
    int times = 1;
    std::string text;
};

const struct {
    const char* prefix;
    Place place;
} kCommandPlaces[] = {
    {"before=", Place::kBefore},
    {"inside=", Place::kInside},
    {"after=", Place::kAfter},
};

Place parsePlace(const std::string& where, std::string* command) {
    if (where == "now") return Place::kNow;
    if (where == "prompt") return Place::kPrompt;
    for (const auto& candidate : kCommandPlaces) {
        std::string prefix = candidate.prefix;
        // The size test rejects a bare prefix such as "after=", so every command place names a
        // command.
        if (where.size() > prefix.size() && where.compare(0, prefix.size(), prefix) == 0) {
            *command = where.substr(prefix.size());
            return candidate.place;
        }
    }
    return Place::kInvalid;
}

bool parseEntry(const std::string& line, Entry* entry) {
    std::vector<std::string> fields;
    if (!splitTabs(line, 3, &fields)) return false;
    entry->where = fields[0];
    entry->place = parsePlace(entry->where, &entry->command);
    entry->times = std::atoi(fields[1].c_str());
    entry->text = fields[2];
    // A line with an invalid place or with times outside 0 to kMaxTimes is not an entry;
    // useEntries then leaves it in the file untouched.
    return entry->place != Place::kInvalid && entry->times >= 0 &&
           entry->times <= UrcList::kMaxTimes;
}

std::string entryLine(const std::string& where, int times, const std::string& text) {
    return where + "\t" + std::to_string(times) + "\t" + text;
}

// Where the text of an entry goes on this occasion; null when the entry does
// not apply.
using Pick = std::function<std::vector<std::string>*(const Entry&)>;

// Uses every entry that `pick` places: its text goes there (a "now" entry's
// as many times as it says, and then it is used up), and one of its times is
// used up.
void useEntries(const ControlList& list, const Pick& pick) {
    list.update([&pick](std::vector<std::string>* lines) {
        bool changed = false;
        for (auto line = lines->begin(); line != lines->end();) {
            Entry entry;
            std::vector<std::string>* texts = parseEntry(*line, &entry) ? pick(entry) : nullptr;
            if (texts == nullptr) {
                ++line;
                continue;
            }
            bool now = entry.place == Place::kNow;
            // A "now" entry emits all its times at once, and at least one copy. Other entries emit
            // one copy per occasion.
            texts->insert(texts->end(), now ? std::max(entry.times, 1) : 1, entry.text);
            // Times 0 means every occasion, so the line stays as it is and does not mark the list
            // as changed.
            if (!now && entry.times == 0) {
                ++line;  // used at every such place
                continue;
            }
            changed = true;
            // A last use, or any "now" entry, is erased. Otherwise the count drops by one, so
            // "after=AT+CMGR=1\t3\tRING" becomes "after=AT+CMGR=1\t2\tRING".
            if (now || entry.times == 1) {
                line = lines->erase(line);
            } else {
                *line++ = entryLine(entry.where, entry.times - 1, entry.text);
            }
        }
        // Tells update whether any line was erased or rewritten.
        return changed;
    });
}

}  // namespace

UrcList::UrcList(const ControlDir& dir) : list(dir.file("urc")) {}

bool UrcList::validWhere(const std::string& where) {
    std::string command;
    return parsePlace(where, &command) != Place::kInvalid;
}

bool UrcList::add(const std::string& text, const std::string& where, int times) const {
    // "now" with 0 is refused, because a "now" entry is used up on its first take.
    if (!validWhere(where) || times < 0 || times > kMaxTimes || (where == "now" && times == 0)) {
        return false;
    }
    return list.append(entryLine(where, times, text));
}

bool UrcList::clear() const { return list.clear(); }

std::vector<std::string> UrcList::takeNow() const {
    std::vector<std::string> texts;
    useEntries(list, [&texts](const Entry& entry) {
        return entry.place == Place::kNow ? &texts : nullptr;
    });
    return texts;
}

UrcList::AnswerUrcs UrcList::takeForAnswer(const std::string& command, bool prompt) const {
    AnswerUrcs urcs;
    useEntries(list, [&](const Entry& entry) -> std::vector<std::string>* {
        // Prompt entries apply only to an answer that includes a prompt and go after it. "now"
        // entries are left for takeNow, and command entries must name the same command line.
        if (entry.place == Place::kPrompt) return prompt ? &urcs.after : nullptr;
        if (entry.place == Place::kNow || !sameCommandLine(entry.command, command)) return nullptr;
        if (entry.place == Place::kBefore) return &urcs.before;
        if (entry.place == Place::kInside) return &urcs.inside;
        return &urcs.after;
    });
    return urcs;
}

}  // namespace modemsim
