/*
 * TempDir hides the shared ::TempDir behind a pointer, and the three file helpers forward to the
 * shared file functions.
 */
#include "config/testing/config_test_support.h"

#include "util/testing/temp_dir.h"

namespace config_test {

struct TempDir::Directory {
    ::TempDir made;
};

TempDir::TempDir() : m_pDirectory(new Directory) {}

// Defaulted here, where Directory is complete, so unique_ptr can delete it.
TempDir::~TempDir() = default;

const std::string& TempDir::Path() const { return m_pDirectory->made.path(); }

std::string TempDir::File(const std::string& name) const { return m_pDirectory->made.at(name); }

void WriteFile(const std::string& path, const std::string& text) { writeFileText(path, text); }

std::string ReadFile(const std::string& path) { return readFileText(path); }

bool FileExists(const std::string& path) { return pathExists(path); }

}  // namespace config_test
