// SmsMessage::readFrom: reading a message file into the record.
#include <istream>

#include "sms/message_line_reader.h"
#include "sms/sms_message.h"

namespace {

// Lines 4 and 6 to 9 hold one integer each and are read with this limit.
constexpr size_t kIntegerLineLimit = 99;

}  // namespace

void SmsMessage::readFrom(std::istream& in) {
    MessageLineReader reader(in);

    // Lines 1 and 2 are read even at the end of the file (they become empty).
    // An over-long number line is cut to its field and the rest of that line
    // is skipped, so the lines after it are still read.
    reader.readCutLine(sender, sizeof(sender));
    reader.readCutLine(recipient, sizeof(recipient));

    if (reader.atEnd()) {
        text[0] = '\0';
    } else {
        reader.readLine(text, sizeof(text) - 1);
    }

    char line[kIntegerLineLimit + 1];
    reference = reader.atEnd() ? 0 : reader.readIntegerLine(line, kIntegerLineLimit);

    if (reader.atEnd()) {
        timeStamp[0] = '\0';
    } else {
        reader.readCutLine(timeStamp, sizeof(timeStamp));
    }

    triesLeft = reader.atEnd() ? 6 : reader.readIntegerLine(line, kIntegerLineLimit);
    pduType = reader.atEnd() ? -1 : reader.readIntegerLine(line, kIntegerLineLimit);
    status = reader.atEnd() ? 0 : reader.readIntegerLine(line, kIntegerLineLimit);
    userDataHeader = reader.atEnd() ? 0 : reader.readIntegerLine(line, kIntegerLineLimit);
}
