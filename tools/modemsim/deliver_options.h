// DeliverOptions: what "talvo-modemsim deliver DIR ..." was asked for, read
// from its arguments (the ones after DIR):
//
//   NUMBER TEXT                  or  NUMBER --text-file PATH
//   --ucs2 | --gsm7              the coding (default: GSM 7-bit when every
//                                character has a form there, else UCS-2)
//   --ref N                      concatenation reference (default: the next
//                                of the control directory's counter)
//   --ref16                      16-bit reference (element 0x08), not 8-bit (0x00)
//   --parts LIST                 only these parts, in this order ("3,1")
//   --time 'YYYY-MM-DD HH:MM:SS[+HH:MM]'   service-centre time stamp
//                                (default: now, local time)
//   --                           what follows is NUMBER and TEXT, even if it
//                                begins with "--"
#ifndef TALVO_TOOLS_MODEMSIM_DELIVER_OPTIONS_H_
#define TALVO_TOOLS_MODEMSIM_DELIVER_OPTIONS_H_

#include <string>
#include <vector>

#include "tools/modemsim/pdu_builder.h"

namespace modemsim {

struct DeliverOptions {
    enum class Coding { kAuto, kGsm7, kUcs2 };

    std::string number;
    std::string text;      // TEXT, when no --text-file is given
    std::string textFile;  // the --text-file PATH
    Coding coding = Coding::kAuto;
    bool reference16 = false;
    int reference = -1;      // -1: none given
    std::vector<int> parts;  // empty: every part, in order
    bool hasTime = false;
    PduTime time;
    int messageClass = -1;  // --class 0-3; -1: none given (no class in the PDU)
};

// Reads the arguments; false with `error` naming the problem when they are
// not a valid deliver command.
bool parseDeliverOptions(const std::vector<std::string>& args, DeliverOptions* options,
                         std::string* error);

// "3,1,2": part numbers 1-255, repeats allowed, at least one.
bool parsePartList(const std::string& text, std::vector<int>* parts);

// "2024-02-29 23:59:58", optionally followed by a zone "+05:30" / "-03:00"
// (a multiple of 15 minutes, at most 19:45); without one the zone is +00:00.
// Years 2000-2099, the ones a time stamp's two digits can hold here.
bool parseTimeStamp(const std::string& text, PduTime* time);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_DELIVER_OPTIONS_H_
