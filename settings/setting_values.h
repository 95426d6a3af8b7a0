// How the text of one setting becomes its value: one rule per key, each the
// one the daemon has always applied to that key, so that a settings file
// keeps its meaning. readSettingsFile applies them after cutting a text to
// its field (settings.h).
#ifndef TALVO_SETTINGS_SETTING_VALUES_H_
#define TALVO_SETTINGS_SETTING_VALUES_H_

#include <string>
#include <vector>

#include "settings/settings.h"

// The largest whole number a setting takes: nine digits.
constexpr int kLargestWholeNumber = 999999999;

// speed: the number std::atoi reads at the start of `text` (blanks and a
// sign allowed, anything after the digits ignored) when it is one of the
// line speeds 50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800,
// 9600 and 19200; 38400 for any other number and for a text that is no
// number.
int lineSpeedOf(const std::string& text);

// baudRate: a whole number (blanks around it allowed) that is one of the
// exact rates util/baud_rates.h offers. False, `rate` untouched, otherwise.
bool parseBaudRate(const std::string& text, int& rate);

// flowControl: "rtscts" or "none" in any letter case, blanks around it
// allowed. False, `flow` untouched, otherwise.
bool parseFlowControl(const std::string& text, FlowControl& flow);

// memorysize: the number std::atoi reads at the start of `text`; 0 for a
// text that is no number.
int memorySizeOf(const std::string& text);

// readMode: "notify" in any letter case is kNotify; anything else, blanks
// around it included, kSlots.
ReadMode readModeOf(const std::string& text);

// charset: "latin1" or "utf-8" in any letter case; false, with `charset`
// untouched, for anything else.
bool parseCharset(const std::string& text, MessageCharset& charset);

// pollInterval in seconds: a whole number from 1 (parseWholeNumber); any
// other text gives 30.
int pollIntervalOf(const std::string& text);

// sendPause in milliseconds: a whole number from 0 (parseWholeNumber); any
// other text gives 2000.
int sendPauseOf(const std::string& text);

// A whole number from `low` to `high`: 1 to 9 decimal digits and nothing
// else (no blanks, no sign). False, with `value` untouched, otherwise.
bool parseWholeNumber(const std::string& text, int low, int high, int& value);

// `text` without the blanks and tabs at its ends.
std::string trimBlanks(const std::string& text);

// A hook value split into the program and its words on blanks and tabs;
// no quoting. Empty for a value of blanks only.
std::vector<std::string> splitHookWords(const std::string& value);

#endif  // TALVO_SETTINGS_SETTING_VALUES_H_
