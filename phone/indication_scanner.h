// IndicationScanner: picks out of everything the phone sends the SIM slots
// that its new-message indications name (3GPP TS 27.005, 3.4.1, once
// AT+CNMI asked for them):
//
//   +CMTI: <mem>,<index>   a received message was stored in slot <index>
//   +CDSI: <mem>,<index>   a status report was stored in slot <index>
//
// and, while a listing is collected, the slots of an AT+CMGL answer's
// "+CMGL: <index>,<stat>,[<alpha>],<length>" lines. The phone may send an
// indication anywhere: inside an answer, between two exchanges, or while the
// link is idle, so the scanner is fed every byte taken from the line in the
// order it came, whether it is kept in a reply or set aside. Lines end at a
// carriage return or a line feed; a line longer than kMaxLine (PDU text) is
// passed over.
//
// It also notes the lines a modem prints when it has restarted on its own
// (see isRestartLine): the last such line since the last take.
#ifndef TALVO_PHONE_INDICATION_SCANNER_H_
#define TALVO_PHONE_INDICATION_SCANNER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class IndicationScanner {
  public:
    static constexpr size_t kMaxLine = 80;

    void feed(const char* data, size_t length);
    // Forgets a half-received line: the line was opened anew.
    void restartLine();

    bool hasAnnounced() const { return !announced.empty(); }
    // The slots announced since the last take, each once, in the order of
    // their first announcement.
    std::vector<int> takeAnnounced();

    // Collects the slots of "+CMGL:" lines from now on, until finishListing,
    // which returns them in the order listed.
    void startListing();
    std::vector<int> finishListing();
    // The last restart line seen since the last call ("" when none), and forgets it.
    std::string takeRestartLine();

  private:
    void takeLine();

    std::string line;
    bool lineTooLong = false;
    std::vector<int> announced;
    bool listing = false;
    std::vector<int> listed;
    std::string restartSeen;
};

// The slot of a "+CMTI:" or "+CDSI:" line, or -1 when `line` is not one.
int announcedSlot(std::string_view line);
// The slot of a "+CMGL:" line, or -1 when `line` is not one.
int listedSlot(std::string_view line);
// True for the lines a modem prints at power-on, which mean it restarted
// when they come unasked: "RDY", "+CPIN: <state>", "SMS Ready", "^SYSSTART"
// and "+CFUN: 1".
bool isRestartLine(std::string_view line);

#endif  // TALVO_PHONE_INDICATION_SCANNER_H_
