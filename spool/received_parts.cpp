/*
 * Gathers the parts of concatenated incoming messages in a parts folder and files each message
 * into the inbox, joined, once all its parts are in or the oldest has waited partTimeoutS. An
 * entry's name carries a key (sender, reference, part count), an instance number when it is not 1,
 * and what the entry is: a part, a joined record written when the message was filed, a filing
 * record holding an inbox name being taken, or a record of a late part. For each new part, keep
 * decides whether it is a copy, belongs to a message still gathered, arrived late for a filed
 * message, begins a new instance, or is filed alone. fileReady sweeps the folder: it clears
 * leftovers, expires records and files messages that are ready. fileExclusively writes each inbox
 * file under a lock file together with its record, so that finishStopped can complete or undo a
 * filing cut short. writtenMs holds steady-clock arrival times by entry name.
 */
#include "spool/received_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "spool/incoming_log.h"
#include "spool/locked_write.h"
#include "spool/spool_files.h"
#include "spool/spool_moves.h"
#include "spool/spool_paths.h"
#include "util/monotonic_clock.h"

namespace {

// Entry-name endings after the message ID; a late record also carries its part number, as in
// "ID.late2".
constexpr const char* kJoinedRecord = "joined";
constexpr const char* kFilingRecord = "filing";
constexpr const char* kLateRecord = "late";
// Line prefixes: "pdu " follows the form in a part file, and "sent " carries the first part's time
// stamp in a record.
constexpr const char* kPduLine = "pdu ";
constexpr const char* kSentLine = "sent ";
// Instance numbers are written in at most three digits.
constexpr int kMaxInstanceNumber = 999;
// A joined record holds a line of at most a few hundred bytes per part.
constexpr off_t kMaxRecordBytes = 256 * 1024;

// Two upper-case hex digits per byte, so a sender with any characters becomes letters and digits
// only; "A" gives "41".
std::string hexOf(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex;
}

bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A small number written in at most three digits, or -1.
int smallNumber(const std::string& text) {
    // The three-digit cap keeps std::stoi from overflowing; "007" gives 7, while "", "12a" and
    // "1000" all give -1.
    return isDigits(text) && text.size() <= 3 ? std::stoi(text) : -1;
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The part count at the end of a key ("...-3" gives 3), or 0.
int partCountOf(const std::string& key) {
    // The last dash separates the count, because plain senders hold only '+' and digits and coded
    // senders only hex digits; "n+3611-42-3" gives 3.
    size_t dash = key.rfind('-');
    if (dash == std::string::npos) return 0;
    int count = smallNumber(key.substr(dash + 1));
    return count > 0 ? count : 0;
}

std::string missingMark(int number, int count) {
    return "[part " + std::to_string(number) + " of " + std::to_string(count) + " missing]";
}

// The mark of the run of missing parts first..last: one mark, however long.
std::string missingRunMark(int first, int last, int count) {
    // For example, parts 2 to 4 of 5 give "[parts 2 to 4 of 5 missing]", and part 3 alone gives
    // "[part 3 of 5 missing]".
    if (first == last) return missingMark(first, count);
    return "[parts " + std::to_string(first) + " to " + std::to_string(last) + " of " +
           std::to_string(count) + " missing]";
}

// The run first..last as the log lists it: "2", or "2 to 255".
std::string missingRunWords(int first, int last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + " to " + std::to_string(last);
}

// The sender's share of a key: the key without "-REFERENCE-COUNT".
std::string senderOfKey(const std::string& key) { return key.substr(0, key.find('-')); }

std::string partWords(int number, int count) {
    return "part " + std::to_string(number) + " of " + std::to_string(count);
}

// What a name in the parts folder stands for (see the header).
struct EntryName {
    enum class Kind { kPart, kJoined, kFiling, kLate };
    std::string key;
    // Instance 1 is written with no number in the name; other instances as "KEY.N.".
    int instance = 1;
    Kind kind = Kind::kPart;
    int number = 0;  // kPart, kLate
};

// Reads names of the forms KEY.N, KEY.I.N, KEY[.I].joined, KEY[.I].filing and KEY[.I].lateN. For
// example, "n+3611-42-3.2.late1" gives instance 2, a late record, part 1, and "n+3611-42-3.2"
// gives instance 1, part 2. An instance written as "1" is refused, so each message has only one
// spelling.
bool parseEntryName(const std::string& name, EntryName& entry) {
    size_t dot = name.find('.');
    // A name that begins with a dot, or has no dot at all, is not an entry.
    if (dot == std::string::npos || dot == 0) return false;
    entry.key = name.substr(0, dot);
    const int count = partCountOf(entry.key);
    if (count == 0) return false;
    std::string rest = name.substr(dot + 1);
    size_t second = rest.find('.');
    entry.instance = 1;
    // A second dot means an instance number stands before the kind.
    if (second != std::string::npos) {
        entry.instance = smallNumber(rest.substr(0, second));
        if (entry.instance < 2) return false;
        rest = rest.substr(second + 1);
    }
    if (rest == kJoinedRecord) {
        entry.kind = EntryName::Kind::kJoined;
        return true;
    }
    if (rest == kFilingRecord) {
        entry.kind = EntryName::Kind::kFiling;
        return true;
    }
    const size_t lateLength = std::strlen(kLateRecord);
    // "late" followed by a number is a late record; anything else must be a bare part number.
    if (rest.compare(0, lateLength, kLateRecord) == 0) {
        entry.kind = EntryName::Kind::kLate;
        rest = rest.substr(lateLength);
    } else {
        entry.kind = EntryName::Kind::kPart;
    }
    entry.number = smallNumber(rest);
    // This bounds the part number to 1..count, which also rejects the -1 that smallNumber returns
    // for a bad number.
    return entry.number >= 1 && entry.number <= count;
}

std::string idOf(const std::string& key, int instance) {
    return instance == 1 ? key : key + "." + std::to_string(instance);
}

// An inbox name as a record holds it: one name of the folder, no path.
bool isPlainName(const std::string& name) {
    // A record's first line may only name an entry directly in the inbox: no hidden name and no
    // path.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

// Only lines ended by a newline count, so a record cut short loses its unfinished last line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // an unfinished line is not read
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A part file: its nine-line form and the PDU line after it ("" in a part
// kept before the PDU was recorded).
struct PartFile {
    std::string form;
    std::string pdu;
};

// The form is everything up to the end of the ninth line. With fewer than nine newlines the whole
// text is the form and there is no PDU.
PartFile splitPartFile(const std::string& text) {
    PartFile file;
    size_t end = 0;
    for (int line = 0; line < 9 && end != std::string::npos; ++line) {
        end = text.find('\n', end);
        // Stepping past the newline makes the next search start on the following line.
        if (end != std::string::npos) ++end;
    }
    if (end == std::string::npos) {
        file.form = text;
        return file;
    }
    file.form = text.substr(0, end);
    std::string rest = text.substr(end);
    // The PDU is taken only from a complete "pdu " line right after the form. It is upper-cased so
    // that it compares equal to keep's pduHex.
    if (rest.compare(0, std::strlen(kPduLine), kPduLine) == 0) {
        size_t lineEnd = rest.find('\n');
        if (lineEnd != std::string::npos) {
            file.pdu =
                upperCase(rest.substr(std::strlen(kPduLine), lineEnd - std::strlen(kPduLine)));
        }
    }
    return file;
}

// A record: the inbox name on its first line, then "sent STAMP" (the
// service-centre time of the message's first part) and "P HEX" lines.
struct Record {
    std::string name;  // "" when the record is not whole
    std::string sent;
    std::map<int, std::string> pdus;
};

// If the first line is not a plain name, `name` stays empty, which callers read as not whole.
// Lines "N HEX" with N from 1 to 999 fill pdus, "-" included when a part had no PDU; other lines
// are skipped.
Record parseRecord(const std::string& text) {
    Record record;
    std::vector<std::string> lines = linesOf(text);
    if (lines.empty() || !isPlainName(lines[0])) return record;
    record.name = lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].compare(0, std::strlen(kSentLine), kSentLine) == 0) {
            record.sent = lines[i].substr(std::strlen(kSentLine));
            continue;
        }
        size_t blank = lines[i].find(' ');
        if (blank == std::string::npos) continue;
        int number = smallNumber(lines[i].substr(0, blank));
        if (number > 0) record.pdus[number] = upperCase(lines[i].substr(blank + 1));
    }
    return record;
}

// Seconds since 1970 of a "YYYY-MM-DD hh:mm:ss" time stamp taken as UTC,
// or -1. Only differences between two stamps are used.
long long stampSeconds(const char* stamp) {
    // Any text sscanf cannot read into all six fields, or a month outside 1..12, gives -1, which
    // callers treat as "no time".
    int year, month, day, hour, minute, second;
    if (std::sscanf(stamp, "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) != 6 ||
        month < 1 || month > 12) {
        return -1;
    }
    // Days from the civil date (proleptic Gregorian calendar).
    year -= month <= 2;
    // Years are counted from 1 March, so February's leap day falls at the end of a year; eras are
    // 400-year blocks of 146097 days.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // The day of the year counted from 1 March: March gives 0 and January gives 306.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 00:00:00: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080,
    // and 584388 + 135080 − 719468 = 0.
    const long long days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// When the file at `path` was last written, or -1.
std::time_t writtenAt(const std::string& path) {
    struct stat status;
    // lstat dates a symlink itself, not its target; any failure gives -1, and ageMs then treats
    // the entry as new.
    if (lstat(path.c_str(), &status) != 0) return -1;
    return status.st_mtime;
}

}  // namespace

PartClock PartClock::system() {
    // Ages are measured on the boot clock; wall time is used only to date files found on disk when
    // nothing saw them arrive.
    return PartClock{[] { return bootClockMs(); }, [] { return std::time(nullptr); }};
}

// The entries of one message found in the folder.
struct ReceivedParts::Message {
    std::string id;
    int count = 0;
    std::map<int, std::string> partNames;  // by part number
    std::string joinedName;                // ID.joined, or ""
    std::string filingName;                // ID.filing, or ""
    std::map<int, std::string> lateNames;  // ID.lateP by part number
};

ReceivedParts::ReceivedParts(const Spool& spool, const LogSink& log, int partTimeoutS,
                             PartClock clock)
    : spool(spool), log(log), partTimeoutS(partTimeoutS), clock(std::move(clock)) {}

// Counts the parts kept in the folder, both those from this sender and all of them, and adds up
// the size of every entry. It returns the first limit that one more part of `bytes` would pass, as
// in "keptParts = N", or "" when none would be passed.
std::string ReceivedParts::limitPassed(const std::string& key, size_t bytes) const {
    const std::string sender = senderOfKey(key);
    int fromSender = 0;
    int total = 0;
    long long folderBytes = 0;
    for (const std::string& name : spool.messageNames(kPartsFolder)) {
        struct stat status;
        // The byte total covers every entry in the folder, records and hidden files included, not
        // only parts.
        if (lstat(partsPath(name).c_str(), &status) == 0) folderBytes += status.st_size;
        EntryName entry;
        if (!parseEntryName(name, entry) || entry.kind != EntryName::Kind::kPart) continue;
        ++total;
        if (senderOfKey(entry.key) == sender) ++fromSender;
    }
    if (fromSender + 1 > limits.perSender) {
        return "keptPartsPerSender = " + std::to_string(limits.perSender);
    }
    if (total + 1 > limits.total) return "keptParts = " + std::to_string(limits.total);
    if (folderBytes + static_cast<long long>(bytes) > limits.bytes) {
        return "keptPartBytes = " + std::to_string(limits.bytes);
    }
    return "";
}

std::string ReceivedParts::keyOf(const std::string& sender, int reference, int count) {
    // A sender of '+' and digits is kept as it is after "n"; any other sender is hex-coded after
    // "x", so the key holds no dot, dash or slash from the sender. Sender "+3611", reference 42
    // and count 3 give "n+3611-42-3".
    bool plain = !sender.empty() && sender.find_first_not_of("+0123456789") == std::string::npos;
    return (plain ? "n" + sender : "x" + hexOf(sender)) + "-" + std::to_string(reference) + "-" +
           std::to_string(count);
}

std::string ReceivedParts::partsPath(const std::string& name) const {
    return spool.filePath(kPartsFolder, name);
}

void ReceivedParts::removeEntry(const std::string& name) {
    // The stored age goes too, so a later entry of the same name is dated afresh.
    unlinkDurably(partsPath(name));
    writtenMs.erase(name);
}

// Groups every readable entry by key, then by instance number; names parseEntryName refuses are
// skipped.
std::map<std::string, ReceivedParts::Messages> ReceivedParts::scan() {
    std::map<std::string, Messages> found;
    for (const std::string& name : spool.messageNames(kPartsFolder)) {
        EntryName entry;
        if (!parseEntryName(name, entry)) continue;
        Message& message = found[entry.key][entry.instance];
        message.id = idOf(entry.key, entry.instance);
        message.count = partCountOf(entry.key);
        switch (entry.kind) {
            case EntryName::Kind::kPart:
                message.partNames[entry.number] = name;
                break;
            case EntryName::Kind::kJoined:
                message.joinedName = name;
                break;
            case EntryName::Kind::kFiling:
                message.filingName = name;
                break;
            case EntryName::Kind::kLate:
                message.lateNames[entry.number] = name;
                break;
        }
    }
    return found;
}

long long ReceivedParts::ageMs(const std::string& name, long long now) {
    auto known = writtenMs.find(name);
    if (known != writtenMs.end()) return now - known->second;
    // Found, not seen arriving: dated once from its file time, within
    // 0..partTimeout whatever the wall clock did meanwhile.
    long long age = 0;
    std::time_t written = writtenAt(partsPath(name));
    if (written >= 0) {
        long long seconds = static_cast<long long>(clock.wallNow()) - written;
        // For example, with partTimeoutS 600, a file written 1000 s ago gets an age of 600000 ms
        // and is due at once, and a file dated in the future gets 0. Later calls count from the
        // steady time stored below.
        age = std::min<long long>(std::max<long long>(seconds, 0), partTimeoutS) * 1000;
    }
    writtenMs[name] = now - age;
    return age;
}

// A part counts as a copy if it matches the kept part of the same number, the PDU the joined
// record lists for that number, or the PDU of the late record for that number.
bool ReceivedParts::isCopy(const Message& message, int number, const std::string& pdu,
                           const std::string& form) {
    std::string text;
    auto part = message.partNames.find(number);
    if (part != message.partNames.end() &&
        readMessageFileText(partsPath(part->second).c_str(), text, kMaxUnicodeMessageFileBytes,
                            log) == ReadResult::kRead) {
        PartFile file = splitPartFile(text);
        // A part kept before PDUs were recorded can only be matched on its form; otherwise the PDU
        // decides, so two parts with the same text but different PDUs are not copies.
        if (file.pdu.empty() ? file.form == form : file.pdu == pdu) return true;
    }
    if (!message.joinedName.empty() &&
        readMessageFileText(partsPath(message.joinedName).c_str(), text, kMaxRecordBytes, log) ==
            ReadResult::kRead) {
        Record record = parseRecord(text);
        // A record of a message filed before parts were recorded names no
        // part: any part of its key counts as a copy, as it did then.
        if (!record.name.empty() && record.pdus.empty()) return true;
        auto filed = record.pdus.find(number);
        if (filed != record.pdus.end() && filed->second == pdu) return true;
    }
    auto late = message.lateNames.find(number);
    if (late != message.lateNames.end() &&
        readMessageFileText(partsPath(late->second).c_str(), text, kMaxRecordBytes, log) ==
            ReadResult::kRead) {
        std::vector<std::string> lines = linesOf(text);
        // A late record holds the inbox name, then the part's PDU on its second line.
        if (lines.size() >= 2 && upperCase(lines[1]) == pdu) return true;
    }
    return false;
}

ReceivedParts::Kept ReceivedParts::keep(const UnicodeMessage& part, const ConcatInfo& concat,
                                        const std::string& pdu, const FiledHook& filed) {
    const std::string key = keyOf(part.fields.sender, concat.reference, concat.count);
    const std::string form = unicodeFileText(part);
    const std::string pduHex = upperCase(pdu);
    const int number = concat.number;
    const std::string from = std::string(" from ") + part.fields.sender;
    const std::string which = partWords(number, concat.count);

    // Filings cut short by a stop are finished first, so the records they leave are in place
    // before any copy check; the folder is scanned again afterwards because entries changed.
    Messages messages = scan()[key];
    bool stopped = false;
    for (const auto& entry : messages) {
        if (!entry.second.filingName.empty()) {
            finishStopped(entry.second);
            stopped = true;
        }
    }
    if (stopped) messages = scan()[key];

    // A copy of any instance under this key is dropped, whichever message it belongs to.
    for (const auto& entry : messages) {
        if (isCopy(entry.second, number, pduHex, form)) {
            log.event(("Incoming " + which + from + " came again: dropped").c_str());
            return Kept::kDuplicate;
        }
    }

    // A message still gathered that lacks this part: the one whose parts
    // were sent nearest in time.
    const long long sent = stampSeconds(part.fields.timeStamp);
    const Message* nearest = nullptr;
    long long nearestDistance = 0;
    for (const auto& entry : messages) {
        const Message& message = entry.second;
        // Candidates are messages not yet filed that have parts but lack this number.
        if (!message.joinedName.empty() || message.partNames.empty() ||
            message.partNames.count(number) != 0) {
            continue;
        }
        long long distance = -1;
        std::string text;
        if (readMessageFileText(partsPath(message.partNames.begin()->second).c_str(), text,
                                kMaxUnicodeMessageFileBytes, log) == ReadResult::kRead) {
            long long other =
                stampSeconds(readUnicodeMessage(splitPartFile(text).form).fields.timeStamp);
            if (sent >= 0 && other >= 0) distance = std::llabs(sent - other);
        }
        // 2^40 s puts any message without a time after every message with one. With `<=`, ties go
        // to the instance scanned last, which is the highest number.
        if (distance < 0) distance = 1LL << 40;  // no time to go by: the last resort
        if (nearest == nullptr || distance <= nearestDistance) {
            nearest = &message;
            nearestDistance = distance;
        }
    }
    // What keeping the part adds to the folder, about: its file.
    const size_t partBytes = form.size() + pduHex.size() + 64;
    if (nearest != nullptr) {
        // Over a limit, the part is filed alone with the limit in its log line instead of being
        // kept.
        const std::string limit = limitPassed(key, partBytes);
        if (!limit.empty()) return fileAlone(part, concat, pduHex, "", "", filed, limit);
        return keepIn(nearest->id, part, concat, pduHex);
    }

    // A message filed lately without this part, sent about when this part
    // was: the part is late.
    const Message* owner = nullptr;
    Record ownerRecord;
    long long ownerDistance = 0;
    for (const auto& entry : messages) {
        const Message& message = entry.second;
        // Candidates are filed messages that have no late record for this part yet.
        if (message.joinedName.empty() || message.lateNames.count(number) != 0) continue;
        std::string text;
        if (readMessageFileText(partsPath(message.joinedName).c_str(), text, kMaxRecordBytes,
                                log) != ReadResult::kRead) {
            continue;
        }
        Record record = parseRecord(text);
        // A record that lists this part is skipped. A record listing no parts never reaches here,
        // because isCopy already took the part as a copy.
        if (record.name.empty() || record.pdus.count(number) != 0) continue;
        const long long other = stampSeconds(record.sent.c_str());
        // If either stamp is unreadable the distance is 0, so the record counts as the same
        // message.
        const long long distance = sent >= 0 && other >= 0 ? std::llabs(sent - other) : 0;
        if (distance > kSameMessageWindowS) continue;
        if (owner == nullptr || distance < ownerDistance) {
            owner = &message;
            ownerRecord = record;
            ownerDistance = distance;
        }
    }
    // A late part is filed alone with the record "ID.lateN", so a later copy of it is caught by
    // isCopy.
    if (owner != nullptr)
        return fileAlone(part, concat, pduHex, owner->id, ownerRecord.name, filed);

    // Another message under a reference its sender used before.
    int gathered = 0;
    // Only instances still gathering parts count towards kMaxMessagesPerKey; filed ones do not.
    for (const auto& entry : messages) {
        if (entry.second.joinedName.empty() && !entry.second.partNames.empty()) ++gathered;
    }
    // Takes the lowest instance number not in use, from 1 to 999.
    for (int instance = 1; instance <= kMaxInstanceNumber && gathered < kMaxMessagesPerKey;
         ++instance) {
        if (messages.count(instance) != 0) continue;
        const std::string limit = limitPassed(key, partBytes);
        if (!limit.empty()) return fileAlone(part, concat, pduHex, "", "", filed, limit);
        // The log line is written only when another message with this key already exists.
        if (!messages.empty()) {
            log.event(("Incoming " + which + from + " begins another message with reference " +
                       std::to_string(concat.reference) + ": a different " +
                       partWords(number, concat.count) + " came before")
                          .c_str());
        }
        return keepIn(idOf(key, instance), part, concat, pduHex);
    }
    // Reached when kMaxMessagesPerKey messages are already gathering, or when all 999 instance
    // numbers are in use.
    return fileAlone(part, concat, pduHex, "", "", filed);
}

// Writes the part's form and a "pdu HEX" line under a hidden name, then renames it to ID.N without
// replacing. The real name therefore only ever holds a whole part, and an existing part is never
// overwritten.
ReceivedParts::Kept ReceivedParts::keepIn(const std::string& id, const UnicodeMessage& part,
                                          const ConcatInfo& concat, const std::string& pdu) {
    const std::string name = id + "." + std::to_string(concat.number);
    const std::string path = partsPath(name);
    const std::string hidden = partsPath(kNewFilePrefix + name);
    const std::string from = std::string(" from ") + part.fields.sender;
    const std::string which = partWords(concat.number, concat.count);
    const std::string text = unicodeFileText(part) + kPduLine + pdu + "\n";
    removeEntry(kNewFilePrefix + name);  // a part a stop left half-written: its slot was kept
    if (writeMessageFile(hidden.c_str(), text, WriteMode::kNewFile, log) != WriteResult::kWritten ||
        !renameNoReplace(hidden, path)) {
        unlinkDurably(hidden);
        log.event(("Cannot keep incoming " + which + from + ": it stays on the SIM").c_str());
        return Kept::kFailed;
    }
    // The arrival time goes on the steady clock, so ageMs never has to read this file's time.
    writtenMs[name] = clock.steadyMs();
    log.event(("Incoming " + which + from + " kept until its message is complete (" + path + ")")
                  .c_str());
    return Kept::kKept;
}

// Tags the text "[part N of M]" when over a limit or when no instance was free, and "[late part N
// of M of message NAME]" when the part is late. Only a late part, given an id, gets a record
// "ID.lateN" holding the inbox name and the PDU.
ReceivedParts::Kept ReceivedParts::fileAlone(const UnicodeMessage& part, const ConcatInfo& concat,
                                             const std::string& pdu, const std::string& id,
                                             const std::string& filedAs, const FiledHook& filed,
                                             const std::string& limit) {
    const std::string which = partWords(concat.number, concat.count);
    const std::string from = std::string(" from ") + part.fields.sender;
    UnicodeMessage alone = part;
    // Marked as holding a user-data header, as fileJoined marks joined messages.
    alone.fields.userDataHeader = 1;
    if (!limit.empty()) {
        alone.text = "[" + which + "]" + part.text;
        log.event(("Incoming " + which + from + ": the parts store is at its limit (" + limit +
                   "); it is filed as a message of its own")
                      .c_str());
    } else if (filedAs.empty()) {
        alone.text = "[" + which + "]" + part.text;
        log.event(("Incoming " + which + from +
                   ": too many messages with its reference are kept already; it is filed as a "
                   "message of its own")
                      .c_str());
    } else {
        alone.text = "[late " + which + " of message " + filedAs + "]" + part.text;
        log.event(("Incoming " + which + from + " came after its message was filed without it (" +
                   filedAs + "): it is filed as a message of its own")
                      .c_str());
    }
    const std::string form = unicodeFileText(alone) + spool.receivedModemLine();
    const std::string recordName =
        id.empty() ? "" : id + "." + kLateRecord + std::to_string(concat.number);
    const std::string name = fileExclusively(id, form, recordName, pdu + "\n");
    if (name.empty()) {
        log.event(("Cannot keep incoming " + which + from + ": it stays on the SIM").c_str());
        return Kept::kFailed;
    }
    if (!recordName.empty()) writtenMs[recordName] = clock.steadyMs();
    const std::string path = spool.filePath(kInboxFolder, name);
    logIncomingFile(log, "Incoming message (", path.c_str(), form);
    // The hook gets the inbox path and the original sender.
    if (filed) filed(path, part.fields.sender);
    return Kept::kFiledAlone;
}

// A filing record holds the inbox name fileExclusively had drawn. Whether the inbox file under it
// is kept depends on whether a joined or late record names it.
void ReceivedParts::finishStopped(const Message& message) {
    if (message.filingName.empty()) return;
    const std::string filing = partsPath(message.filingName);
    std::string text;
    if (readMessageFileText(filing.c_str(), text, kMaxRecordBytes, log) == ReadResult::kRead) {
        Record drawn = parseRecord(text);
        if (!drawn.name.empty()) {
            bool recorded = false;
            std::vector<std::string> records;
            if (!message.joinedName.empty()) records.push_back(message.joinedName);
            for (const auto& late : message.lateNames) records.push_back(late.second);
            // Every record of the message is checked, because either a joined record or a late
            // record could have been written for that name.
            for (const std::string& name : records) {
                if (readMessageFileText(partsPath(name).c_str(), text, kMaxRecordBytes, log) ==
                        ReadResult::kRead &&
                    parseRecord(text).name == drawn.name) {
                    recorded = true;
                }
            }
            // The lock stands until the record is written: without the
            // record the file under it is unfinished and goes; with it, the
            // file is whole and only the lock is left to remove.
            const std::string inboxPath = spool.filePath(kInboxFolder, drawn.name);
            const std::string lockPath = inboxPath + kLockSuffix;
            // With no lock left, the filing had already got past removing the lock; only the
            // filing record goes.
            if (spoolEntryExists(lockPath.c_str())) {
                if (!recorded) unlinkDurably(inboxPath);
                unlinkDurably(lockPath);
            }
        }
    }
    // The filing record is removed even when it could not be read or named no file.
    removeEntry(message.filingName);
}

void ReceivedParts::fileReady(const FiledHook& filed) {
    const long long now = clock.steadyMs();
    const long long timeoutMs = static_cast<long long>(partTimeoutS) * 1000;
    // Records are never kept for less time than the part timeout.
    const long long recordKeptMs = std::max<long long>(partTimeoutS, kRecordKeptS) * 1000;
    const std::vector<std::string> names = spool.messageNames(kPartsFolder);
    const std::set<std::string> present(names.begin(), names.end());
    // Ages of names gone from the folder are forgotten, so the map only tracks present entries.
    for (auto known = writtenMs.begin(); known != writtenMs.end();) {
        if (present.count(known->first) == 0) {
            known = writtenMs.erase(known);
        } else {
            ++known;
        }
    }
    for (const std::string& name : names) {
        // Hidden files are removed only once they reach the part timeout, so a file keepIn is
        // writing at the moment is not taken.
        if (name.compare(0, std::strlen(kNewFilePrefix), kNewFilePrefix) == 0 &&
            ageMs(name, now) >= timeoutMs) {
            // A part a stop left half-written; its slot was kept, so it is
            // read again.
            removeEntry(name);
        }
    }
    for (auto& byKey : scan()) {
        for (auto& byInstance : byKey.second) {
            Message& message = byInstance.second;
            if (!message.filingName.empty()) {
                finishStopped(message);
                message.filingName.clear();
            }
            if (!message.joinedName.empty()) {
                // Filed: parts a stop left behind go; the records go once
                // their time is up.
                for (const auto& part : message.partNames) removeEntry(part.second);
                if (ageMs(message.joinedName, now) >= recordKeptMs) {
                    for (const auto& late : message.lateNames) {
                        removeEntry(late.second);
                    }
                    removeEntry(message.joinedName);
                }
                continue;
            }
            for (const auto& late : message.lateNames) {
                if (ageMs(late.second, now) >= recordKeptMs) removeEntry(late.second);
            }
            if (message.partNames.empty()) continue;
            // parseEntryName allows only numbers 1..count, so having count parts means every part
            // is present.
            bool complete = static_cast<int>(message.partNames.size()) == message.count;
            long long oldest = 0;
            for (const auto& part : message.partNames) {
                oldest = std::max(oldest, ageMs(part.second, now));
            }
            // A message that fails to file keeps its parts and is tried again on the next sweep.
            if (complete || oldest >= timeoutMs) fileJoined(message, filed);
        }
    }
}

// Walks part numbers 1..count+1; the extra step closes a run of missing parts at the end. With
// count 5 and only parts 1 and 5 readable, the joined text is the text of part 1, then "[parts 2
// to 4 of 5 missing]", then the text of part 5. The log lists "2 to 4".
bool ReceivedParts::fileJoined(const Message& message, const FiledHook& filed) {
    UnicodeMessage joined;
    std::string missing;
    std::string recordLines;
    bool first = true;
    int runStart = 0;  // the first of the run of missing parts before `number`, or 0
    for (int number = 1; number <= message.count + 1; ++number) {
        auto found = message.partNames.find(number);
        std::string text;
        const bool readable =
            number <= message.count && found != message.partNames.end() &&
            readMessageFileText(partsPath(found->second).c_str(), text, kMaxUnicodeMessageFileBytes,
                                log) == ReadResult::kRead;
        if (!readable && number <= message.count) {
            if (runStart == 0) runStart = number;
            continue;
        }
        if (runStart != 0) {
            missing += (missing.empty() ? "" : ", ") + missingRunWords(runStart, number - 1);
            joined.text += missingRunMark(runStart, number - 1, message.count);
            runStart = 0;
        }
        if (number > message.count) break;
        PartFile file = splitPartFile(text);
        UnicodeMessage part = readUnicodeMessage(file.form);
        if (first) {
            // The sender, time and other fields come from the first readable part.
            joined.fields = part.fields;
            joined.fields.userDataHeader = 1;
            first = false;
        }
        joined.text += part.text;
        // Each record line is "N HEX", or "N -" when the part had no PDU line.
        recordLines += std::to_string(number) + " " + (file.pdu.empty() ? "-" : file.pdu) + "\n";
    }
    if (first) return false;  // no part could be read
    // The "sent" line uses the first readable part's time stamp; keep compares it with the stamps
    // of late parts.
    recordLines = kSentLine + std::string(joined.fields.timeStamp) + "\n" + recordLines;

    if (!missing.empty()) {
        log.event((std::string("Incomplete message from ") + joined.fields.sender +
                   ": missing parts " + missing)
                      .c_str());
    }
    const std::string form = unicodeFileText(joined) + spool.receivedModemLine();
    const std::string recordName = message.id + "." + kJoinedRecord;
    const std::string name = fileExclusively(message.id, form, recordName, recordLines);
    if (name.empty()) return false;
    writtenMs[recordName] = clock.steadyMs();
    const std::string inboxPath = spool.filePath(kInboxFolder, name);
    logIncomingFile(log, "Incoming message (", inboxPath.c_str(), form);
    if (filed) filed(inboxPath, joined.fields.sender);
    // Parts are removed only after the record is written; if a stop comes between, fileReady
    // removes them later.
    for (const auto& part : message.partNames) removeEntry(part.second);
    return true;
}

// Each attempt draws a free inbox name, writes the filing record with it, creates NAME plus the
// lock suffix exclusively, writes the inbox file, syncs the folder, writes the record, then
// removes the lock and the filing record. Returns the name filed as, or "" on failure.
std::string ReceivedParts::fileExclusively(const std::string& id, const std::string& form,
                                           const std::string& recordName,
                                           const std::string& recordLines) {
    const std::string inbox = spool.folderPath(kInboxFolder);
    int folderFd =
        open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (folderFd < 0) {
        log.event("Cannot create lock file");
        return "";
    }
    const std::string filing = id.empty() ? "" : partsPath(id + "." + kFilingRecord);
    std::string filedAs;
    for (int attempt = 0; attempt < kMaxNameDraws && filedAs.empty(); ++attempt) {
        char name[kSpoolNameSize];
        if (drawFreeName(folderFd, spool.nameSource(), name) != NameDraw::kDrawn) {
            log.event("Cannot create sms file");
            break;
        }
        if (!filing.empty() &&
            writeMessageFile(filing.c_str(), std::string(name) + "\n", WriteMode::kNewFile, log) !=
                WriteResult::kWritten) {
            log.event("Cannot create sms file");
            break;
        }
        const std::string lockName = std::string(name) + kLockSuffix;
        int lock = openat(folderFd, lockName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          kLockFileMode);
        if (lock < 0) {
            const int error = errno;
            if (!filing.empty()) unlinkDurably(filing);
            // The name was taken since the draw: the filing record is gone already, so another
            // name is drawn.
            if (error == EEXIST) continue;  // taken since the draw: another name
            log.event("Cannot create lock file");
            break;
        }
        giveOwnFileMode(lock, kLockFileMode);
        close(lock);
        const WriteResult written =
            writeFileAt(folderFd, name, form.data(), form.size(), WriteMode::kNewFile);
        const int error = errno;
        if (written == WriteResult::kWritten) {
            fsync(folderFd);
            // If the record cannot be written, the inbox file is deleted, so a message is never
            // filed without its record.
            if (recordName.empty() ||
                writeMessageFile(partsPath(recordName).c_str(),
                                 std::string(name) + "\n" + recordLines, WriteMode::kNewFile,
                                 log) == WriteResult::kWritten) {
                filedAs = name;
            } else {
                unlinkat(folderFd, name, 0);
            }
        }
        // A lock that cannot be removed is reported only when the filing succeeded.
        if (unlinkat(folderFd, lockName.c_str(), 0) != 0 && !filedAs.empty()) {
            std::perror("Cannot delete lock file");
        }
        fsync(folderFd);
        if (!filing.empty()) unlinkDurably(filing);
        if (!filedAs.empty()) break;
        // An inbox file of that name appeared since the draw: another name is tried.
        if (written == WriteResult::kOpenFailed && error == EEXIST) continue;
        log.event("Cannot create sms file");
        break;
    }
    close(folderFd);
    return filedAs;
}
