// checkSettingsFile: what "talvo-smsd --check SETTINGS-FILE" does. Reads
// the settings file as the daemon would and checks what the daemon would
// use: the device (there, a character device, readable and writable by
// this user) and the spool (a writable folder, or one whose parent folder
// exists so that the daemon can make it). Opens nothing for writing,
// creates nothing, sends nothing to the modem.
//
// Every problem is one line on `err`: "FILE, line N: TEXT" (or "FILE:
// TEXT" where no line is known), each refused value, ignored value,
// unknown key and syntax error of the file (settings/settings_file.h; the
// configuration library's own syntax message comes on standard error before
// them), then the device's and the spool's. Returns 0, with "FILE: no
// problems found" on `out`, when there is none; 1, with "FILE: N
// problem(s) found" last on `err`, when there is any, also when the file
// cannot be read.
#ifndef TALVO_SERVER_SETTINGS_CHECK_H_
#define TALVO_SERVER_SETTINGS_CHECK_H_

#include <cstdio>
#include <string>

int checkSettingsFile(const std::string& path, FILE* out, FILE* err);

#endif  // TALVO_SERVER_SETTINGS_CHECK_H_
