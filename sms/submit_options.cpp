/*
 * Converts between a validity period in minutes and the one-octet relative TP-VP, both ways over
 * the same four step ranges. The minutes-to-octet direction rounds up, so the octet's period is
 * never shorter than the one asked for.
 */
#include "sms/submit_options.h"

namespace {

constexpr long kHour = 60;
constexpr long kDay = 24 * kHour;
constexpr long kWeek = 7 * kDay;

}  // namespace

long relativeValidityMinutes(int octet) {
    if (octet < 0 || octet > 255) return -1;
    if (octet <= 143) return (octet + 1) * 5L;
    if (octet <= 167) return 12 * kHour + (octet - 143) * 30L;
    if (octet <= 196) return (octet - 166) * kDay;
    return (octet - 192) * kWeek;
}

int relativeValidityPeriod(long minutes) {
    if (minutes < 1 || minutes > kLongestValidityMinutes) return -1;
    // Each range's steps, rounded up within the range that holds the period.
    if (minutes <= 12 * kHour) return static_cast<int>((minutes + 4) / 5 - 1);
    // For example, 12 h 1 min is 721 minutes: (1 + 29) / 30 = 1, which gives octet 144, standing
    // for 12 h 30 min.
    if (minutes <= kDay) return static_cast<int>(143 + (minutes - 12 * kHour + 29) / 30);
    if (minutes <= 30 * kDay) return static_cast<int>(166 + (minutes + kDay - 1) / kDay);
    // For example, 30 days and 1 minute is 43201 minutes, which rounds up to 5 weeks and gives
    // octet 197.
    const long weeks = (minutes + kWeek - 1) / kWeek;
    return static_cast<int>(192 + (weeks < 5 ? 5 : weeks));
}
