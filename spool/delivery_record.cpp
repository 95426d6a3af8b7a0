/*
 * Keeps the delivery record of a sent file. withDeliveryRecord drops earlier delivery and parts
 * lines and appends a fresh pair, and readDeliveryState and readDeliveryParts read back the last
 * of each. replaceSentFile writes the new text to a hidden copy in the same folder and renames it
 * over the file; on failure the copy is unlinked and the original stays. removeStrayDeliveryCopies
 * unlinks leftover copies among the hidden names a caller passes.
 */
#include "spool/delivery_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "spool/spool_files.h"
#include "spool/spool_moves.h"
#include "util/acted_on_characters.h"

namespace {

bool startsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string localTimeText(std::time_t when) {
    struct tm local;
    localtime_r(&when, &local);
    char text[32];
    // The fixed format is 19 characters, within the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

std::string withDeliveryRecord(const std::string& fileText, const std::string& state,
                               std::time_t when, const std::vector<std::string>& parts) {
    std::string kept;
    size_t start = 0;
    while (start < fileText.size()) {
        size_t end = fileText.find('\n', start);
        const size_t next = end == std::string::npos ? fileText.size() : end + 1;
        // The line keeps its own \n, so kept lines stay as they were.
        const std::string line = fileText.substr(start, next - start);
        // Every line with either prefix is dropped, so repeated calls still leave one pair.
        if (!startsWith(line, kDeliveryLinePrefix) && !startsWith(line, kDeliveryPartsLinePrefix))
            kept += line;
        start = next;
    }
    // Makes the new lines start on a line of their own when the file's last line had no line feed.
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    std::string partsText;
    for (const std::string& part : parts) {
        if (!partsText.empty()) partsText += " ";
        // An empty part is written as "-", which readDeliveryParts turns back into an empty
        // string.
        partsText += part.empty() ? "-" : part;
    }
    return kept + kDeliveryLinePrefix + state + " " + localTimeText(when) + "\n" +
           kDeliveryPartsLinePrefix + partsText + "\n";
}

std::string readDeliveryState(const std::string& fileText) {
    std::string state;
    size_t start = 0;
    while (start < fileText.size()) {
        size_t end = fileText.find('\n', start);
        if (end == std::string::npos) end = fileText.size();
        const std::string line = fileText.substr(start, end - start);
        start = end + 1;
        if (!startsWith(line, kDeliveryLinePrefix)) continue;
        const size_t at = std::strlen(kDeliveryLinePrefix);
        // Takes the word after the prefix up to the first space; a later delivery line overwrites
        // an earlier one.
        state = line.substr(at, line.find(' ', at) - at);
    }
    return state;
}

std::vector<std::string> readDeliveryParts(const std::string& fileText) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < fileText.size()) {
        size_t end = fileText.find('\n', start);
        if (end == std::string::npos) end = fileText.size();
        std::string line = fileText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!startsWith(line, kDeliveryPartsLinePrefix)) continue;
        parts.clear();
        size_t at = std::strlen(kDeliveryPartsLinePrefix);
        // The <= lets the text after the last space give one more word, so "a - b" reads as a,
        // empty, b, and an empty remainder gives one empty part.
        while (at <= line.size()) {
            size_t space = line.find(' ', at);
            if (space == std::string::npos) space = line.size();
            const std::string word = line.substr(at, space - at);
            parts.push_back(word == "-" ? "" : word);
            at = space + 1;
        }
    }
    return parts;
}

bool replaceSentFile(const std::string& path, const std::string& text, const LogSink& log) {
    const FolderAndName where = splitSpoolPath(path);
    const std::string copy = where.folder + "/" + kDeliveryCopyPrefix + where.name;
    struct stat old;
    // lstat does not follow links, so only a regular file at path is replaced.
    bool done = lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
                writeMessageFile(copy.c_str(), text, WriteMode::kReplace, log) ==
                    WriteResult::kWritten;
    if (done) {
        // The time it was sent stays the file's time.
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW);
        // A rename within one folder replaces path in one step, so a reader sees either the old
        // text or the new.
        done = std::rename(copy.c_str(), path.c_str()) == 0;
    }
    if (done) {
        syncFolderOf(path);
        return true;
    }
    unlink(copy.c_str());
    log.event("Cannot write the delivery state into " + visibleInLog(path, LineFeeds::kEscaped) +
              ": the file stays as it was");
    return false;
}

void removeStrayDeliveryCopies(const std::string& folderPath,
                               const std::vector<std::string>& hiddenNames) {
    for (const std::string& name : hiddenNames) {
        if (startsWith(name, kDeliveryCopyPrefix)) unlink((folderPath + "/" + name).c_str());
    }
}
