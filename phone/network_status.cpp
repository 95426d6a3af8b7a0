// GsmModem's network check: see phone/network_status.h.
#include "phone/network_status.h"

#include <mutex>
#include <string_view>

#include "phone/gsm_modem.h"
#include "phone/reply_lines.h"

namespace {

// kRefused keeps the command from being sent again on this line; kOther leaves it to be asked on
// the next check.
enum class Answer { kOk, kRefused, kOther };

// How the last exchange ended: OK, a refusal that will not change on this
// line, or another outcome (no answer, an error that may pass).
Answer lastAnswer(const GsmModem& modem) {
    // Any other ending, such as none at all, is kOther.
    if (modem.lastEnding() != Ending::kFinalResult) return Answer::kOther;
    std::string_view reply(modem.replyText(), static_cast<size_t>(modem.replyTextLength()));
    ReplyEnding ending = findEnding(reply, 0, false);
    if (ending.kind != Ending::kFinalResult) return Answer::kOther;
    std::string_view line = reply.substr(ending.begin, ending.end - ending.begin);
    if (line == "OK") return Answer::kOk;
    // Exact lines only: "+CME ERROR: 14" or any code other than 3 and 4 is kOther, an error that
    // may pass.
    static constexpr std::string_view kRefusals[] = {
        "ERROR",          "COMMAND NOT SUPPORT", "+CME ERROR: 3", "+CME ERROR: 4",
        "+CME ERROR: operation not allowed", "+CME ERROR: operation not supported"};
    for (std::string_view refusal : kRefusals) {
        if (line == refusal) return Answer::kRefused;
    }
    return Answer::kOther;
}

// Sends `command` unless refused before; the reply when answered OK.
std::optional<std::string_view> ask(GsmModem& modem, const char* command, bool& refused) {
    if (refused) return std::nullopt;
    const char* reply = modem.sendCommand(command);
    switch (lastAnswer(modem)) {
        case Answer::kOk:
            return std::string_view(reply, static_cast<size_t>(modem.replyTextLength()));
        case Answer::kRefused:
            refused = true;
            return std::nullopt;
        case Answer::kOther:
            return std::nullopt;
    }
    return std::nullopt;
}

// Each query has its own refusal flag. The result is nothing when the query was refused now or
// before, or did not end in OK.
std::optional<Registration> askRegistration(GsmModem& modem, NetworkQueries& queries, bool eps) {
    std::optional<std::string_view> reply =
        ask(modem, eps ? "AT+CEREG?" : "AT+CREG?", eps ? queries.ceregRefused : queries.cregRefused);
    if (!reply) return std::nullopt;
    return parseRegistration(*reply, eps, true);
}

}  // namespace

NetworkStatus GsmModem::checkNetwork() {
    // The link is held for the whole check, so no other command comes between a send and the
    // reading of its reply.
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    NetworkQueries& queries = networkQueries;
    NetworkStatus status;
    // A modem that lets a command go unanswered is not asked the rest: each
    // would cost a command time-out.
    if (!queries.operatorFormatAsked) {
        sendCommand("AT+COPS=3,0");
        // Unanswered: the flag stays false, so the next check sends it again, and the status is
        // left unknown.
        if (lastEnding() == Ending::kNone) return status;
        queries.operatorFormatAsked = true;
    }

    const bool firstEps = queries.epsFirst;
    std::optional<Registration> first = askRegistration(*this, queries, firstEps);
    if (lastEnding() == Ending::kNone) return status;
    std::optional<Registration> second;
    // This is also true when the first query gave nothing.
    if (first != Registration::kHome) {
        second = askRegistration(*this, queries, !firstEps);
        if (lastEnding() == Ending::kNone) return status;
    }
    if (first && second) {
        status.registration = betterRegistration(*first, *second);
    } else {
        status.registration = first ? first : second;
    }
    // The order flips only when the second query said registered and the first had not said home.
    // After CREG 2 and CEREG 1, the next check asks AT+CEREG? first and, hearing home, skips
    // AT+CREG?.
    if (second && isRegistered(*second) && !(first && *first == Registration::kHome)) {
        queries.epsFirst = !firstEps;
    }

    if (std::optional<std::string_view> reply = ask(*this, "AT+CSQ", queries.csqRefused)) {
        status.signalDbm = parseSignalDbm(*reply);
    }
    // A refused AT+CSQ is not sent later, so this guard is passed over. Otherwise a silent AT+CSQ
    // ends the check before the operator is asked.
    if (!queries.csqRefused && lastEnding() == Ending::kNone) return status;

    const bool registered = status.registration && isRegistered(*status.registration);
    // The operator is due on the line's first check, on any change of registration (known to
    // unknown included), and while a registered modem's name is empty.
    const bool operatorDue = !queries.checked || status.registration != queries.registration ||
                             (registered && queries.operatorName.empty());
    if (operatorDue) {
        // Cleared first, so a refused or unanswered AT+COPS? leaves "" rather than the previous
        // operator.
        queries.operatorName.clear();
        if (std::optional<std::string_view> reply = ask(*this, "AT+COPS?", queries.copsRefused)) {
            queries.operatorName = parseOperatorName(*reply).value_or("");
        }
    }
    status.operatorName = queries.operatorName;
    // Only a check that was not cut short gets here, so the next check compares against the last
    // complete one.
    queries.checked = true;
    queries.registration = status.registration;
    return status;
}

int GsmModem::lastSendRefusal() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    // The code of a +CMS ERROR in the last reply, e.g. 331, or -1 when the reply has none, as the
    // tests expect.
    return parseCmsError(std::string_view(reply, static_cast<size_t>(replyLength)));
}

int GsmModem::lastSendCmeError() {
    std::lock_guard<std::recursive_mutex> hold(linkLock);
    // The same for a +CME ERROR.
    return parseCmeError(std::string_view(reply, static_cast<size_t>(replyLength)));
}
