// The SIM's PIN and PUK as 3GPP TS 27.007 8.3 (AT+CPIN) describes them.
#include "tools/modemsim/sim_card.h"

#include <gtest/gtest.h>

#include <chrono>

namespace modemsim {
namespace {

using State = SimCard::State;
using Entry = SimCard::Entry;

// Every test uses this default time point as the clock. Only the busy test looks past it.
const SimCard::TimePoint kStart{};

TEST(SimCardTest, BusyFirstThenReadyOrAskingForThePin) {
    SimCard plain;
    plain.powerOn(kStart, 0, "", "12345678");
    EXPECT_EQ(State::kReady, plain.state(kStart));

    SimCard busy;
    busy.powerOn(kStart, 5, "1234", "12345678");
    // The card is busy while now < busyUntil, so it is still busy at 4999 ms. At exactly 5 s it
    // turns to kPin.
    EXPECT_EQ(State::kBusy, busy.state(kStart + std::chrono::milliseconds(4999)));
    // A correct PIN sent during start-up is refused before it is compared.
    EXPECT_EQ(Entry::kBusy, busy.enter("1234", kStart));
    EXPECT_EQ(State::kPin, busy.state(kStart + std::chrono::seconds(5)));
}

TEST(SimCardTest, PinEntriesCountDownToThePukWhichSetsANewPin) {
    SimCard sim;
    sim.powerOn(kStart, 0, "1234", "12345678");
    const struct {
        const char* argument;
        Entry entry;
        State after;
        int pinLeft;
    } steps[] = {
        {"0000", Entry::kWrong, State::kPin, 2},
        {"\"1234\",\"5678\"", Entry::kBadArgument, State::kPin, 2},  // no PUK asked for
        {"12a4", Entry::kBadArgument, State::kPin, 2},
        {"1111", Entry::kWrong, State::kPin, 1},
        {"2222", Entry::kWrong, State::kPuk, 0},
        {"1234", Entry::kPukNeeded, State::kPuk, 0},  // the right PIN is too late now
        {"\"87654321\",\"4321\"", Entry::kWrong, State::kPuk, 0},
        {"\"12345678\",\"4321\"", Entry::kAccepted, State::kReady, 3},
        {"4321", Entry::kNotNeeded, State::kReady, 3},
    };
    // Each step enters its argument, then checks the result, the state and the remaining PIN
    // attempts. A wrong PUK leaves pinLeft at 0.
    for (const auto& step : steps) {
        EXPECT_EQ(step.entry, sim.enter(step.argument, kStart)) << step.argument;
        EXPECT_EQ(step.after, sim.state(kStart)) << step.argument;
        EXPECT_EQ(step.pinLeft, sim.pinAttemptsLeft()) << step.argument;
    }
    // The wrong PUK in the table had dropped pukLeft to 9.
    EXPECT_EQ(SimCard::kPukAttempts, sim.pukAttemptsLeft()) << "a good PUK gives the count back";
}

TEST(SimCardTest, ThePinItselfOutlivesAPowerCycleButItsEntryDoesNot) {
    SimCard sim;
    sim.powerOn(kStart, 0, "1234", "12345678");
    EXPECT_EQ(Entry::kAccepted, sim.enter("1234", kStart));
    // The second power-on clears the accepted entry, so the card asks for the PIN again.
    sim.powerOn(kStart, 0, "1234", "12345678");
    EXPECT_EQ(State::kPin, sim.state(kStart));
    EXPECT_EQ(Entry::kWrong, sim.enter("9999", kStart));
    sim.powerOn(kStart, 0, "1234", "12345678");
    // The one wrong PIN leaves pinLeft at 2, and a power-on keeps that count.
    EXPECT_EQ(2, sim.pinAttemptsLeft()) << "the card counts, not the modem";
}

TEST(SimCardTest, TenWrongPuksBlockTheCard) {
    SimCard sim;
    sim.powerOn(kStart, 0, "1234", "12345678");
    // The wrong PINs "0001", "0002" and "0003" use up all three attempts, leaving the card waiting
    // for its PUK.
    for (const char* pin : {"1", "2", "3"}) sim.enter(std::string("000") + pin, kStart);
    for (int i = 0; i < SimCard::kPukAttempts; ++i) sim.enter("\"00000000\",\"1111\"", kStart);
    EXPECT_EQ(State::kBlocked, sim.state(kStart));
    // Once blocked, even the correct PUK is refused.
    EXPECT_EQ(Entry::kBlocked, sim.enter("\"12345678\",\"1111\"", kStart));
}

}  // namespace
}  // namespace modemsim
