// LateSendWatch: the answer to a send that the phone left unanswered within
// the send's wait. A phone answers in order, so that answer comes before any
// later one, in whatever exchange (or pause between exchanges) the link is
// then taking input: every byte the link takes while an answer is awaited is
// fed here, and the first whole line "+CMGS: <mr>" (accepted) or
// "+CMS ERROR: <err>" (refused; TS 27.005 3.5.1 gives no other answer to a
// PDU) settles it. Lines are looked at up to kLongestLine characters; what
// is longer is no such answer.
//
// The answer is lost when the line is closed before it came (the modem is
// set up again: whatever it answers then is not for this send), and when it
// has not come by the deadline given with await: the phone is then taken to
// have dropped the send. A settled answer is handed out once by take.
#ifndef TALVO_PHONE_LATE_SEND_WATCH_H_
#define TALVO_PHONE_LATE_SEND_WATCH_H_

#include <cstddef>
#include <string>

#include "phone/sms_phone.h"

class LateSendWatch {
  public:
    static constexpr size_t kLongestLine = 64;

    // A send was left unanswered; its answer is awaited until `deadlineUs`
    // on the monotonic clock. An earlier answer not taken yet is dropped.
    void await(long long deadlineUs);
    bool awaited() const { return answer.state == LateSendAnswer::State::kAwaited; }
    // Input taken from the line (nothing happens unless an answer is awaited).
    void feed(const char* data, size_t length);
    // The line is closed: an awaited answer is lost.
    void lineClosed();
    // The state at `nowUs`; a settled state (accepted, refused, lost) is
    // given once, and kNone after it.
    LateSendAnswer take(long long nowUs);

  private:
    void lineEnded();

    LateSendAnswer answer;
    long long deadlineUs = 0;
    std::string line;
};

#endif  // TALVO_PHONE_LATE_SEND_WATCH_H_
