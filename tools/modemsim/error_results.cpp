/*
 * Maps +CME ERROR codes to their texts and formats the two error final results. cmeError picks its
 * form from cmee, while cmsError always gives the number.
 */
#include "tools/modemsim/error_results.h"

namespace modemsim {

const char* cmeErrorText(int code) {
    switch (code) {
        case kCmeOperationNotAllowed:
            return "operation not allowed";
        case kCmeOperationNotSupported:
            return "operation not supported";
        // Codes 10 and 15 have no enum name and are written as numbers here.
        case 10:
            return "SIM not inserted";
        case kCmeSimPinRequired:
            return "SIM PIN required";
        case kCmeSimPukRequired:
            return "SIM PUK required";
        case kCmeSimFailure:
            return "SIM failure";
        case kCmeSimBusy:
            return "SIM busy";
        case 15:
            return "SIM wrong";
        case kCmeIncorrectPassword:
            return "incorrect password";
        case kCmeNotFound:
            return "not found";
        case kCmeNoNetworkService:
            return "no network service";
        // Any code not listed gives "unknown".
        default:
            return "unknown";
    }
}

std::string cmeError(int code, int cmee) {
    // cmee 0 hides the code entirely and 2 gives the text. Any other value, 1 or otherwise, gives
    // the number.
    if (cmee == 0) return "\r\nERROR\r\n";
    if (cmee == 2) return std::string("\r\n+CME ERROR: ") + cmeErrorText(code) + "\r\n";
    return "\r\n+CME ERROR: " + std::to_string(code) + "\r\n";
}

// There is no cmee argument, so this form never changes.
std::string cmsError(int code) { return "\r\n+CMS ERROR: " + std::to_string(code) + "\r\n"; }

}  // namespace modemsim
