/*
 * Drives LateSendWatch directly with scripted input. Each table case awaits, feeds its pieces and
 * checks what take reports. The other tests cover the once-only hand-out and the two ways an
 * answer is lost.
 */
#include "phone/late_send_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = LateSendAnswer::State;

// Input after a send was left unanswered, in the pieces the line gave it.
TEST(LateSendWatchTest, FirstAnswerLineSettlesIt) {
    // A -1 in reference or code is what the case expects where that number was never parsed.
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        State state;
        int reference;
        int code;
    } cases[] = {
        {"Accepted", {"\r\n+CMGS: 17\r\n\r\nOK\r\n"}, State::kAccepted, 17, -1},
        {"AcceptedInPieces", {"\r\n+CM", "GS: 2", "05\r", "\n\r\nOK\r\n"}, State::kAccepted, 205, -1},
        {"Refused", {"\r\n+CMS ERROR: 42\r\n"}, State::kRefused, -1, 42},
        {"IndicationsFirst",
         {"\r\n+CMTI: \"SM\",3\r\n\r\nRING\r\n\r\n+CMGS: 4\r\n\r\nOK\r\n"}, State::kAccepted, 4, -1},
        // The first answer counts; what follows is for later commands.
        {"AcceptedThenAnError", {"\r\n+CMGS: 9\r\n\r\nOK\r\n\r\n+CMS ERROR: 321\r\n"},
         State::kAccepted, 9, -1},
        // Other commands' answers settle nothing.
        {"OtherAnswers", {"\r\nOK\r\n\r\nERROR\r\n\r\n+CME ERROR: 10\r\n"}, State::kAwaited, -1, -1},
        {"LineNotEnded", {"\r\n+CMGS: 17"}, State::kAwaited, -1, -1},
        {"OverlongLine", {"\r\n+CMGS: 1" + std::string(100, '7') + "\r\n"}, State::kAwaited, -1, -1},
        {"Nothing", {}, State::kAwaited, -1, -1},
    };
    for (const auto& c : cases) {
        LateSendWatch watch;
        // The deadline of 1000 is never reached by take(0), so a case left waiting reports
        // kAwaited rather than kLost.
        watch.await(1000);
        for (const std::string& piece : c.pieces) watch.feed(piece.data(), piece.size());
        const LateSendAnswer answer = watch.take(0);
        EXPECT_EQ(c.state, answer.state) << c.name;
        EXPECT_EQ(c.reference, answer.reference) << c.name;
        EXPECT_EQ(c.code, answer.code) << c.name;
    }
}

TEST(LateSendWatchTest, SettledAnswerIsGivenOnce) {
    LateSendWatch watch;
    const std::string answer = "\r\n+CMGS: 3\r\n";
    watch.feed(answer.data(), answer.size());
    EXPECT_EQ(State::kNone, watch.take(0).state) << "nothing awaited: input is not looked at";
    watch.await(1000);
    watch.feed(answer.data(), answer.size());
    EXPECT_EQ(State::kAccepted, watch.take(0).state);
    EXPECT_EQ(State::kNone, watch.take(0).state);
}

TEST(LateSendWatchTest, ClosedLineOrDeadlineLosesIt) {
    LateSendWatch closed;
    closed.await(1000);
    closed.lineClosed();
    EXPECT_EQ(State::kLost, closed.take(0).state);
    const std::string late = "\r\n+CMGS: 3\r\n";
    // Nothing is awaited after the loss, so feed ignores these bytes and no new answer appears.
    closed.feed(late.data(), late.size());
    EXPECT_EQ(State::kNone, closed.take(0).state) << "an answer after the loss is nobody's";

    LateSendWatch expired;
    expired.await(1000);
    // 999 is one short of the deadline. Take at exactly 1000 loses it, since it compares with >=.
    // The loss is handed out once, so 1001 sees kNone.
    EXPECT_EQ(State::kAwaited, expired.take(999).state);
    EXPECT_EQ(State::kLost, expired.take(1000).state);
    EXPECT_EQ(State::kNone, expired.take(1001).state);
}

}  // namespace
