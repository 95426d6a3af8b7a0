// TempDir: a fresh directory for one test (under $TMPDIR, else /tmp), removed
// with all its content when the object goes away; plus small file helpers for
// tests. A directory that cannot be made ends the test program at once: a
// test must never go on in, and later remove, a directory it did not make.
#ifndef TALVO_UTIL_TESTING_TEMP_DIR_H_
#define TALVO_UTIL_TESTING_TEMP_DIR_H_

#include <string>
#include <vector>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    // path() + "/" + relative
    std::string at(const std::string& relative) const;

  private:
    std::string root;
};

// The whole content of a file, or "" when it cannot be read.
std::string readFileText(const std::string& path);
// Creates or replaces a file with `text`.
void writeFileText(const std::string& path, const std::string& text);
// Names in a directory, without "." and "..", sorted.
std::vector<std::string> listDirectory(const std::string& path);
bool pathExists(const std::string& path);

#endif  // TALVO_UTIL_TESTING_TEMP_DIR_H_
