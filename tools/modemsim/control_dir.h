// ControlDir: the simulated modem's control directory, through which other
// programs see and steer it while it runs:
//
//   DIR/device   the pseudo-terminal path
//   DIR/slots    the number of SIM slots
//   DIR/mode     the runtime flags, one per line (re-read before every command)
//   DIR/sim/N    SIM slot N as one line "<stat> <PDU hex>"; absent = empty
//   DIR/me/N, DIR/sr/N  the same for the phone's own store and the status-report
//                store, when the modem has them (message_stores.h)
//   DIR/settings the real-modem behaviours asked for (modem_settings.h)
//   DIR/late     answers to give late (late_answers.h)
//   DIR/urc      unsolicited result codes to send (urc_list.h)
//   DIR/log      one line per event: "CMD <command>", "PDU <hex>", "ACCEPTED mr=<ref> ...",
//                "REFUSED err=<n> ...", "WARN <text>", ...
//   DIR/concat-ref  the next concatenation reference `deliver` hands out
//
// The log is appended to; DIR/late, DIR/urc and DIR/concat-ref are changed in
// place under a lock (control_list.h); every other file is replaced whole
// (written to a temporary file and renamed), so a reader never sees half a
// file. DIR/mode is changed under a lock on DIR/mode.lock, since the modem
// itself counts a refuse-send flag down in it.
#ifndef TALVO_TOOLS_MODEMSIM_CONTROL_DIR_H_
#define TALVO_TOOLS_MODEMSIM_CONTROL_DIR_H_

#include <functional>
#include <string>
#include <vector>

namespace modemsim {

// What AT+CMGR answers for an empty slot: modems differ.
enum class EmptySlotAnswer {
    kOk,        // "OK"
    kError,     // "ERROR"
    kCmsError,  // "+CMS ERROR: 321" (invalid memory index)
    kCmeError,  // "+CME ERROR: 22" (not found)
};

// What AT+CNMI=... answers: a modem that cannot announce refuses it.
enum class IndicationAnswer {
    kOk,        // "OK": taken
    kError,     // "ERROR"
    kCmsError,  // "+CMS ERROR: 303" (operation not supported)
};

// The switches that change how the modem answers.
struct ModemFlags {
    bool silent = false;         // answer nothing at all
    bool failSend = false;       // answer every submitted PDU with "+CMS ERROR: <sendError>"
    bool noEcho = false;         // do not echo command lines
    bool ignoreFirstAt = false;  // the first "AT" after the line is opened gets no answer
    bool cmgfError = false;      // answer "AT+CMGF=0" with "ERROR"
    bool slotsFromZero = false;  // the SIM's slots are 0..N-1, not 1..N
    bool noPrompt = false;       // AT+CMGS=<n> takes the PDU without sending "> "
    int latencyMs = 0;           // pause before every answer
    int refuseSend = 0;          // refuse the refuseSend-th next PDU, once (0: none)
    int sendError = 500;         // the +CMS ERROR code of a refused PDU
    EmptySlotAnswer emptySlot = EmptySlotAnswer::kOk;
    // What AT+CNMI=... answers (ok: it is taken), and whether the
    // indications it asks for are dropped instead of sent.
    IndicationAnswer cnmi = IndicationAnswer::kOk;
    bool dropIndications = false;

    // Sets one flag from its name ("silent", "latency=50", "empty=cms", ...);
    // false if unknown.
    bool set(const std::string& flag);
    // The number of the SIM's first slot: 0 or 1.
    int firstSlot() const { return slotsFromZero ? 0 : 1; }
    // One flag per line, in the form set() takes.
    std::string toText() const;
};

class ControlDir {
  public:
    static const int kDefaultSlots = 10;

    explicit ControlDir(std::string path);

    const std::string& path() const { return root; }
    // DIR/name
    std::string file(const std::string& name) const { return root + "/" + name; }

    // Creates DIR, DIR/sim, DIR/me and DIR/sr when missing.
    bool create(std::string* error) const;

    // Replaces DIR/name with `content` (a reader sees the old or the new file whole).
    bool writeFile(const std::string& name, const std::string& content) const;
    bool writeDevice(const std::string& devicePath) const;
    bool writeSlotCount(int slots) const;
    // The slot count the running modem wrote, or kDefaultSlots.
    int slotCount() const;

    bool writeFlags(const ModemFlags& flags) const;
    // Unknown lines are ignored; a missing file gives the default flags.
    ModemFlags readFlags() const;
    // Reads the flags, lets `change` edit them and writes them back when it
    // returns true, all under the mode lock; returns the flags as they are then.
    ModemFlags updateFlags(const std::function<bool(ModemFlags*)>& change) const;

    // The next concatenation reference from DIR/concat-ref, counting up; the
    // first one, when the file is absent, is drawn from the clock. The value
    // is 0-65535; an 8-bit reference is its low octet.
    int takeConcatReference() const;

    // The slot functions work on the folder `store` of DIR: "sim" (the
    // SIM), "me" or "sr" (message_stores.h).
    // False when slot n is empty or unreadable.
    bool readSlot(int n, int* stat, std::string* pdu, const std::string& store = "sim") const;
    // Stores into slot n, replacing what was there.
    bool storeSlot(int n, int stat, const std::string& pdu,
                   const std::string& store = "sim") const;
    // Stores into the lowest empty slot of first..first+slots-1 (never
    // replacing one that another writer fills at the same moment); returns
    // its number, or -1 when all are taken or the file cannot be written.
    int storeInFreeSlot(int stat, const std::string& pdu, int first, int slots,
                        const std::string& store = "sim") const;
    bool removeSlot(int n, const std::string& store = "sim") const;

    void appendLog(const std::string& line) const;

  private:
    std::string slotPath(int n, const std::string& store) const;
    bool writeWhole(const std::string& target, const std::string& content) const;

    std::string root;
};

// Reads a whole small file; false when it cannot be opened.
bool readFile(const std::string& path, std::string* content);

}  // namespace modemsim

#endif  // TALVO_TOOLS_MODEMSIM_CONTROL_DIR_H_
