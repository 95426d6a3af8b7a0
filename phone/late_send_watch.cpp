/*
 * Picks a send's answer out of raw link input: feed cuts bytes into lines at CR or LF, lineEnded
 * settles accepted or refused, and take hands out a settled or lost state once.
 */
#include "phone/late_send_watch.h"

#include <cstring>

#include "sms/decimal_text.h"

namespace {

bool beginsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

void LateSendWatch::await(long long deadline) {
    answer = LateSendAnswer();
    answer.state = LateSendAnswer::State::kAwaited;
    deadlineUs = deadline;
    line.clear();
}

void LateSendWatch::feed(const char* data, size_t length) {
    // The loop ends once an answer settles, so bytes after it, such as a later +CMS ERROR, are
    // never looked at.
    for (size_t i = 0; i < length && awaited(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lineEnded();
            line.clear();
        } else if (line.size() < kLongestLine) {
            line += c;
        }
    }
}

void LateSendWatch::lineEnded() {
    static const char kAccepted[] = "+CMGS:";
    static const char kRefused[] = "+CMS ERROR:";
    if (line.size() >= kLongestLine) return;
    if (beginsWith(line, kAccepted)) {
        answer.state = LateSendAnswer::State::kAccepted;
        answer.reference =
            parseDecimal(line.c_str() + std::strlen(kAccepted), LeadingBlanks::kSpaceAndTab);
    } else if (beginsWith(line, kRefused)) {
        answer.state = LateSendAnswer::State::kRefused;
        answer.code =
            parseDecimal(line.c_str() + std::strlen(kRefused), LeadingBlanks::kSpaceAndTab);
    }
}

void LateSendWatch::lineClosed() {
    if (awaited()) answer.state = LateSendAnswer::State::kLost;
}

LateSendAnswer LateSendWatch::take(long long nowUs) {
    if (awaited() && nowUs >= deadlineUs) answer.state = LateSendAnswer::State::kLost;
    // Awaited or kNone is reported without clearing; a settled state is cleared, so a second take
    // gets the default.
    if (answer.state == LateSendAnswer::State::kNone || awaited()) return answer;
    LateSendAnswer settled = answer;
    answer = LateSendAnswer();
    return settled;
}
