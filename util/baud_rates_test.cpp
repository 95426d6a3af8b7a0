/*
 * Checks that each rate from 9600 to 921600 maps to its Linux constant and appears in the listed
 * text in order. It also checks that any other number, whether negative, lower, in between or
 * higher, is refused without touching the output code.
 */
#include "util/baud_rates.h"

#include <gtest/gtest.h>

namespace {

// Linux (glibc) offers every standard rate from 9600 to 921600; the
// constants below are the ones <asm-generic/termbits.h> defines.
TEST(BaudRatesTest, EveryStandardRateFrom9600To921600MapsToItsOwnConstant) {
    struct Case {
        int rate;
        speed_t code;
    };
    // The constants are octal, as the kernel header writes them; every rate above 38400 has the
    // 0010000 bit set.
    const Case cases[] = {
        {9600, 0000015},    {19200, 0000016},   {38400, 0000017},   {57600, 0010001},
        {115200, 0010002},  {230400, 0010003},  {460800, 0010004},  {500000, 0010005},
        {576000, 0010006},  {921600, 0010007},
    };
    for (const Case& c : cases) {
        speed_t code = 0;
        ASSERT_TRUE(exactBaudRateCode(c.rate, code)) << c.rate;
        EXPECT_EQ(code, c.code) << c.rate;
    }
    EXPECT_EQ(offeredBaudRatesText(),
              "9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600");
}

TEST(BaudRatesTest, OtherNumbersAreNoRateAndLeaveTheCodeAlone) {
    for (int rate : {0, -9600, 4800, 2400, 9601, 14400, 28800, 56000, 76800, 128000, 256000,
                     1000000, 1152000, 4000000}) {
        // 4242 is a sentinel: it must survive each refused rate unchanged.
        speed_t code = 4242;
        EXPECT_FALSE(exactBaudRateCode(rate, code)) << rate;
        EXPECT_EQ(code, 4242u) << rate;
    }
}

}  // namespace
