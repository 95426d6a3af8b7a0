/*
 * Implements the control directory with plain POSIX file calls. Whole files are replaced by
 * writing a temporary file and renaming it over the target. The mode flags and the concatenation
 * reference are read and rewritten while an exclusive flock is held on a file. A free slot is
 * claimed by hard-linking a finished temporary file under the slot's name. ModemFlags::toText
 * writes only the flags that differ from their defaults, in the form ModemFlags::set parses, so
 * readFlags can rebuild the flags line by line from a fresh default set.
 */
#include "tools/modemsim/control_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <sstream>

#include "util/read_all.h"
#include "util/write_all.h"

namespace modemsim {

namespace {

bool makeDir(const std::string& path, std::string* error) {
    // A path that already exists counts as success, so create() can run again over an existing
    // tree; otherwise *error gets the path and the errno text.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    *error = path + ": " + std::strerror(errno);
    return false;
}

// A name beside `target` that no other writer uses at the same time.
std::string tempNameFor(const std::string& target) {
    // The pid keeps processes apart and the atomic counter keeps calls within one process apart,
    // so two concurrent writers never share a temporary file.
    static std::atomic<int> counter{0};
    return target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

// strtol must consume the whole text and the result must lie in 0..1000000, so "50" gives 50 while
// "50ms", "-1" or an overflowing value give false; *value is written only on success.
bool parseInt(const std::string& text, int* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Cleared first so that an ERANGE left by an earlier call is not taken for an overflow here.
    errno = 0;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < 0 || parsed > 1000000) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// +CMS ERROR codes are 0-511 (3GPP TS 27.005 3.2.5).
const int kMaxCmsError = 511;
// Must equal the default of ModemFlags::sendError, because toText leaves the code out exactly when
// it equals this value.
const int kDefaultSendError = 500;  // unknown error

// The names of the EmptySlotAnswer values, in their order.
const char* const kEmptySlotAnswerNames[] = {"ok", "error", "cms", "cme"};

// The matching name's index becomes the enum value, so the table order must follow the enum's
// declaration order; an unknown name leaves *answer untouched.
bool parseEmptySlotAnswer(const std::string& name, EmptySlotAnswer* answer) {
    for (size_t i = 0; i < std::size(kEmptySlotAnswerNames); ++i) {
        if (name == kEmptySlotAnswerNames[i]) {
            *answer = static_cast<EmptySlotAnswer>(i);
            return true;
        }
    }
    return false;
}

// A small file opened (created if missing) and locked exclusively for as
// long as the object lives.
class LockedFile {
  public:
    explicit LockedFile(const std::string& path) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // On an open failure or a lock error other than EINTR, fd ends as -1, so locked() is false
        // and callers must not read or replace.
        if (fd < 0) return;
        while (flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            close(fd);
            fd = -1;
            return;
        }
    }
    ~LockedFile() {
        if (fd >= 0) close(fd);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool locked() const { return fd >= 0; }

    std::string read() const { return readAll(fd); }

    void replace(const std::string& text) const {
        // Truncates, then writes at explicit offsets from 0, so the file position left by read()
        // does not matter; if truncation fails nothing is written.
        if (ftruncate(fd, 0) == 0) pwriteAll(text);
    }

  private:
    void pwriteAll(const std::string& text) const {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n =
                pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            // A write error or a zero-byte write ends the loop silently, which can leave the file
            // shorter than `text`.
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    int fd = -1;
};
// The names of the IndicationAnswer values, in their order.
const char* const kIndicationAnswerNames[] = {"ok", "error", "cms"};

// Same scheme as parseEmptySlotAnswer: the name's table index is the enum value, and an unknown
// name gives false.
bool parseIndicationAnswer(const std::string& name, IndicationAnswer* answer) {
    for (size_t i = 0; i < std::size(kIndicationAnswerNames); ++i) {
        if (name == kIndicationAnswerNames[i]) {
            *answer = static_cast<IndicationAnswer>(i);
            return true;
        }
    }
    return false;
}

}  // namespace

bool readFile(const std::string& path, std::string* content) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only after open() succeeds, so a false return leaves *content as it was. A read
    // error ends the loop but still returns true with the bytes read so far.
    content->clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// The boolean flags can only be switched on here; readFlags gets "off" by starting from default
// flags. A numeric flag that fails to parse returns false and keeps its previous value.
bool ModemFlags::set(const std::string& flag) {
    if (flag == "silent") {
        silent = true;
    } else if (flag == "fail-send") {
        failSend = true;
    } else if (flag == "no-echo") {
        noEcho = true;
    } else if (flag == "ignore-first-at") {
        ignoreFirstAt = true;
    } else if (flag == "cmgf-error") {
        cmgfError = true;
    } else if (flag == "slots-from-zero") {
        slotsFromZero = true;
    } else if (flag == "no-prompt") {
        noPrompt = true;
    } else if (flag.compare(0, 8, "latency=") == 0) {
        return parseInt(flag.substr(8), &latencyMs);
    } else if (flag.compare(0, 12, "refuse-send=") == 0) {
        return parseInt(flag.substr(12), &refuseSend);
    } else if (flag.compare(0, 11, "send-error=") == 0) {
        int code = 0;
        // Codes above 511 are rejected, and sendError is left unchanged.
        if (!parseInt(flag.substr(11), &code) || code > kMaxCmsError) return false;
        sendError = code;
    } else if (flag.compare(0, 6, "empty=") == 0) {
        return parseEmptySlotAnswer(flag.substr(6), &emptySlot);
    } else if (flag.compare(0, 5, "cnmi=") == 0) {
        return parseIndicationAnswer(flag.substr(5), &cnmi);
    } else if (flag == "drop-indications") {
        dropIndications = true;
    } else {
        return false;
    }
    return true;
}

std::string ModemFlags::toText() const {
    std::string text;
    if (silent) text += "silent\n";
    if (failSend) text += "fail-send\n";
    if (noEcho) text += "no-echo\n";
    if (ignoreFirstAt) text += "ignore-first-at\n";
    if (cmgfError) text += "cmgf-error\n";
    if (slotsFromZero) text += "slots-from-zero\n";
    if (noPrompt) text += "no-prompt\n";
    if (latencyMs > 0) text += "latency=" + std::to_string(latencyMs) + "\n";
    if (refuseSend > 0) text += "refuse-send=" + std::to_string(refuseSend) + "\n";
    if (sendError != kDefaultSendError) text += "send-error=" + std::to_string(sendError) + "\n";
    // The name is taken from the table by the enum's integer value, mirroring
    // parseEmptySlotAnswer.
    if (emptySlot != EmptySlotAnswer::kOk) {
        text += std::string("empty=") + kEmptySlotAnswerNames[static_cast<int>(emptySlot)] + "\n";
    }
    if (cnmi != IndicationAnswer::kOk) {
        text += std::string("cnmi=") + kIndicationAnswerNames[static_cast<int>(cnmi)] + "\n";
    }
    if (dropIndications) text += "drop-indications\n";
    return text;
}

ControlDir::ControlDir(std::string path) : root(std::move(path)) {}

bool ControlDir::create(std::string* error) const {
    // Stops at the first directory that cannot be made, and *error describes that one.
    return makeDir(root, error) && makeDir(root + "/sim", error) && makeDir(root + "/me", error) &&
           makeDir(root + "/sr", error);
}

bool ControlDir::writeFile(const std::string& name, const std::string& content) const {
    return writeWhole(file(name), content);
}

bool ControlDir::writeDevice(const std::string& devicePath) const {
    return writeWhole(root + "/device", devicePath + "\n");
}

bool ControlDir::writeSlotCount(int slots) const {
    return writeWhole(root + "/slots", std::to_string(slots) + "\n");
}

int ControlDir::slotCount() const {
    std::string text;
    int slots = 0;
    if (!readFile(root + "/slots", &text)) return kDefaultSlots;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A missing or unparsable file gives kDefaultSlots; a stored "0" parses and is returned as 0.
    return parseInt(text, &slots) ? slots : kDefaultSlots;
}

bool ControlDir::writeFlags(const ModemFlags& flags) const {
    // Taking mode.lock keeps this replacement from landing between the read and the write of an
    // updateFlags call.
    LockedFile lock(root + "/mode.lock");
    return lock.locked() && writeWhole(root + "/mode", flags.toText());
}

ModemFlags ControlDir::updateFlags(const std::function<bool(ModemFlags*)>& change) const {
    LockedFile lock(root + "/mode.lock");
    // The flags are read even when the lock failed; then `change` is not called and the flags come
    // back as read. If `change` returns true but the write fails, the returned flags still carry
    // the change.
    ModemFlags flags = readFlags();
    if (lock.locked() && change(&flags)) writeWhole(root + "/mode", flags.toText());
    return flags;
}

int ControlDir::takeConcatReference() const {
    LockedFile file(root + "/concat-ref");
    std::string text;
    int next = 0;
    // Opening the lock creates the file, so an absent file reads as empty text and falls through
    // to the clock-based seed.
    if (file.locked()) text = file.read();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!parseInt(text, &next)) {
        // The seed is the current time XOR the pid, reduced to 0..65535.
        next = static_cast<int>(
            (static_cast<unsigned long>(time(nullptr)) ^ static_cast<unsigned long>(getpid())) %
            65536);
    }
    // A stored value above 65535 is reduced, e.g. 70000 gives 4464. The next value wraps, so a
    // stored "65535" returns 65535 and leaves "0". Without the lock, the value is returned and
    // nothing is stored.
    int reference = next % 65536;
    if (file.locked()) file.replace(std::to_string((reference + 1) % 65536) + "\n");
    return reference;
}

ModemFlags ControlDir::readFlags() const {
    ModemFlags flags;
    std::string text;
    if (!readFile(root + "/mode", &text)) return flags;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines that set() rejects are ignored.
        flags.set(line);
    }
    return flags;
}

bool ControlDir::readSlot(int n, int* stat, std::string* pdu, const std::string& store) const {
    std::string text;
    if (!readFile(slotPath(n, store), &text)) return false;
    size_t blank = text.find(' ');
    // The text before the first blank must parse as the stat; a missing blank or a bad number
    // gives false with *pdu untouched.
    if (blank == std::string::npos || !parseInt(text.substr(0, blank), stat)) return false;
    *pdu = text.substr(blank + 1);
    while (!pdu->empty() && (pdu->back() == '\n' || pdu->back() == '\r')) pdu->pop_back();
    return true;
}

bool ControlDir::storeSlot(int n, int stat, const std::string& pdu,
                           const std::string& store) const {
    return writeWhole(slotPath(n, store), std::to_string(stat) + " " + pdu + "\n");
}

int ControlDir::storeInFreeSlot(int stat, const std::string& pdu, int first, int slots,
                                const std::string& store) const {
    // The complete line is written under a temporary name first, so a slot name never points at a
    // half-written file.
    std::string temp = tempNameFor(root + "/" + store + "/new");
    if (!writeWhole(temp, std::to_string(stat) + " " + pdu + "\n")) return -1;
    // link() never replaces an existing name, so two writers cannot take the same slot.
    int taken = -1;
    for (int n = first; n < first + slots && taken < 0; ++n) {
        // link() fails when the name exists, and the loop stops at the first success. With first=1
        // and slots=5, and slots 1 and 2 present, the links to 1 and 2 fail and 3 is returned.
        if (link(temp.c_str(), slotPath(n, store).c_str()) == 0) taken = n;
    }
    // The temporary name is dropped either way; a claimed slot keeps the data through its own
    // link.
    unlink(temp.c_str());
    return taken;
}

bool ControlDir::removeSlot(int n, const std::string& store) const {
    return unlink(slotPath(n, store).c_str()) == 0;
}

void ControlDir::appendLog(const std::string& line) const {
    // O_APPEND puts each line at the current end of the log; a log that cannot be opened loses the
    // line silently.
    int fd = open((root + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string entry = line + "\n";
    writeAll(fd, entry.data(), entry.size());
    close(fd);
}

std::string ControlDir::slotPath(int n, const std::string& store) const {
    return root + "/" + store + "/" + std::to_string(n);
}

bool ControlDir::writeWhole(const std::string& target, const std::string& content) const {
    std::string temp = tempNameFor(target);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = writeAll(fd, content.data(), content.size());
    close(fd);
    // On a write or rename failure the temporary file is removed and the target keeps its old
    // content.
    if (!written || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace modemsim
