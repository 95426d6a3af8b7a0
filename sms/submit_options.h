// SubmitOptions: what a sender may ask of one SMS-SUBMIT beyond its text and
// recipient: a status report (TP-SRR), a flash message (message class 0 in
// TP-DCS, shown at once and not stored by the phone) and a validity period
// (TP-VP in its relative form, one octet, TP-VPF 10).
//
// The relative form counts in steps that grow with the period:
//   octet   0 to 143: (octet + 1) x 5 minutes          (5 minutes to 12 hours)
//   octet 144 to 167: 12 hours + (octet - 143) x 30 minutes  (to 24 hours)
//   octet 168 to 196: (octet - 166) days               (2 to 30 days)
//   octet 197 to 255: (octet - 192) weeks              (5 to 63 weeks)
// A period between two steps is rounded up to the next one, so that a
// message is never dropped by the network before the time asked for.
#ifndef TALVO_SMS_SUBMIT_OPTIONS_H_
#define TALVO_SMS_SUBMIT_OPTIONS_H_

struct SubmitOptions {
    bool statusReport = true;  // TP-SRR set
    bool flash = false;        // message class 0
    // The TP-VP octet of the relative form, 0 to 255, or -1: no validity
    // period in the PDU (TP-VPF 00), the network's own applies.
    int validityPeriod = -1;
};

// The shortest and the longest period the relative form holds, in minutes.
constexpr long kShortestValidityMinutes = 5;
constexpr long kLongestValidityMinutes = 63L * 7 * 24 * 60;

// The TP-VP octet of the shortest relative period of at least `minutes`;
// -1 for a period below one minute or above kLongestValidityMinutes.
int relativeValidityPeriod(long minutes);

// The period, in minutes, that the TP-VP octet `octet` (0 to 255) stands
// for; -1 for a value outside 0 to 255.
long relativeValidityMinutes(int octet);

#endif  // TALVO_SMS_SUBMIT_OPTIONS_H_
