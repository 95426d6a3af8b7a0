// The fields that SMS-DELIVER and SMS-STATUS-REPORT share, read from a PDU
// text: an address's digits and a service-centre time stamp. The characters
// are copied as they stand, exchanged pair by pair; nothing checks that they
// are digits.
#ifndef TALVO_SMS_PDU_FIELDS_H_
#define TALVO_SMS_PDU_FIELDS_H_

#include <cstddef>
#include <string>

#include "sms/hex_reader.h"

// Octets of a time stamp (TP-SCTS, TP-DT): six of date and time, one of zone.
constexpr size_t kTimeStampOctets = 7;

// Characters that the digits of an address of `digits` digits take: an odd
// count is filled up to whole octets.
size_t addressCharacters(int digits);

// "+" and the first `digits` address digits at `position`. The caller has
// checked that addressCharacters(digits) characters are there.
std::string formatNumber(const HexReader& pdu, size_t position, int digits);

// Room for a time stamp and its zero byte.
constexpr size_t kTimeStampSize = 20;

// Writes "20YY-MM-DD hh:mm:ss" and a zero byte into `stamp` from the first
// six of the seven time-stamp octets at `position`; the zone octet is not
// read. The caller has checked that the octets are there.
void formatTimeStamp(const HexReader& pdu, size_t position, char (&stamp)[kTimeStampSize]);

#endif  // TALVO_SMS_PDU_FIELDS_H_
