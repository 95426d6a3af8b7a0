// FileConfig: where the system-wide and the user's files of a base name live.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/file_config.h"
#include "config/report_message.h"

namespace {

// Library-wide buffers the paths are composed in, shared by all objects.
char g_szGlobalDir[FileConfig::kPathSize] = "/etc/";
char g_szGlobalPath[FileConfig::kPathSize];
char g_szLocalPath[FileConfig::kPathSize];

// snprintf into one of the path buffers; false when the text does not fit.
bool Compose(char* szBuffer, const char* szFormat, const char* szA, const char* szB,
             const char* szC) {
    int nLength = std::snprintf(szBuffer, FileConfig::kPathSize, szFormat, szA, szB, szC);
    return nLength >= 0 && nLength < FileConfig::kPathSize;
}

}  // namespace

Bool FileConfig::SetGlobalConfigDir(const char* szDir) {
    if (szDir == nullptr) szDir = "/etc/";
    if (std::strlen(szDir) >= sizeof g_szGlobalDir) return false;
    std::memcpy(g_szGlobalDir, szDir, std::strlen(szDir) + 1);
    return true;
}

const char* FileConfig::GlobalConfigDir() { return g_szGlobalDir; }

const char* FileConfig::GlobalConfigFile() const {
    if (m_szBaseName == nullptr) return nullptr;
    const char* szSuffix = std::strchr(m_szBaseName, '.') != nullptr ? "" : ".conf";
    if (!Compose(g_szGlobalPath, "%s%s%s", g_szGlobalDir, m_szBaseName, szSuffix)) {
        ReportMessage("path of the config file '%s' is too long, file ignored.", m_szBaseName);
        return nullptr;
    }
    return g_szGlobalPath;
}

const char* FileConfig::LocalConfigFile() const {
    if (m_szBaseName == nullptr) return nullptr;
    const char* szHome = std::getenv("HOME");
    if (szHome == nullptr) {
        ReportMessage("can't find user's HOME, looking for config file in current directory.");
        szHome = ".";
    }
    if (!Compose(g_szLocalPath, "%s/.%s%s", szHome, m_szBaseName, "")) {
        ReportMessage("path of the config file '%s' is too long, file ignored.", m_szBaseName);
        return nullptr;
    }
    if (m_bUseSubDir) {
        // An existing directory is fine; any other failure shows when the
        // file is opened.
        mkdir(g_szLocalPath, 0755);
        size_t nDir = std::strlen(g_szLocalPath);
        const char szConfig[] = "/config";
        if (nDir + sizeof szConfig > sizeof g_szLocalPath) {
            ReportMessage("path of the config file '%s' is too long, file ignored.", m_szBaseName);
            return nullptr;
        }
        std::memcpy(g_szLocalPath + nDir, szConfig, sizeof szConfig);
    }
    return g_szLocalPath;
}
