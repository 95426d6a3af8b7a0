/*
 * Keeps the newest filed PDUs both in two bounded deques and in the record's file. The constructor
 * loads complete, well-formed lines into the deques. addSlot and addDirect push an entry onto a
 * deque, then append one synced line. append hands over to writeAnew once the file holds 4 * kKept
 * lines; writeAnew writes the deques under PATH.new and renames that over the file. linesInFile is
 * the count these steps share: load counts every complete line (malformed ones too), append adds
 * one per line written, and writeAnew resets it to the number of entries written.
 */
#include "spool/filed_pdu_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "spool/spool_moves.h"
#include "util/write_all.h"

namespace {

// sscanf reads up to 1025 characters into a 1026-byte buffer, so a PDU of 1025 digits is read
// whole and then rejected by isPduText.
constexpr size_t kLongestPdu = 1024;  // hex digits; a PDU is at most 176 bytes
constexpr mode_t kRecordMode = 0600;

bool isPduText(const std::string& text) {
    if (text.empty() || text.size() > kLongestPdu) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
    }
    return true;
}

// A store's name as the modem gives it ("SM", "ME", "MT", "SR"); "-" stands
// for the current store in the file.
bool isStoreName(const std::string& text) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// Opened only when a regular file with one name stands there.
int openRecord(const std::string& path, int flags) {
    // O_NONBLOCK keeps a FIFO at the path from blocking the open. The fstat check then turns away
    // anything but a regular file with a link count of one, including a second name of another
    // file, with errno set to EINVAL.
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kRecordMode);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

template <typename Entry>
void keepNewest(std::deque<Entry>& entries, Entry entry) {
    // Dropping the oldest entry first keeps the deque at kKept entries or fewer.
    if (entries.size() >= FiledPduRecord::kKept) entries.pop_front();
    entries.push_back(std::move(entry));
}

std::string slotLine(const FiledPduRecord::Slot& slot) {
    return "slot " + (slot.store.empty() ? std::string("-") : slot.store) + " " +
           std::to_string(slot.index) + " " + slot.pdu + "\n";
}

std::string directLine(const FiledPduRecord::Direct& direct) {
    return "direct " + std::to_string(direct.filedAt) + " " + direct.pdu + "\n";
}

}  // namespace

std::string filedPduRecordName(const std::string& instance) {
    return "instance." + instance + ".filed";
}

FiledPduRecord::FiledPduRecord(std::string path) : filePath(std::move(path)) { load(); }

void FiledPduRecord::load() {
    int fd = openRecord(filePath, O_RDONLY);
    if (fd < 0) return;
    std::string text;
    char buffer[8192];
    // Reads in 8192-byte chunks, so the text may run up to one chunk past kMostBytes before the
    // resize below. That cut can leave a partial last line, which is then dropped like any line
    // without a line feed.
    while (text.size() < kMostBytes) {
        ssize_t length = read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;
        text.append(buffer, static_cast<size_t>(length));
    }
    close(fd);
    if (text.size() > kMostBytes) text.resize(kMostBytes);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a last line cut short is not taken
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++linesInFile;
        char kind[8];
        char first[32];
        char second[32];
        char pdu[kLongestPdu + 2];
        char rest;
        // The trailing %c makes a line with anything after the expected fields convert one item
        // more, so the count check rejects it.
        if (std::sscanf(line.c_str(), "%7s %31s %31s %1025s %c", kind, first, second, pdu, &rest) ==
                4 &&
            std::string(kind) == "slot" && isStoreName(first) && isPduText(pdu)) {
            char* digitsEnd = nullptr;
            long index = std::strtol(second, &digitsEnd, 10);
            // digitsEnd stops at the first non-digit, so an index such as "one" is skipped.
            if (*digitsEnd != '\0' || index < 0 || index > 100000) continue;
            keepNewest(slotEntries,
                       Slot{std::string(first) == "-" ? std::string() : std::string(first),
                            static_cast<int>(index), pdu});
        } else if (std::sscanf(line.c_str(), "%7s %31s %1025s %c", kind, first, pdu, &rest) == 3 &&
                   std::string(kind) == "direct" && isPduText(pdu)) {
            char* digitsEnd = nullptr;
            long long filedAt = std::strtoll(first, &digitsEnd, 10);
            if (*digitsEnd != '\0' || filedAt < 0) continue;
            keepNewest(directEntries, Direct{pdu, filedAt});
        }
    }
}

bool FiledPduRecord::addSlot(const std::string& store, int index, const std::string& pdu) {
    Slot slot{store, index, pdu};
    const std::string line = slotLine(slot);
    keepNewest(slotEntries, std::move(slot));
    // The entry is remembered before the checks, so one with a non-hex PDU or a bad store name
    // stays in memory, is not written, and makes the call return false.
    return isPduText(pdu) && isStoreName(store.empty() ? "-" : store) && append(line);
}

bool FiledPduRecord::addDirect(const std::string& pdu, long long filedAt) {
    Direct direct{pdu, filedAt};
    const std::string line = directLine(direct);
    keepNewest(directEntries, std::move(direct));
    return isPduText(pdu) && append(line);
}

bool FiledPduRecord::append(const std::string& line) {
    // At 256 counted lines (4 * kKept) the whole record is written anew; the new entry is already
    // in the deques, so it is part of that file.
    if (linesInFile >= 4 * kKept) return writeAnew();
    bool created = true;
    // Trying O_EXCL first tells whether this call made the file, so the folder is synced only
    // then; on EEXIST the existing file is opened for appending.
    int fd = openRecord(filePath, O_WRONLY | O_APPEND | O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = openRecord(filePath, O_WRONLY | O_APPEND);
    }
    if (fd < 0) return false;
    bool written = writeAll(fd, line.data(), line.size()) && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    if (created) syncFolderOf(filePath);
    if (written) ++linesInFile;
    return written;
}

bool FiledPduRecord::writeAnew() {
    const std::string fresh = filePath + ".new";
    unlink(fresh.c_str());  // left by a stop in the middle of an earlier rewrite
    // Without the unlink above, O_EXCL would fail on a leftover and every later rewrite would fail
    // too.
    int fd = openRecord(fresh, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return false;
    std::string text;
    for (const Slot& slot : slotEntries) text += slotLine(slot);
    for (const Direct& direct : directEntries) text += directLine(direct);
    bool written = writeAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    if (!written || rename(fresh.c_str(), filePath.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    syncFolderOf(filePath);
    // At most 2 * kKept = 128 lines remain, so at least 128 appends pass before the next rewrite.
    linesInFile = slotEntries.size() + directEntries.size();
    return true;
}
