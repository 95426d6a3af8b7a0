// MessageWishes: what the sender of an outbox message asks of its sending
// beyond the nine lines, carried in the message file by lines after them,
// one wish a line, each a name, a colon and a value:
//
//   Flash: yes         sent as a flash message (shown at once, not stored)
//   Validity: 12h      the network keeps trying for this long: a number and
//                      m (minutes), h (hours), d (days) or w (weeks)
//   Report: no         no status report asked for
//
// Names and the values yes, no and the units are read in any case, blanks
// around the value are ignored. A file without such lines is sent as every
// file was before: no flash, the network's validity period, a report asked
// for. Any other line after the ninth (the progress line "concat R", the
// note a failed send leaves, lines the daemon does not know) is no wish and
// stays ignored.
//
// The validity period goes out in the PDU's relative form, rounded up to its
// next step (sms/submit_options.h): 5 minutes to 63 weeks.
#ifndef TALVO_SPOOL_MESSAGE_WISHES_H_
#define TALVO_SPOOL_MESSAGE_WISHES_H_

#include <string>

#include "sms/submit_options.h"

struct MessageWishes {
    bool flash = false;
    bool report = true;
    long validityMinutes = -1;  // -1: none asked for

    bool any() const { return flash || !report || validityMinutes >= 0; }
};

// Reads a validity period as a wish line holds it ("30m", "12h", "1d",
// "1w"): 1 to 7 digits and a unit. True with the minutes; false with a
// one-line reason in `why` for another form or a period outside 1 minute
// to kLongestValidityMinutes (63 weeks).
bool parseValidity(const std::string& text, long& minutes, std::string& why);

// The wish lines of `wishes`, each ended by "\n": only those that differ
// from a plain message, in the order Flash, Validity, Report, the period in
// the largest unit that holds it whole. "" for a plain message.
std::string wishLines(const MessageWishes& wishes);

// The wishes of a message file's whole text, read from its lines after the
// ninth; a later line of a name wins. A wish line whose value cannot be read
// is left out, and `note` (otherwise "") says which, worded for the event
// log.
MessageWishes readWishes(const std::string& fileText, std::string& note);

// What the SMS-SUBMITs of the message carry.
SubmitOptions submitOptionsOf(const MessageWishes& wishes);

#endif  // TALVO_SPOOL_MESSAGE_WISHES_H_
