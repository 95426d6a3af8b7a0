// The exact line rates a serial line can be set to: every standard rate
// from 9600 to 921600 bit/s that this system's termios offers (B9600 ...
// B921600), each with its terminal speed constant.
#ifndef TALVO_UTIL_BAUD_RATES_H_
#define TALVO_UTIL_BAUD_RATES_H_

#include <termios.h>

#include <string>
#include <vector>

// The terminal speed constant of `rate` bit/s: true with `code` set when the
// system offers that rate; false, `code` untouched, for any other number.
bool exactBaudRateCode(int rate, speed_t& code);

// The rates exactBaudRateCode takes, lowest first.
std::vector<int> offeredBaudRates();

// Those rates as one text, "9600, 19200, ..., 921600".
std::string offeredBaudRatesText();

#endif  // TALVO_UTIL_BAUD_RATES_H_
