// Journal: the daemon's events for the system journal, one line each:
//
//   time=2026-12-16T02:50:01 event=sent file=/var/sms/folders/sent/AB number=+4917
//
// fields as key=value, the time to the second, in the order given. A value
// made of letters, digits and the characters . _ / : + @ , - alone is written
// as it is; any other is written in double quotes, with a double quote or
// backslash behind a backslash and each control character (bytes below 0x20,
// the line feed among them, and 0x7F) as \xHH: so no message text, number or
// file name can end the line or forge a field or another line. Of the bytes
// from 0x80 up, a UTF-8 character a terminal acts on (see
// util/acted_on_characters.h: C1 controls, line and paragraph separators,
// bidirectional controls) is written as \uXXXX and a byte 0x80 to 0x9F that
// is not part of a UTF-8 character as \xHH; every other is kept.
//
// Where the lines go: to standard error, each led by its syslog priority in
// angle brackets ("<6>"), when the environment has JOURNAL_STREAM (systemd
// sets it for a service whose standard error is the journal, sd-daemon(3));
// otherwise to syslog(3) with that priority, as "talvo-smsd", facility
// daemon. Lines of a priority below the level chosen (error 3, warning 4,
// info 6, debug 7) are not written. Each line goes out in one write(2) or
// one syslog(3) call, so lines of several threads never mix.
#ifndef TALVO_SERVER_JOURNAL_H_
#define TALVO_SERVER_JOURNAL_H_

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"

using JournalFields = std::vector<std::pair<std::string, std::string>>;

// The priority of an event-log entry's journal line: error for an entry that
// says the daemon cannot work (it cannot start, reach its device or write
// its files), warning for one that says a message, a file, a hook or the
// modem did not do what it should (refused, failed, cannot, unreadable,
// held), info for every other. The words are looked for in the entry's own
// text: its first line, without what stands in parentheses (the file names
// and programs it quotes).
LogLevel logEntryPriority(const std::string& entry);

// `value` as a journal line writes it (see above).
std::string journalValue(const std::string& value);

// The line for `fields` at `now`, without the priority and the line feed.
std::string journalLine(const JournalFields& fields, std::time_t now);

class Journal {
  public:
    enum class Destination { kNone, kStandardError, kSyslog };

    // Writes nothing until opened.
    Journal() = default;
    // Starts writing lines up to `level` to `destination`.
    void open(LogLevel level, Destination destination);
    // kStandardError when JOURNAL_STREAM is set and not empty, else kSyslog.
    static Destination destinationFromEnvironment();

    // True when a line of `priority` is written.
    bool takes(LogLevel priority) const;
    void write(LogLevel priority, const JournalFields& fields) const;

  private:
    LogLevel level = LogLevel::kInfo;
    Destination destination = Destination::kNone;
};

#endif  // TALVO_SERVER_JOURNAL_H_
