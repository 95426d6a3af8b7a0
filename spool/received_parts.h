// ReceivedParts: the parts of multi-part messages received in UTF-8 mode,
// kept in the parts folder until their message can be filed in the inbox as
// one joined message.
//
// KEY names the parts a sender sent under one concatenation reference: "n"
// and the sender's digits, or "x" and the sender in hex when it holds
// anything but "+" and digits; "-", the reference; "-", the part count.
// Senders reuse references (there are only 256), so one KEY may stand for
// several messages at once: each is kept as its own instance ID, which is
// KEY for the first and KEY.I (I = 2, 3, ...) for the others.
//
// Files in the parts folder, each written once and never replaced:
//   ID.P        part P: the part's own message file (UTF-8 form) and a
//               tenth line "pdu HEX", the PDU as the phone gave it. Written
//               under a hidden name and renamed into place.
//   ID.filing   while the message is being written into the inbox: the
//               inbox name drawn for it.
//   ID.joined   the message was filed in the inbox under the name on its
//               first line; then "sent STAMP", its first part's
//               service-centre time, and a line "P HEX" for each part it
//               holds.
//   ID.lateP    part P came after its message was filed without it and was
//               filed as a message of its own: the inbox name, then HEX.
// The records are kept kRecordKeptS seconds (partTimeout when longer) after
// they were written.
//
// Which message a part belongs to:
//   - a part whose PDU is the very PDU of a part kept or filed under its KEY
//     (while the records are kept) is a copy: it is dropped;
//   - otherwise it joins a message of its KEY still being gathered that
//     lacks that part number (of several, the one whose parts bear the
//     nearest service-centre time);
//   - otherwise, when a message of its KEY was filed lately without that
//     part, its first part sent within kSameMessageWindowS of this one, the
//     part is filed at once as a message of its own, its text led by
//     "[late part P of N of message NAME]": a filed message is never
//     rewritten, and the reader learns where the text belongs;
//   - otherwise it starts another message under its KEY (a reference
//     reused). Past kMaxMessagesPerKey gathered at once, the part is filed
//     alone, led by "[part P of N]".
// Before a part is kept, the store's limits are checked (Limits): the parts
// kept from its sender, the parts kept in all, the bytes of the parts
// folder. When keeping it would pass one, the part is filed alone as above,
// led by "[part P of N]", and not kept.
//
// A message is filed when all its parts are there, or with the parts that
// came once its first part is partTimeout seconds old: a missing part's
// place is marked "[part P of N missing]", a run of missing parts
// "[parts P to Q of N missing]". Joined messages get fresh random inbox names like
// every other inbox file; the inbox file and its lock are created
// exclusively, so a name someone else took is never used, and whatever
// stands in the inbox is never taken for the daemon's own output: only the
// ID.joined record says that a message was filed.
//
// Ages run on a clock that does not jump with the wall clock (PartClock).
// An entry this object has not seen arrive (found at start-up) is dated from
// its file time, its age bounded to 0..partTimeout, once.
//
// The order of the steps makes a stop at any moment harmless: ID.filing is
// written, the inbox file's lock and then the file are created and synced,
// ID.joined is written, the lock is removed, then ID.filing and the parts.
// At the next pass an ID.filing without a record naming its file means the
// file is unfinished: the file and its lock are removed (only when the lock
// stands, so a name never taken is left alone) and the message is filed
// again; with the record, only a leftover lock is removed, and the parts.
#ifndef TALVO_SPOOL_RECEIVED_PARTS_H_
#define TALVO_SPOOL_RECEIVED_PARTS_H_

#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "sms/user_data_header.h"
#include "spool/spool.h"
#include "spool/unicode_message_file.h"
#include "util/log_sink.h"

// The clocks the part time-outs are measured on.
struct PartClock {
    // Milliseconds that never jump (the boot clock in the daemon).
    std::function<long long()> steadyMs;
    // The wall clock, only to date files found at start-up.
    std::function<std::time_t()> wallNow;

    static PartClock system();
};

class ReceivedParts {
  public:
    // Messages of one KEY gathered at once, at most.
    static constexpr int kMaxMessagesPerKey = 16;
    // How long the records of a filed message are kept at least: copies and
    // late parts are recognised for that long.
    static constexpr int kRecordKeptS = 86400;
    // Parts whose service-centre times lie further apart than this are not
    // taken for parts of one message when a part comes late.
    static constexpr int kSameMessageWindowS = 600;

    // Bounds on what the parts folder holds; a part past one is filed alone.
    struct Limits {
        int perSender = 300;                  // parts kept from one sender
        int total = 3000;                     // parts kept in all
        long long bytes = 4LL * 1024 * 1024;  // bytes of the parts folder's files
    };

    enum class Kept {
        kKept,        // written durably: its slot may be freed
        kDuplicate,   // an exact copy of a part kept or filed lately
        kFiledAlone,  // filed in the inbox as a message of its own
        kFailed,      // not written: the slot must stay
    };

    // Called with the inbox path and the sender of each message filed.
    using FiledHook = std::function<void(const std::string& path, const std::string& sender)>;

    ReceivedParts(const Spool& spool, const LogSink& log, int partTimeoutS,
                  PartClock clock = PartClock::system());

    // Keeps `part`, part concat.number of concat.count of its message;
    // `pdu` is its PDU in hexadecimal as the phone gave it.
    Kept keep(const UnicodeMessage& part, const ConcatInfo& concat, const std::string& pdu,
              const FiledHook& filed = nullptr);

    // Files every message whose parts are all here, and every one whose first
    // part was taken partTimeout seconds ago or more; forgets records
    // kRecordKeptS seconds (or partTimeout) after they were written.
    void fileReady(const FiledHook& filed = nullptr);

    // Replaces the default limits.
    void setLimits(const Limits& newLimits) { limits = newLimits; }

    // The key of a sender's message (see above).
    static std::string keyOf(const std::string& sender, int reference, int count);

  private:
    struct Message;
    using Messages = std::map<int, Message>;  // by instance number

    std::map<std::string, Messages> scan();
    long long ageMs(const std::string& name, long long now);
    bool isCopy(const Message& message, int number, const std::string& pdu,
                const std::string& form);
    Kept keepIn(const std::string& id, const UnicodeMessage& part, const ConcatInfo& concat,
                const std::string& pdu);
    // The limit that keeping `bytes` more from the sender of `key` would
    // pass, as "SETTING = VALUE", or "".
    std::string limitPassed(const std::string& key, size_t bytes) const;
    // Files a part alone: late (`filedAs` names its message), past kMaxMessagesPerKey
    // (`filedAs` and `limit` empty) or past `limit`.
    Kept fileAlone(const UnicodeMessage& part, const ConcatInfo& concat, const std::string& pdu,
                   const std::string& id, const std::string& filedAs, const FiledHook& filed,
                   const std::string& limit = "");
    void finishStopped(const Message& message);
    bool fileJoined(const Message& message, const FiledHook& filed);
    // Writes `form` into the inbox under a new name, then the record
    // `recordName` of message `id`: the name and `recordLines`. The name, or
    // "" when nothing was filed.
    std::string fileExclusively(const std::string& id, const std::string& form,
                                const std::string& recordName, const std::string& recordLines);
    std::string partsPath(const std::string& name) const;
    // Removes the entry `name` of the parts folder, and what is known of it.
    void removeEntry(const std::string& name);

    const Spool& spool;
    const LogSink& log;
    int partTimeoutS;
    Limits limits;
    PartClock clock;
    // When each entry of the parts folder was written, on clock.steadyMs.
    std::map<std::string, long long> writtenMs;
};

#endif  // TALVO_SPOOL_RECEIVED_PARTS_H_
