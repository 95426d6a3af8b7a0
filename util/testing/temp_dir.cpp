/*
 * Creates a unique test directory with mkdtemp and removes its whole tree depth-first on
 * destruction; it also provides small helpers that read, write, list and test paths with streams
 * and POSIX calls.
 */
#include "util/testing/temp_dir.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Callback for nftw: remove deletes files and empty directories alike, and FTW_DEPTH hands over
// children before their parent.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/talvo-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the path of the created directory.
    if (mkdtemp(&pattern[0]) == nullptr) {
        std::perror(("TempDir: cannot create " + pattern).c_str());
        std::abort();
    }
    root = pattern;
}

TempDir::~TempDir() {
    // FTW_PHYS keeps nftw from following links out of the tree, and 16 bounds the descriptors it
    // holds open.
    if (!root.empty()) nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::at(const std::string& relative) const { return root + "/" + relative; }

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr) return names;
    while (struct dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    // readdir gives no set order, so sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

bool pathExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}
