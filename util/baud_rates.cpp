/*
 * Maps line rates in bit/s to termios speed constants through one table fixed at compile time,
 * holding only the rates whose B constants this system defines. Lookup, the rate list and its text
 * all walk that table in its ascending order.
 */
#include "util/baud_rates.h"

namespace {

struct RateCode {
    int rate;
    speed_t code;
};

// Each standard rate from 9600 up, where this system's termios names it.
const RateCode kRates[] = {
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

}  // namespace

bool exactBaudRateCode(int rate, speed_t& code) {
    for (const RateCode& entry : kRates) {
        // Only an exact match counts, so 9601 or 14400 find no entry and leave code as it was.
        if (entry.rate == rate) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

std::vector<int> offeredBaudRates() {
    std::vector<int> rates;
    for (const RateCode& entry : kRates) rates.push_back(entry.rate);
    return rates;
}

std::string offeredBaudRatesText() {
    std::string text;
    for (const RateCode& entry : kRates) {
        if (!text.empty()) text += ", ";
        text += std::to_string(entry.rate);
    }
    return text;
}
