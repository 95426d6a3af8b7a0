// IndicationScanner: picks out of everything the phone sends the SIM slots
// that its new-message indications name (3GPP TS 27.005, 3.4.1, once
// AT+CNMI asked for them):
//
//   +CMTI: <mem>,<index>   a received message was stored in slot <index>
//   +CDSI: <mem>,<index>   a status report was stored in slot <index>
//
// with the store <mem> names, and the messages the phone hands over at once
// instead of storing them (3.4.1, AT+CNMI <mt> 2 or 3, <ds> 1):
//
//   +CMT: [<alpha>],<length>   then a line of PDU text: a received message
//   +CDS: <length>             then a line of PDU text: a status report
//
// at most kMaxDirect of them held until taken (more are counted and the
// last one kept, for the log), and, while a listing is collected, the slots
// of an AT+CMGL answer's "+CMGL: <index>,<stat>,[<alpha>],<length>" lines. The phone may send an
// indication anywhere: inside an answer, between two exchanges, or while the
// link is idle, so the scanner is fed every byte taken from the line in the
// order it came, whether it is kept in a reply or set aside. Lines end at a
// carriage return or a line feed; a line longer than kMaxLine (PDU text) is
// passed over, except the PDU line after +CMT or +CDS (up to kMaxPduLine).
//
// It also notes the lines a modem prints when it has restarted on its own
// (see isRestartLine): the last such line since the last take.
#ifndef TALVO_PHONE_INDICATION_SCANNER_H_
#define TALVO_PHONE_INDICATION_SCANNER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "phone/sms_phone.h"

class IndicationScanner {
  public:
    static constexpr size_t kMaxLine = 80;
    // The longest PDU line: 12 service-centre octets and a 176-octet TPDU, in hex.
    static constexpr size_t kMaxPduLine = 2 * (12 + 176);
    static constexpr size_t kMaxDirect = 16;

    void feed(const char* data, size_t length);
    // Forgets a half-received line: the line was opened anew.
    void restartLine();

    bool hasAnnounced() const { return !announced.empty(); }
    // The slots announced since the last take, each once, in the order of
    // their first announcement: their indexes, or with the store named.
    std::vector<int> takeAnnounced();
    std::vector<SlotAddress> takeAnnouncedAddresses();

    // Announcements or direct deliveries are waiting to be taken.
    bool hasNews() const { return !announced.empty() || !direct.empty(); }
    // The messages handed over directly since the last take, in order.
    std::vector<DirectDelivery> takeDirect();
    // How many the phone handed over so far, kept or not (the sequence of
    // the last one).
    unsigned long handedOver() const { return handOvers; }
    // How many came while kMaxDirect were held, and the PDU of the last one,
    // since the last call; then forgets them.
    size_t takeDropped(std::string& lastPdu);

    // Collects the slots of "+CMGL:" lines from now on, until finishListing,
    // which returns them in the order listed.
    void startListing();
    std::vector<int> finishListing();
    // The same, each slot with the <stat> its line gave.
    std::vector<ListedSlot> finishListedSlots();
    // The last restart line seen since the last call ("" when none), and forgets it.
    std::string takeRestartLine();

  private:
    void takeLine();

    void takePduLine();
    void clearLine();

    std::string line;
    bool lineTooLong = false;
    std::vector<SlotAddress> announced;
    bool listing = false;
    std::vector<ListedSlot> listed;
    // The line before was +CMT (1) or +CDS (2): the next non-empty line is its PDU.
    int pduFollows = 0;
    int pduLength = 0;
    std::vector<DirectDelivery> direct;
    unsigned long handOvers = 0;
    size_t dropped = 0;
    std::string lastDropped;
    std::string restartSeen;
};

// The slot of a "+CMTI:" or "+CDSI:" line, or -1 when `line` is not one.
int announcedSlot(std::string_view line);
// The same with the store: `address` gets the unquoted <mem> ("" when the
// line names none) and the index.
bool announcedAddress(std::string_view line, SlotAddress& address);
// The slot of a "+CMGL:" line, or -1 when `line` is not one.
int listedSlot(std::string_view line);
// The <stat> of a "+CMGL:" line, or -1.
int listedStat(std::string_view line);
// For "+CMT: [<alpha>],<length>" 1, for "+CDS: <length>" 2, with `length`
// the TPDU's octets; 0 for any other line (text mode's "+CMT: <oa>,..."
// included, whose last field is no number).
int directDeliveryHeader(std::string_view line, int& length);
// True when `line` is PDU text for a TPDU of `length` octets: hex digits in
// pairs, the service-centre part and `length` octets at the least.
bool isDeliveredPdu(std::string_view line, int length);
// True for the lines a modem prints at power-on, which mean it restarted
// when they come unasked: "RDY", "+CPIN: <state>", "SMS Ready", "^SYSSTART"
// and "+CFUN: 1".
bool isRestartLine(std::string_view line);

#endif  // TALVO_PHONE_INDICATION_SCANNER_H_
