// FiledPduRecord: the received PDUs the daemon filed last, kept in one file
// of the spool (SPOOL/instance.NAME.filed) so that they outlive the
// process. A source of received messages may hand the same PDU over again
// after the daemon filed it: a SIM slot whose delete was not done (the
// daemon was killed, or the modem restarted or refused the delete), a
// message handed over directly whose acknowledgement never reached the
// network. A restarted daemon that finds such a PDU in the record frees the
// slot, or acknowledges the delivery, without filing the message twice.
//
// Each entry is written and synced (with its folder, when the file is new)
// by add*() before the caller gives the source up: a stop between the
// message's filing and that sync is the only moment at which a message may
// still be filed twice.
//
// At most kKept entries of each kind are remembered, the newest; the file
// is written again (a new file renamed over it) once it holds several times
// that. Opened without following links or waiting; anything other than a
// regular file with one name at the path is neither read nor written (the
// record then lives in memory only, and add*() says so). Malformed lines
// are skipped, and at most kMostBytes are read.
#ifndef TALVO_SPOOL_FILED_PDU_RECORD_H_
#define TALVO_SPOOL_FILED_PDU_RECORD_H_

#include <cstddef>
#include <deque>
#include <string>

class FiledPduRecord {
  public:
    static constexpr size_t kKept = 64;
    static constexpr size_t kMostBytes = 512 * 1024;

    // A message read from a slot of a store ("" for the current one).
    struct Slot {
        std::string store;
        int index = 0;
        std::string pdu;
    };
    // A message handed over directly, filed at `filedAt` (seconds since the
    // epoch).
    struct Direct {
        std::string pdu;
        long long filedAt = 0;
    };

    // Reads what an earlier run left at `path`.
    explicit FiledPduRecord(std::string path);

    const std::deque<Slot>& slots() const { return slotEntries; }
    const std::deque<Direct>& directs() const { return directEntries; }

    // Remember an entry and make it durable; false when the file could not
    // be written (the entry is remembered in memory all the same).
    bool addSlot(const std::string& store, int index, const std::string& pdu);
    bool addDirect(const std::string& pdu, long long filedAt);

    const std::string& path() const { return filePath; }

  private:
    void load();
    bool append(const std::string& line);
    bool writeAnew();

    std::string filePath;
    std::deque<Slot> slotEntries;
    std::deque<Direct> directEntries;
    size_t linesInFile = 0;
};

// The record's file name for instance `instance` (see instanceNameFor).
std::string filedPduRecordName(const std::string& instance);

#endif  // TALVO_SPOOL_FILED_PDU_RECORD_H_
