// ErrorResults: the error final results of the simulated modem as AT+CMEE
// asks for them (3GPP TS 27.007 9.1): +CME ERROR as plain "ERROR" (0), as a
// number (1) or as its text (2, the texts of TS 27.007 9.2). +CMS ERROR
// (TS 27.005 3.2.5) is the SMS commands' own final result and is always a
// number, whatever AT+CMEE says.
#ifndef TALVO_TOOLS_MODEMSIM_ERROR_RESULTS_H_
#define TALVO_TOOLS_MODEMSIM_ERROR_RESULTS_H_

#include <string>

namespace modemsim {

// +CME ERROR codes the simulated modem gives (TS 27.007 9.2.1).
enum CmeError {
    kCmeOperationNotAllowed = 3,
    kCmeOperationNotSupported = 4,
    kCmeSimPinRequired = 11,
    kCmeSimPukRequired = 12,
    kCmeSimFailure = 13,
    kCmeSimBusy = 14,
    kCmeIncorrectPassword = 16,
    kCmeNotFound = 22,
    kCmeNoNetworkService = 30,
};

// +CMS ERROR codes (TS 27.005 3.2.5).
enum CmsError {
    kCmsOperationNotAllowed = 302,
    kCmsOperationNotSupported = 303,
    kCmsInvalidPduParameter = 304,
    kCmsSimPinRequired = 311,
    kCmsSimFailure = 313,
    kCmsSimBusy = 314,
    kCmsSimPukRequired = 316,
    kCmsInvalidMemoryIndex = 321,
    kCmsNoNetworkService = 331,
    kCmsNoCnmaExpected = 340,
    kCmsUnknownError = 500,
};

// "\r\n+CME ERROR: <code>\r\n" in the form `cmee` (0, 1 or 2) asks for.
std::string cmeError(int code, int cmee);
// "\r\n+CMS ERROR: <code>\r\n".
std::string cmsError(int code);
// The text TS 27.007 gives a +CME ERROR code; "unknown" for one it lacks here.
const char* cmeErrorText(int code);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_ERROR_RESULTS_H_
