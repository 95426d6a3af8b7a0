// The acceptance record: what the phone accepted of an outbox message while
// the daemon holds it in hand, written into the in-hand file (after the
// file's own lines and a multi-part message's "concat R" line) the moment
// the phone answers, one line per accepted part:
//
//   accepted: part 2 of 3, message reference 18
//
// A part may have more than one line (the record reads them all). An
// in-hand file whose lines cover every part of its message
// was accepted whole: it is filed as sent, never sent again (see
// spool/in_hand_recovery.h). Readers of the message ignore these lines, and
// the file filed in sent, waiting or deleted has none.
#ifndef TALVO_SPOOL_ACCEPTANCE_RECORD_H_
#define TALVO_SPOOL_ACCEPTANCE_RECORD_H_

#include <cstddef>
#include <string>
#include <vector>

constexpr const char kAcceptedLinePrefix[] = "accepted: ";
// The most acceptance lines read from one file: every part of the longest
// message, each accepted a few times over. Lines past it are not read.
constexpr size_t kMaxAcceptances = 1024;

struct Acceptance {
    size_t part = 0;   // 1 to count
    size_t count = 0;  // the parts of the message, 1 to 255
    int reference = -1;  // the message reference the phone gave, 0 to 255

    bool operator==(const Acceptance& other) const {
        return part == other.part && count == other.count && reference == other.reference;
    }
};

// "accepted: part P of N, message reference R\n".
std::string acceptanceLine(const Acceptance& acceptance);
// The lines of every entry, in order.
std::string acceptanceLines(const std::vector<Acceptance>& acceptances);

// The acceptance lines of a file's text, in file order (at most
// kMaxAcceptances); a line that begins with the prefix but does not read
// exactly as acceptanceLine writes it (a part outside 1 to N, N outside 1 to
// 255, a reference outside 0 to 255) is not one.
std::vector<Acceptance> readAcceptances(const std::string& fileText);

// `fileText` without its acceptance lines (those readAcceptances reads).
std::string withoutAcceptances(const std::string& fileText);

// True when `acceptances` name one message (one part count) and hold at
// least one line for each of its parts.
bool acceptsEveryPart(const std::vector<Acceptance>& acceptances);

// --- the references of a sent message ---
//
// With delivery tracking on (reportWindow), a sent file gets one line after
// all its others that lists, in part order, every reference its parts were
// accepted under; a part the phone accepted more than once lists each of
// its references, in the order accepted, joined by "/":
//
//   References: 17 18/201 19
//
// A part with none (never in a sent file) is "-". Reports are matched to
// the message by these numbers (a report for any reference of a part
// counts for that part).
constexpr const char kReferencesLinePrefix[] = "References: ";

// The line above for `acceptances` (all of one message), with its line feed.
std::string referencesLine(const std::vector<Acceptance>& acceptances);

// The references of each part read from a file's References line (the
// last one there), part 1 first; empty when the file has none or it cannot
// be read (a token that is not "-" or numbers 0 to 255 joined by "/", more
// than 255 parts, more than kMaxAcceptances references).
std::vector<std::vector<int>> readReferencesLine(const std::string& fileText);

#endif  // TALVO_SPOOL_ACCEPTANCE_RECORD_H_
