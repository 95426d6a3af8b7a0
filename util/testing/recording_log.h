// Log sinks for tests: RecordingLog keeps every entry in memory, in order;
// AppendingLog appends each event as one line to a file, for a test whose
// body runs in a child process.
#ifndef TALVO_UTIL_TESTING_RECORDING_LOG_H_
#define TALVO_UTIL_TESTING_RECORDING_LOG_H_

#include <string>
#include <utility>
#include <vector>

#include "util/log_sink.h"

class RecordingLog : public LogSink {
  public:
    enum class Kind { kEvent, kTrace };
    using LogSink::event;

    void event(const char* text) const override { entries.emplace_back(Kind::kEvent, text); }
    void trace(const char* text) const override { entries.emplace_back(Kind::kTrace, text); }

    // The events, each followed by a line feed, as the event log holds them
    // without their time stamps.
    std::string eventText() const;

    mutable std::vector<std::pair<Kind, std::string>> entries;
};

class AppendingLog : public LogSink {
  public:
    using LogSink::event;

    explicit AppendingLog(std::string path) : path(std::move(path)) {}
    void event(const char* text) const override;
    void trace(const char*) const override {}

  private:
    std::string path;
};

#endif  // TALVO_UTIL_TESTING_RECORDING_LOG_H_
