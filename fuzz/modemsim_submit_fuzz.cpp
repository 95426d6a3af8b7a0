// Fuzz target: the simulated modem's SUBMIT reader and its log line on
// arbitrary PDU text. A SUBMIT that is read must give a concatenation
// element within its ranges and a coding the log knows; the log line is
// always one line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/modemsim/submit_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string pdu(reinterpret_cast<const char*>(data), size);
    modemsim::SubmitSummary summary;
    if (modemsim::readSubmit(pdu, &summary)) {
        FUZZ_CHECK(summary.coding == "gsm7" || summary.coding == "ucs2" ||
                   summary.coding == "8bit");
        if (summary.concatenated) {
            FUZZ_CHECK(summary.reference >= 0 &&
                       summary.reference <= (summary.reference16 ? 0xFFFF : 0xFF));
            FUZZ_CHECK(summary.count >= 0 && summary.count <= 255);
            FUZZ_CHECK(summary.part >= 0 && summary.part <= 255);
        }
    }
    const std::string line = modemsim::describeSubmit(pdu);
    FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
    return 0;
}
