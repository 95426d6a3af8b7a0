// Fuzz target: the parts store (spool/received_parts.h) on a parts folder
// of arbitrary entries, as another user or a crash may leave it: names that
// look like parts, records and late parts or nothing of the kind, holding
// anything. The input is a list of entries separated by zero bytes, each
// its name, a line feed and its content; its first three bytes also choose
// one part to keep, and whether the found entries have outlived the part
// time-out (their file times set that far back). The store keeps that
// part, then files what is ready.
//
// Whatever the folder held:
//  - each message filed is a file of the inbox of nine lines, and the inbox
//    holds exactly the messages reported filed (no lock or half-written
//    file left behind);
//  - a message is filed once: another pass, and a pass of a store started
//    afresh on the same folder (a restart), file nothing more.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "spool/received_parts.h"
#include "spool/spool_layout.h"

namespace {

class QuietLog : public LogSink {
  public:
    void event(const char*) const override {}
    void trace(const char*) const override {}
};

constexpr int kPartTimeoutS = 600;
const char* const kSenders[] = {"+4915200000001", "4915200000001", "Bank\nAlert", ""};

const std::string& spoolRoot() {
    // Removed at exit through a copy that outlives the string.
    static char atExit[64];
    static const std::string root = [] {
        std::string path = "/dev/shm/talvo-fuzz-parts-" + std::to_string(getpid());
        std::snprintf(atExit, sizeof atExit, "%s", path.c_str());
        std::atexit([] { std::filesystem::remove_all(atExit); });
        return path;
    }();
    return root;
}

// Fresh inbox names, never the same twice in a run.
bool drawName(char* name) {
    static unsigned long long drawn = 0;
    unsigned long long value = drawn++;
    for (int i = 9; i >= 0; --i) {
        name[i] = static_cast<char>('A' + value % 26);
        value /= 26;
    }
    name[10] = '\0';
    return true;
}

std::set<std::string> inboxNames() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(spoolRoot() + kInboxFolder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The entries of the input: its name up to the first line feed (a slash
// made an underscore), then its content.
void writeEntries(const std::string& input, bool old) {
    const std::string folder = spoolRoot() + kPartsFolder + "/";
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) end = input.size();
        const std::string entry = input.substr(start, end - start);
        start = end + 1;
        const size_t lineFeed = entry.find('\n');
        std::string name = entry.substr(0, std::min<size_t>(lineFeed, 200));
        std::replace(name.begin(), name.end(), '/', '_');
        if (name.empty() || name == "." || name == "..") continue;
        std::ofstream(folder + name, std::ios::binary)
            << (lineFeed == std::string::npos ? "" : entry.substr(lineFeed + 1));
        if (old) {
            // Written well before the part time-out.
            const timespec times[2] = {{std::time(nullptr) - 100000, 0},
                                       {std::time(nullptr) - 100000, 0}};
            utimensat(AT_FDCWD, (folder + name).c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::filesystem::remove_all(spoolRoot());
    for (const char* folder : {"", "/folders", kInboxFolder, kPartsFolder}) {
        FUZZ_CHECK(mkdir((spoolRoot() + folder).c_str(), 0700) == 0);
    }
    const bool timedOut = data[0] & 0x80;
    writeEntries(std::string(reinterpret_cast<const char*>(data) + 3, size - 3), timedOut);

    const Spool spool(spoolRoot().c_str(), drawName);
    const QuietLog log;
    long long steadyMs = 5000000;
    const PartClock clock{[&] { return steadyMs; }, [] { return std::time(nullptr); }};

    std::vector<std::string> filed;
    const ReceivedParts::FiledHook record = [&](const std::string& path, const std::string&) {
        filed.push_back(path.substr(path.rfind('/') + 1));
    };
    {
        ReceivedParts store(spool, log, kPartTimeoutS, clock);
        UnicodeMessage part;
        std::snprintf(part.fields.sender, sizeof part.fields.sender, "%s", kSenders[data[0] % 4]);
        std::snprintf(part.fields.timeStamp, sizeof part.fields.timeStamp, "26-12-16 02:%02d:00",
                      data[1] % 60);
        part.text = "kept part";
        const int count = 2 + data[2] % 3;
        const ConcatInfo concat{true, false, data[1], count, 1 + (data[2] >> 2) % count};
        const char hex[] = "0123456789ABCDEF";
        const std::string pdu = std::string("0791") + hex[data[1] >> 4] + hex[data[1] & 15];
        store.keep(part, concat, pdu, record);
        store.fileReady(record);

        std::set<std::string> reported(filed.begin(), filed.end());
        FUZZ_CHECK(reported.size() == filed.size());
        FUZZ_CHECK(inboxNames() == reported);
        for (const std::string& name : filed) {
            const std::string path = spoolRoot() + kInboxFolder + "/" + name;
            struct stat status;
            FUZZ_CHECK(lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode));
            std::ifstream in(path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            FUZZ_CHECK(std::count(text.begin(), text.end(), '\n') == 9 && text.back() == '\n');
        }

        const size_t before = filed.size();
        steadyMs += 1000;
        store.fileReady(record);
        FUZZ_CHECK(filed.size() == before);
    }
    const size_t before = filed.size();
    ReceivedParts restarted(spool, log, kPartTimeoutS, clock);
    restarted.fileReady(record);
    FUZZ_CHECK(filed.size() == before);
    return 0;
}
