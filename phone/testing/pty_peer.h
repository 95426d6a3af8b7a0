// PtyPeer: a scripted far end of the serial line for tests. It opens a
// pseudo-terminal (keeping its own handle on the terminal side) and answers
// every line the link writes with whatever bytes the test chooses, garbage
// included, one line after the other as a phone does; it also writes unasked,
// or floods the line without end.
#ifndef TALVO_PHONE_TESTING_PTY_PEER_H_
#define TALVO_PHONE_TESTING_PTY_PEER_H_

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtyPeer {
  public:
    // One timed piece of an answer: `bytes` written `delayMs` after the
    // line (or the previous piece) was answered.
    struct Piece {
        int delayMs;
        std::string bytes;
    };
    // Given a line as received (with its carriage return, or the Ctrl-Z that
    // ends a PDU, or the Escape that cancels one), gives the answer.
    using Responder = std::function<std::vector<Piece>(const std::string& line)>;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool isOpen() const { return master >= 0; }
    const std::string& device() const { return devicePath; }

    void answerWith(Responder responder);
    // Answers every line with the same bytes at once.
    void answerAlways(const std::string& bytes);
    // Answers the n-th line with answers[n] and every later one with `rest`,
    // at once; an empty answer is no answer at all.
    void answerInTurn(std::vector<std::string> answers, const std::string& rest);
    // Writes `chunk` again and again until stopped (or the peer ends).
    void flood(const std::string& chunk);
    // Writes `bytes` unasked, as a phone's unsolicited output, and returns
    // once they can be read on the line (or after a second).
    void say(const std::string& bytes);

    // The far end goes away, as an unplugged USB modem: the line sees a
    // hang-up (POLLHUP, EIO). Nothing is answered any more.
    void hangUp();
    // Everything received so far.
    std::string received();

  private:
    void run();
    void answerLine(const std::string& line);
    void writeUnlessStopping(const std::string& bytes);
    // Sleeps `ms`, or less when the peer ends; false when it ends.
    bool sleepUnlessStopping(int ms);

    int master = -1;
    int terminal = -1;
    std::string devicePath;
    std::mutex mutex;
    std::condition_variable stopped;
    Responder responder;
    std::string floodChunk;
    std::string receivedBytes;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

#endif  // TALVO_PHONE_TESTING_PTY_PEER_H_
