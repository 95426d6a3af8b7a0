// Received PDUs that cannot be read in full, each made from a valid PDU by
// breaking one field, with what UTF-8 mode files as the text line and the
// event-log line that says why, written out by hand. The valid PDUs:
//  - gammu's (python3-gammu EncodePDU) "Hello { world }" from +12345 at
//    2003-04-17 15:23:52, part 2 of 3 under the 16-bit reference B9DB:
//    TP-UDL 25 septets, header 06 0804B9DB0302, then 17 septets of text;
//  - "Жж" in UCS-2 after a 5-octet header, and "hello" without one.
#ifndef TALVO_SERVER_LOOP_TESTING_BROKEN_DELIVERS_H_
#define TALVO_SERVER_LOOP_TESTING_BROKEN_DELIVERS_H_

#include <string>
#include <vector>

struct BrokenDeliver {
    const char* name;
    std::string pdu;
    std::string textLine;  // line 3 of the UTF-8 inbox file
    std::string logLine;   // the one line of the event log that says why
};

inline std::vector<BrokenDeliver> brokenDelivers() {
    const std::string head = "04912143F54005912143F5000030407151322500";  // up to TP-UDL
    const std::string text = "C8329BFD066D50A0FB5BCE26833629";
    const std::string badHeader =
        "Incoming message from +12345 has a user-data header that cannot be read (";
    const std::string inHex = "): its user data is filed as hexadecimal digits";
    const std::string withoutIt = "): its text is filed without the header";
    const std::string unreadable =
        "Incoming PDU cannot be read, not even its sender: it is filed whole as hexadecimal "
        "digits";
    return {
        {"TP-UDL 0", head + "00060804B9DB0302" + text, "[header unreadable: user data in hex] ",
         badHeader + "the user data length is 0" + inHex},
        {"header length 30 in 22 octets", head + "191E0804B9DB0302" + text,
         "[header unreadable: user data in hex] 1E0804B9DB0302C8329BFD066D50A0FB5BCE26833629",
         badHeader + "its length goes past the user data" + inHex},
        {"an element running past the header", head + "19060805B9DB0302" + text,
         "[header unreadable: text without it] Hello { world }",
         badHeader + "an element runs past the header" + withoutIt},
        {"an identifier without its length", head + "19060003B9030208" + text,
         "[header unreadable: text without it] Hello { world }",
         badHeader + "an element has no length" + withoutIt},
        {"TP-UDL 255 beyond the data, an element past the header, an odd digit",
         head + "FF060805B9DB0302" + text + "3",
         "[header unreadable: text without it] Hello { world }",
         badHeader + "an element runs past the header" + withoutIt},
        {"UCS-2 after an element running past the header",
         "04912143F54405912143F500083040715132250009040005010204160436",
         "[header unreadable: text without it] Жж",
         badHeader + "an element runs past the header" + withoutIt},
        {"UCS-2 with a header length past the user data",
         "04912143F54405912143F500083040715132250005"
         "0500030102",
         "[header unreadable: user data in hex] 0500030102",
         badHeader + "its length goes past the user data" + inHex},
        {"8-bit data (TP-DCS F4) after an identifier without its length",
         "04912143F54405912143F500F4304071513225000603700008E832",
         "[header unreadable: text without it] E832",
         badHeader + "an element has no length" + withoutIt},
        {"cut short before TP-UDL", head,
         "[PDU unreadable: whole PDU in hex] 04912143F54005912143F5000030407151322500", unreadable},
        {"cut short after the sender's length", "04912143F540059121",
         "[PDU unreadable: whole PDU in hex] 04912143F540059121", unreadable},
    };
}

#endif  // TALVO_SERVER_LOOP_TESTING_BROKEN_DELIVERS_H_
