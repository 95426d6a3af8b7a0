// The message settings talvo-sendsms -s SPOOLDIR queues by, and the check
// of a text against what the Latin-1 form would send.
//
// Given only the spool, the client looks for the settings the daemons of
// that spool run on: first the settings files the spool's instance lock
// files record (spool/instance_lock.h: each daemon records the file it
// runs on), then the default settings file; the first of them that can be
// read and names this spool (the same folder, links resolved) gives its
// [messages]. When none does, the built-in [messages] stand with the
// charset of the locale: utf-8 when its character set (nl_langinfo(CODESET))
// is UTF-8, latin1 otherwise, so that the file holds what the client typed.
#ifndef TALVO_TOOLS_SENDSMS_SPOOL_CHARSET_H_
#define TALVO_TOOLS_SENDSMS_SPOOL_CHARSET_H_

#include <string>

#include "settings/settings.h"

namespace sendsms {

// Where spoolMessageSettings found the settings: the settings file, or ""
// when the locale chose the charset.
struct SpoolMessageSettings {
    MessageSettings messages;
    std::string settingsFile;
};

// The [messages] settings for `spoolDir`, as above; `localeCodeset` is the
// locale's character set name ("UTF-8", "ANSI_X3.4-1968", ...).
SpoolMessageSettings spoolMessageSettings(const std::string& spoolDir,
                                          const std::string& defaultSettingsFile,
                                          const std::string& localeCodeset);

// The character set name of the locale the environment chooses (LC_ALL,
// LC_CTYPE, LANG), as nl_langinfo(CODESET) gives it. The program's own
// locale is left as it was.
std::string environmentCodeset();

// The characters of `latin1Text` (one byte a character) that the gateway's
// Latin-1 form sends as another character, each once in the order of their
// first appearance, written "£ (sent as ù)" in UTF-8 and joined by ", ";
// "" when it sends every character as it is. Said by comparing the GSM 7-bit
// code the gateway sends for each byte with what 3GPP TS 23.038 makes of it.
std::string changedLatin1Characters(const std::string& latin1Text);

}  // namespace sendsms

#endif  // TALVO_TOOLS_SENDSMS_SPOOL_CHARSET_H_
