/*
 * Turns a termios into the "<rate> <flow>" text by looking its output speed constant up in a
 * table. The table holds only the B* constants the platform defines. LineWatch reads a
 * descriptor's settings on each call, describes them, and reports the text only when it differs
 * from what it last returned.
 */
#include "tools/modemsim/line_settings.h"

namespace modemsim {

namespace {

// Pairs a termios speed constant with its rate in bit/s; the constant is a code, so the rate has
// to be looked up.
struct RateCode {
    speed_t code;
    int rate;
};

// Every speed constant termios names here.
const RateCode kRates[] = {
    {B0, 0},           {B50, 50},         {B75, 75},           {B110, 110},
    {B134, 134},       {B150, 150},       {B200, 200},         {B300, 300},
    {B600, 600},       {B1200, 1200},     {B1800, 1800},       {B2400, 2400},
    {B4800, 4800},     {B9600, 9600},     {B19200, 19200},     {B38400, 38400},
#ifdef B57600
    {B57600, 57600},
#endif
#ifdef B115200
    {B115200, 115200},
#endif
#ifdef B230400
    {B230400, 230400},
#endif
#ifdef B460800
    {B460800, 460800},
#endif
#ifdef B500000
    {B500000, 500000},
#endif
#ifdef B576000
    {B576000, 576000},
#endif
#ifdef B921600
    {B921600, 921600},
#endif
#ifdef B1000000
    {B1000000, 1000000},
#endif
#ifdef B1152000
    {B1152000, 1152000},
#endif
#ifdef B1500000
    {B1500000, 1500000},
#endif
#ifdef B2000000
    {B2000000, 2000000},
#endif
#ifdef B2500000
    {B2500000, 2500000},
#endif
#ifdef B3000000
    {B3000000, 3000000},
#endif
#ifdef B3500000
    {B3500000, 3500000},
#endif
#ifdef B4000000
    {B4000000, 4000000},
#endif
};

}  // namespace

std::string describeLine(const struct termios& line) {
    const speed_t code = cfgetospeed(&line);
    std::string rate = "unknown";
    for (const RateCode& entry : kRates) {
        // There is no break, so the last matching entry wins; with no match, rate stays "unknown".
        if (entry.code == code) rate = std::to_string(entry.rate);
    }
    return rate + ((line.c_cflag & CRTSCTS) != 0 ? " rtscts" : " none");
}

std::string LineWatch::changed(int fd) {
    struct termios line;
    // A failed read returns "" and leaves `last` untouched, so the next successful call still
    // compares against the last reported text.
    if (tcgetattr(fd, &line) != 0) return "";
    std::string now = describeLine(line);
    // The comparison is on the text, not the whole termios, so a change in settings the text
    // leaves out (such as parity) is not reported.
    if (now == last) return "";
    last = now;
    return now;
}

}  // namespace modemsim
