// NetworkReplies: what a modem's answers to the network queries say, read
// from the text of the answer (3GPP TS 27.007): the registration state of
// AT+CREG? and AT+CEREG? (also of their unsolicited +CREG: / +CEREG:
// lines), the signal of AT+CSQ in dBm, and the operator name of AT+COPS?.
// Pure functions: no I/O, any text is taken.
#ifndef TALVO_PHONE_NETWORK_REPLIES_H_
#define TALVO_PHONE_NETWORK_REPLIES_H_

#include <optional>
#include <string>
#include <string_view>

// The <stat> of +CREG / +CEREG.
enum class Registration {
    kNotRegistered = 0,  // not registered, not searching
    kHome = 1,           // registered, home network
    kSearching = 2,      // not registered, searching
    kDenied = 3,         // registration denied
    kUnknown = 4,        // the modem does not know
    kRoaming = 5,        // registered, roaming
};

// True for home and roaming: messages can go out.
bool isRegistered(Registration registration);
// The better of two states: registered over not, home over roaming;
// among states that are not registered, the first.
Registration betterRegistration(Registration first, Registration second);

// The <stat> of the first "+CREG: " (or, with `eps`, "+CEREG: ") line of
// `reply`. A query answer holds "<n>,<stat>[,...]", an unsolicited line
// "<stat>[,...]": with `queryAnswer` the second number is the state.
// Nothing when there is no such line or its state is not 0 to 5 (the
// SMS-only states 6 to 10 of E-UTRAN count as their plain ones: 6 home,
// 7 roaming, 8 emergency only as not registered, 9 home, 10 roaming).
std::optional<Registration> parseRegistration(std::string_view reply, bool eps, bool queryAnswer);

// The signal of the first "+CSQ: <rssi>,<ber>" line of `reply` in dBm:
// rssi 0 is -113 dBm or less, 1 is -111, 2 to 30 are -109 to -53 in steps
// of 2, 31 is -51 or more. Nothing for 99 (not known), another number or
// no such line.
std::optional<int> parseSignalDbm(std::string_view reply);

// The operator of the first "+COPS: <mode>[,<format>,"<oper>"[,<AcT>]]"
// line of `reply`: the text between the quotes of <oper>, as the modem
// gave it. Nothing when the line holds no operator (not registered: only
// "<mode>") or there is no such line.
std::optional<std::string> parseOperatorName(std::string_view reply);

// The <err> of a "+CMS ERROR: <err>" line of `reply`; -1 without one (or
// when its error is a text).
int parseCmsError(std::string_view reply);
// The same for a "+CME ERROR: <err>" line (numeric errors, AT+CMEE=1).
int parseCmeError(std::string_view reply);

#endif  // TALVO_PHONE_NETWORK_REPLIES_H_
