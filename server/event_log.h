// EventLog: the daemon's append-only record of what it did.
//
// Each entry is opened, appended and closed on its own, so the file may be
// moved away or deleted while the daemon runs; the next entry creates it anew.
// The trace of the phone dialogue is not kept in the file. It is the LogSink
// of the phone link and the spool.
//
// Beside the file (or instead of it, when the file is turned off), each
// entry goes to the journal when one is set (server/journal.h), as one line
// "event=log text=..." at priority info, its final line feeds dropped (the
// pieces of a joined entry, see LogSink, as one line once it ends); the
// trace goes there at priority debug, one line "event=at text=..." for each
// line of the dialogue.
#ifndef TALVO_SERVER_EVENT_LOG_H_
#define TALVO_SERVER_EVENT_LOG_H_

#include <ctime>
#include <mutex>
#include <string>

#include "server/journal.h"
#include "util/log_sink.h"

class EventLog : public LogSink {
  public:
    static constexpr int kPathSize = 256;

    EventLog();
    explicit EventLog(const char* logPath);

    // Sets the file path. A path longer than kPathSize - 1 characters is
    // refused, never cut (a cut path names another file): the path is then
    // empty, entries are dropped, and the result is false.
    bool setPath(const char* logPath);
    const char* filePath() const { return path; }

    // Appends "<local time> - <text>\n". Failures are silent.
    //
    // Texts may carry what a phone received, so every character a terminal
    // or a line splitter acts on is written visibly
    // (util/acted_on_characters.h): the bytes 0x00 to 0x1F except the line
    // feed, and 0x7F, as the four characters "\xHH", HH their value in two
    // upper-case hex digits (an escape byte "\x1B", a carriage return "\x0D",
    // a tab "\x09"); C1 controls, the line and paragraph separators and the
    // bidirectional controls of UTF-8 text as "\uXXXX" (NEL "\u0085"); a byte
    // 0x80 to 0x9F outside UTF-8 (a C1 control of Latin-1 text) as "\xHH".
    // Reading the log on a terminal then shows them instead of carrying them
    // out. A line feed is written as it is (multi-line entries stay as they
    // were; names and texts quoted in an entry are escaped by the caller
    // with LineFeeds::kEscaped), and so is every other byte, the backslash
    // included: a "\x1B" in the log may also have been typed as such.
    void event(const char* text) const override;
    using LogSink::event;

    // Same as event() with the time stamp taken from `now`; lets tests fix the clock.
    void eventAt(const char* text, std::time_t now) const;

    // Hands the dialogue to the journal at priority debug, a line at a time:
    // carriage returns and line feeds end a line, empty lines are dropped,
    // and the "> " or "< " that leads a command or an answer stays with its
    // first line (a line longer than kLongestTraceLine is cut there).
    void trace(const char* text) const override;
    static constexpr size_t kLongestTraceLine = 4096;

    void beginJoined() const override;
    void endJoined() const override;

    // Where entries go besides the file; null (the default): nowhere.
    void setJournal(const Journal* journal) { this->journal = journal; }
    // False: no entry is written to the file.
    void keepFile(bool kept) { fileKept = kept; }

    // The longest joined entry the journal gets, in bytes; more is dropped.
    static constexpr size_t kLongestJoinedEntry = 1 << 17;

  private:
    void journalEntry(std::string text) const;

    char path[kPathSize];
    const Journal* journal = nullptr;
    bool fileKept = true;
    // The dialogue's line being put together, guarded by traceLock.
    mutable std::mutex traceLock;
    mutable std::string traceLine;
};

#endif  // TALVO_SERVER_EVENT_LOG_H_
