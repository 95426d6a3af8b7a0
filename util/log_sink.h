// LogSink: where the lower layers (the phone link, the spool) report what
// they did. An event is one entry of the daemon's record of its work (a file
// filed, a line closed, a failure); the trace is the dialogue with the
// phone (commands, PDUs, replies), which a sink may drop. Both are called
// with whatever locks the caller holds, so a sink must not wait for them.
#ifndef TALVO_UTIL_LOG_SINK_H_
#define TALVO_UTIL_LOG_SINK_H_

#include <string>

class LogSink {
  public:
    virtual ~LogSink() = default;
    // Records `text` as one event.
    virtual void event(const char* text) const = 0;
    // Records `text` as part of the trace.
    virtual void trace(const char* text) const = 0;

    void event(const std::string& text) const { event(text.c_str()); }

    // Between these two calls, the events the calling thread records are the
    // pieces of one entry (an opening, a path, a ruler, a file's text): a
    // sink that writes one line per entry joins them. Nested pairs count as
    // one. A sink that writes each piece as it comes ignores them.
    virtual void beginJoined() const {}
    virtual void endJoined() const {}
};

// Makes the events recorded on this thread during its life one entry.
class JoinedEntry {
  public:
    explicit JoinedEntry(const LogSink& log) : log(log) { log.beginJoined(); }
    ~JoinedEntry() { log.endJoined(); }
    JoinedEntry(const JoinedEntry&) = delete;
    JoinedEntry& operator=(const JoinedEntry&) = delete;

  private:
    const LogSink& log;
};

#endif  // TALVO_UTIL_LOG_SINK_H_
