// PortLock: the lock file by which programs that use a serial port keep out
// of each other's way (the convention of the Filesystem Hierarchy Standard,
// which minicom, pppd, gammu and others follow): LCK..NAME in /run/lock,
// NAME the device's name below /dev with "/" written as "_" (ttyUSB0,
// pts_3), holding the owner's process id as ten characters and a line feed.
// The device path is resolved first, so /dev/serial/by-id/... links and the
// device itself share one lock.
//
// A lock whose process no longer runs was left behind by a killed program:
// it is removed and taken. So is one whose process runs but, as far as its
// open files can be seen, does not have the port open, once the lock is
// older than the few seconds a program needs between taking the lock and
// opening the port (acquire waits for those seconds to pass, or for the
// holder to open the port, whichever comes first): the folder is writable by everyone, and a number planted there must
// not keep the daemon from its modem; and a holder whose line is closed
// (its modem went away) keeps its lock file but not the port, because the
// device's name may come back as another modem, which its own daemon must
// be able to take.
//
// Within one process, a second PortLock for a port the first holds gets
// kLocked too, but leaves the lock file to the first: releasing the second
// keeps it. The daemon holds its device's lock so for its whole life while
// the phone link takes and gives back its own with each open of the line. A lock folder that is missing or not writable
// leaves the port unlocked (the caller may say so); only a lock that a
// running process holds keeps the port from being used.
#ifndef TALVO_PHONE_PORT_LOCK_H_
#define TALVO_PHONE_PORT_LOCK_H_

#include <sys/types.h>

#include <string>

constexpr const char* kDefaultLockFolder = "/run/lock";

// The lock file's name for `devicePath` (resolved), e.g. "LCK..ttyUSB0".
std::string lockFileNameFor(const std::string& devicePath);

class PortLock {
  public:
    enum class Result {
        kLocked,       // the lock file is ours
        kHeld,         // a running process holds it: `holder` and `holderName` say which
        kNotLockable,  // the lock folder is missing or not writable: no lock taken
    };

    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Takes the lock of `devicePath` in `folder`. May wait up to the
    // opening time for a young lock's holder to open the port.
    Result acquire(const std::string& folder, const std::string& devicePath);
    // The seconds a lock's holder is given to open the port (10; tests
    // shorten it).
    void setOpeningSeconds(int seconds) { openingSeconds = seconds; }
    // Removes the lock file when this PortLock made it.
    void release();

    pid_t holder() const { return holderPid; }
    // The holder's command name as the kernel gives it, or "".
    const std::string& holderName() const { return holderCommand; }
    const std::string& path() const { return lockPath; }

  private:
    std::string lockPath;
    bool held = false;
    // The lock file, open for reading while held; -1 when not.
    int openLock = -1;
    pid_t holderPid = 0;
    std::string holderCommand;
    int openingSeconds = 10;
};

#endif  // TALVO_PHONE_PORT_LOCK_H_
