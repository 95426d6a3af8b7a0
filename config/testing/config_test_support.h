// Helpers shared by the configuration library's tests: collecting the
// messages ReportMessage gives, setting environment variables for one test,
// a temporary directory, and a plain-text picture of a configuration tree.
#ifndef TALVO_CONFIG_TESTING_CONFIG_TEST_SUPPORT_H_
#define TALVO_CONFIG_TESTING_CONFIG_TEST_SUPPORT_H_

#include <stdlib.h>

#include <memory>
#include <string>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/report_message.h"

namespace config_test {

// Collects every message line while it lives, instead of standard error.
class MessageCapture {
  public:
    MessageCapture() : m_pPrevious(SetReportSink(&Collect)) { Buffer().clear(); }
    ~MessageCapture() { SetReportSink(m_pPrevious); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Everything reported so far, one newline-terminated line per message;
    // the buffer is emptied.
    std::string Take() {
        std::string text = Buffer();
        Buffer().clear();
        return text;
    }

  private:
    static std::string& Buffer() {
        static std::string text;
        return text;
    }
    static void Collect(const char* szLine) { Buffer() += szLine; }

    ReportSink m_pPrevious;
};

// Sets (or, with null, unsets) one environment variable; restores it after.
class ScopedEnv {
  public:
    ScopedEnv(const char* szName, const char* szValue) : m_name(szName) {
        const char* szOld = getenv(szName);
        m_bHadValue = szOld != nullptr;
        if (m_bHadValue) m_old = szOld;
        if (szValue != nullptr) {
            setenv(szName, szValue, 1);
        } else {
            unsetenv(szName);
        }
    }
    ~ScopedEnv() {
        if (m_bHadValue) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::string m_old;
    bool m_bHadValue;
};

// A fresh directory for one test, removed with everything in it at the end:
// the tests' common temporary directory (util/testing/temp_dir.h) under the
// names these tests use.
class TempDir {
  public:
    TempDir();
    ~TempDir();

    const std::string& Path() const;
    std::string File(const std::string& name) const;

  private:
    struct Directory;
    std::unique_ptr<Directory> m_pDirectory;  // owned alone: a TempDir is not copied
};

// Creates or replaces a file with `text`.
void WriteFile(const std::string& path, const std::string& text);
// The whole content of a file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Control characters as escapes, so that expectations stay readable.
inline std::string Visible(const char* szText) {
    if (szText == nullptr) return "<none>";
    std::string out;
    for (const char* p = szText; *p != '\0'; ++p) {
        switch (*p) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += *p;
        }
    }
    return out;
}

// One line per group ("[full/name]", the root only when it has a comment)
// and per entry ("name=value", "!name" when immutable), in tree order, with
// a node's comment after it in braces.
inline void DumpGroup(const FileConfig::ConfigGroup* pGroup, std::string* pOut) {
    if (pGroup->Parent() != nullptr || pGroup->Comment() != nullptr) {
        char* szFullName = pGroup->FullName();
        *pOut += "[" + std::string(szFullName != nullptr ? szFullName : "") + "]";
        delete[] szFullName;
        if (pGroup->Comment() != nullptr) *pOut += " {" + Visible(pGroup->Comment()) + "}";
        *pOut += "\n";
    }
    for (const FileConfig::ConfigEntry* p = pGroup->Entries(); p != nullptr; p = p->Next()) {
        *pOut += std::string(p->IsImmutable() ? "!" : "") + p->Name() + "=" + Visible(p->Value());
        if (p->Comment() != nullptr) *pOut += " {" + Visible(p->Comment()) + "}";
        *pOut += "\n";
    }
    for (const FileConfig::ConfigGroup* p = pGroup->Subgroup(); p != nullptr; p = p->Next()) {
        DumpGroup(p, pOut);
    }
}

inline std::string DumpTree(const FileConfig& config) {
    std::string out;
    DumpGroup(config.RootGroup(), &out);
    return out;
}

}  // namespace config_test

#endif  // TALVO_CONFIG_TESTING_CONFIG_TEST_SUPPORT_H_
