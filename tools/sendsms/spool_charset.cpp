/*
 * Finds the message settings the client uses when only a spool was given, reads the locale's
 * character set, and names the Latin-1 characters the gateway would change. spoolMessageSettings
 * tries the settings files recorded by the spool's lock files and then the default file, taking
 * the first readable one whose resolved spool equals the resolved -s directory; otherwise the
 * locale decides the charset. changedLatin1Characters looks up each distinct byte through
 * GsmCharset to find the character the phone shows.
 */
#include "tools/sendsms/spool_charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include "settings/settings_file.h"
#include "sms/gsm_alphabet.h"
#include "sms/gsm_charset.h"
#include "sms/utf8.h"
#include "spool/instance_lock.h"

namespace sendsms {

namespace {

// realpath fails for a path that does not exist, and that path is then compared as written.
std::string resolvedPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : path;
    std::free(real);
    return result;
}

// Dashes and underscores are dropped and ASCII letters upper-cased, so "utf-8", "UTF_8" and "utf8"
// all become "UTF8".
bool isUtf8Codeset(const std::string& codeset) {
    std::string plain;
    for (char c : codeset) {
        if (c != '-' && c != '_') plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return plain == "UTF8";
}

// The character the receiving phone shows for Latin-1 byte `byte` as the
// gateway sends it.
char32_t sentCharacter(const GsmCharset& charset, unsigned char byte) {
    // A byte with an escape-table code is sent through the extension table; any other byte takes
    // its default-alphabet code, keeping only the low seven bits.
    const int extension = charset.latinToExtAt(byte);
    if (extension != GsmCharset::kNotEscaped) return gsmExtensionCharacter(extension);
    return gsmDefaultCharacter(charset.latinToGsmAt(byte) & 0x7F);
}

}  // namespace

SpoolMessageSettings spoolMessageSettings(const std::string& spoolDir,
                                          const std::string& defaultSettingsFile,
                                          const std::string& localeCodeset) {
    // Files recorded by the spool's lock files come first and the default file last, so the file a
    // running daemon records wins.
    std::vector<std::string> candidates = recordedSettingsFiles(spoolDir);
    candidates.push_back(defaultSettingsFile);
    const std::string spool = resolvedPath(spoolDir);
    for (const std::string& path : candidates) {
        const SettingsFile file = readSettingsFile(path, kAnySpoolLength);
        // Any refusal disqualifies a file here, in any group, not only [messages].
        if (!file.opened || file.firstRefusal() != nullptr) continue;
        if (resolvedPath(file.settings.spool) != spool) continue;
        return {file.settings.messages, path};
    }
    // settingsFile stays empty, which marks that the locale chose the charset.
    SpoolMessageSettings chosen;
    chosen.messages.charset =
        isUtf8Codeset(localeCodeset) ? MessageCharset::kUtf8 : MessageCharset::kLatin1;
    return chosen;
}

std::string environmentCodeset() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // The name is copied because the next setlocale call may overwrite the string it returns.
    const std::string saved = current != nullptr ? current : "C";
    std::string codeset;
    // "" takes the locale from the environment; if that fails, the codeset stays "".
    if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
    // Restores the program's own LC_CTYPE locale.
    std::setlocale(LC_CTYPE, saved.c_str());
    return codeset;
}

std::string changedLatin1Characters(const std::string& latin1Text) {
    const GsmCharset charset;
    std::string named;
    // Marks bytes already checked, so each character is named once, in the order of its first
    // appearance.
    bool seen[256] = {};
    for (char c : latin1Text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (seen[byte]) continue;
        seen[byte] = true;
        const char32_t sent = sentCharacter(charset, byte);
        // A Latin-1 byte value is also its Unicode code point, so the two compare directly.
        if (sent == byte) continue;
        if (!named.empty()) named += ", ";
        appendUtf8(byte, named);
        named += " (sent as ";
        appendUtf8(sent, named);
        named += ")";
    }
    return named;
}

}  // namespace sendsms
