// The PDUs a FakePhone's slots hold and the description of the PDUs it is
// given to send, for tests of the polling phases that speak of messages by
// their number and text. Plain texts only (no characters the GSM 7-bit
// alphabet lacks); every PDU is laid out by 3GPP TS 23.040 with no
// service-centre part.
#ifndef TALVO_SERVER_LOOP_TESTING_SCRIPTED_PDUS_H_
#define TALVO_SERVER_LOOP_TESTING_SCRIPTED_PDUS_H_

#include <string>

// An SMS-DELIVER of `text` (7-bit) from `sender`, sent 2026-12-15 10:20:30.
std::string deliverPdu(const std::string& sender, const std::string& text);

// An SMS-STATUS-REPORT on message `reference` to `number` with TP-ST
// `status`, its service-centre time 2026-12-15 10:20:31, discharged then or,
// when `notYetReceived`, with a discharge time of zeros.
std::string statusReportPdu(const std::string& number, int reference, int status,
                            bool notYetReceived);

// A PDU cut short, which no decoder can use.
std::string unusablePdu();

// "send DESTINATION TEXT [SERVICECENTRE REPORT]" for an SMS-SUBMIT of one
// 7-bit message without a header (REPORT 1 when a status report is asked
// for), read back from the PDU; "submit TPDULENGTH PDU" for any other.
std::string describeSubmit(const std::string& pdu, int tpduLength);

#endif  // TALVO_SERVER_LOOP_TESTING_SCRIPTED_PDUS_H_
