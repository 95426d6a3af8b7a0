// ReceivedParts: the parts of multi-part messages received in UTF-8 mode,
// kept in the parts folder until their message can be filed in the inbox as
// one joined message.
//
// Files in the parts folder (KEY names one message: "n" and the sender's
// digits, or "x" and the sender in hex when it holds anything but "+" and
// digits; "-", the concatenation reference; "-", the part count):
//   KEY.P       part P, the part's own message file (UTF-8 form). Its
//               modification time is when it was taken off the SIM. It is
//               written under a hidden name and renamed into place without
//               replacing anything, so a part that comes twice is kept once.
//   KEY.joined  the message was filed in the inbox under the name on its
//               first line; kept for partTimeout seconds so that a late copy
//               of one of its parts is dropped, not filed again.
//
// A message is filed when all its parts are there, or with the parts that
// came (each missing part's place marked) once its first part is
// partTimeout seconds old. Its inbox name, KEY-T (T: when its first part was
// taken), follows from its parts, so a restart files it under the same name.
// The order of the steps makes a kill at any moment harmless: the inbox
// file's lock is created, then KEY.joined, then the file is written and its
// lock removed, and only then are the parts removed. A lock found at the
// start means the file is unfinished and is written again; KEY.joined naming
// the file without its lock means it was filed (and perhaps already taken
// by a reader), so the parts still there are only removed. Those may be
// some of them only, so the name is taken from KEY.joined, not worked out
// again: without the part taken first it would come out different.
#ifndef TALVO_SPOOL_RECEIVED_PARTS_H_
#define TALVO_SPOOL_RECEIVED_PARTS_H_

#include <ctime>
#include <functional>
#include <string>

#include "util/log_sink.h"
#include "spool/spool.h"
#include "sms/user_data_header.h"
#include "spool/unicode_message_file.h"

class ReceivedParts {
  public:
    enum class Kept {
        kKept,       // written durably: its slot may be freed
        kDuplicate,  // that part is already here or its message was filed lately
        kFailed,     // not written: the slot must stay
    };

    ReceivedParts(const Spool& spool, const LogSink& log, int partTimeoutS);

    // Keeps `part`, part concat.number of concat.count of its message.
    Kept keep(const UnicodeMessage& part, const ConcatInfo& concat);

    // Called with the inbox path and the sender of each message filed.
    using FiledHook = std::function<void(const std::string& path, const std::string& sender)>;

    // Files every message whose parts are all here, and every one whose first
    // part was taken partTimeout seconds or more before `now`; forgets filed
    // messages partTimeout seconds after they were filed.
    void fileReady(std::time_t now, const FiledHook& filed = nullptr);

    // The key of a sender's message (see above).
    static std::string keyOf(const std::string& sender, int reference, int count);

  private:
    struct Message;

    // Removes the parts of a message that KEY.joined shows filed; false
    // when it does not.
    bool removeFiledParts(const Message& message);
    bool fileJoined(const Message& message, const FiledHook& filed);
    // True when the file is in the inbox, written now (`written` set) or
    // before a restart.
    bool writeJoined(const std::string& inboxPath, const std::string& markerPath,
                     const std::string& inboxName, const std::string& form, bool& written);
    std::string partsPath(const std::string& name) const;

    const Spool& spool;
    const LogSink& log;
    int partTimeoutS;
};

#endif  // TALVO_SPOOL_RECEIVED_PARTS_H_
