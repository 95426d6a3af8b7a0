/*
 * Implements ControlList with one descriptor per call, wrapped in OpenFile and locked with flock.
 * Closing the descriptor in OpenFile's destructor releases the lock. update reads every non-empty
 * line, passes the lines to the callback and rewrites the file in place through the same
 * descriptor. An append from another process therefore waits for the lock instead of landing
 * between the read and the rewrite.
 */
#include "tools/modemsim/control_list.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "util/read_all.h"
#include "util/write_all.h"

namespace modemsim {

namespace {

// An open file, closed (and so unlocked) when the object goes.
class OpenFile {
  public:
    OpenFile(const std::string& path, int flags) {
        fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    }
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int get() const { return fd; }

    // Waits for the exclusive lock; false when the file is not open or cannot be locked.
    bool lock() const {
        if (fd < 0) return false;
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

  private:
    int fd = -1;
};

bool isEmptyFile(int fd) {
    struct stat info;
    // An fstat failure counts as not empty, so update then goes on to lock and read.
    return fstat(fd, &info) == 0 && info.st_size == 0;
}

std::vector<std::string> readLines(int fd) {
    const std::string text = readAll(fd);
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        // Blank lines are dropped and a last line without '\n' is kept, so "a\n\nb" gives
        // {"a","b"}.
        if (end > begin) lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

void rewrite(int fd, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // The read left the offset at the end, so the file is truncated and rewound before writing; if
    // either step fails, nothing is written.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return;
    writeAll(fd, text.data(), text.size());
}

std::string trimmedUpper(const std::string& text) {
    // Only spaces are trimmed, not tabs or line ends.
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    std::string result = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

ControlList::ControlList(std::string path) : path(std::move(path)) {}

bool ControlList::append(const std::string& entry) const {
    OpenFile file(path, O_WRONLY | O_CREAT | O_APPEND);
    std::string line = entry + "\n";
    return file.lock() && writeAll(file.get(), line.data(), line.size());
}

bool ControlList::clear() const {
    OpenFile file(path, O_WRONLY);
    // Opened without O_CREAT, so clear never creates the file, and an absent file counts as
    // already cleared.
    if (file.get() < 0) return errno == ENOENT;
    return file.lock() && ftruncate(file.get(), 0) == 0;
}

void ControlList::update(const Change& change) const {
    OpenFile file(path, O_RDWR);
    // The emptiness check comes before locking, so an empty or absent file costs no lock.
    if (file.get() < 0 || isEmptyFile(file.get()) || !file.lock()) return;
    std::vector<std::string> entries = readLines(file.get());
    if (change(&entries)) rewrite(file.get(), entries);
}

bool sameCommandLine(const std::string& a, const std::string& b) {
    return trimmedUpper(a) == trimmedUpper(b);
}

bool splitTabs(const std::string& line, size_t fields, std::vector<std::string>* parts) {
    parts->clear();
    size_t begin = 0;
    // With fields=3, "a\tb\tc\td" gives {"a","b","c\td"}; empty fields between tabs are kept as
    // empty strings.
    while (parts->size() + 1 < fields) {
        size_t tab = line.find('\t', begin);
        if (tab == std::string::npos) return false;
        parts->push_back(line.substr(begin, tab - begin));
        begin = tab + 1;
    }
    parts->push_back(line.substr(begin));
    return true;
}

}  // namespace modemsim
