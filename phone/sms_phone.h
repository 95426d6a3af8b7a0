// SmsPhone: the operations the server's polling loop needs from a phone:
// read a slot, free a slot, send a message, and hold the phone across
// several of them. GsmModem implements it on a serial line; the server's
// tests use a scripted fake.
#ifndef TALVO_PHONE_SMS_PHONE_H_
#define TALVO_PHONE_SMS_PHONE_H_

#include <string>

#include "sms/decoded_pdu.h"

struct SmsMessage;

class SmsPhone {
  public:
    virtual ~SmsPhone() = default;

    // Reads SIM slot `slot` into `message` (recipient: `ownNumber`). The
    // record is left as it was when the slot held nothing readable.
    virtual PduResult readSlot(int slot, const char* ownNumber, SmsMessage& message) = 0;
    // The PDU text the last readSlot found (hex, service-centre part first),
    // or "" when it found none; for readers that decode it themselves.
    virtual std::string lastSlotPdu() const = 0;
    // Frees SIM slot `slot`.
    virtual void deleteSlot(int slot) = 0;
    // Sends `text` to `destination`; the message reference the network gave,
    // or -1 when the message was not accepted. Returns as soon as the phone
    // has answered, so that the caller can file the result at once.
    virtual int sendMessage(const char* destination, const char* text, const char* serviceCenter,
                            int statusReport) = 0;
    // Sends a PDU built by the caller: hex text, service-centre part first,
    // `tpduLength` octets after it. The message reference, or -1 as for
    // sendMessage.
    virtual int submitPdu(const std::string& pdu, int tpduLength) = 0;
    // The pause a phone needs between two sends; the caller makes it after
    // it has filed the result of a send.
    virtual void pauseAfterSend() = 0;

    // BasicLockable: while held, no other thread's operation or reset of the
    // phone runs. The loop holds the phone from a send until its message is
    // filed, so that nothing ends the process between the two.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

#endif  // TALVO_PHONE_SMS_PHONE_H_
