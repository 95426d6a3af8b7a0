// EscapeValue / UnescapeValue: the file form of a configuration value
// (optional double quotes, backslash escapes) and back.
#ifndef TALVO_CONFIG_VALUE_ESCAPING_H_
#define TALVO_CONFIG_VALUE_ESCAPING_H_

// The file form of a value: quoted when it begins with white space or a
// double quote; newline, tab and backslash escaped (and a double quote, when
// quoted). Returns a new string (release with delete[]).
char* EscapeValue(const char* szText);

// The value from its file form. A stray double quote inside a quoted text is
// reported and dropped. Returns a new string (release with delete[]).
char* UnescapeValue(const char* szText);

#endif  // TALVO_CONFIG_VALUE_ESCAPING_H_
