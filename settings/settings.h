// Settings: everything the settings file sets, as the values the programs
// use. A default-constructed record holds the built-in defaults, the values
// of every key a file leaves out. settings_file.h fills it from a file.
//
// Texts set by the file are kept at most as long as the daemon has always
// kept them (kLongest* below): a longer command or number is cut, a longer
// path is refused instead, since a cut path names another file.
#ifndef TALVO_SETTINGS_SETTINGS_H_
#define TALVO_SETTINGS_SETTINGS_H_

#include <cstddef>
#include <string>
#include <vector>

// The group [messages], which both the daemon and talvo-sendsms read: how
// message files hold their text (charset) and the limits of long messages.
enum class MessageCharset {
    kLatin1,  // one byte a character, one SMS a file
    kUtf8,    // UTF-8 text with escaped line breaks, UCS-2 and multi-part messages
};

struct MessageSettings {
    static constexpr int kDefaultMaxParts = 6;
    static constexpr int kHighestMaxParts = 255;
    static constexpr int kDefaultPartTimeoutS = 600;

    MessageCharset charset = MessageCharset::kLatin1;
    // The most parts a sent text may take, 1 to kHighestMaxParts.
    int maxParts = kDefaultMaxParts;
    // Seconds the daemon waits for the missing parts of a received message
    // before it files what came, from 1.
    int partTimeoutS = kDefaultPartTimeoutS;

    // Bounds on the received parts kept while their messages are gathered;
    // a part past one is filed as a message of its own.
    static constexpr int kDefaultKeptPartsPerSender = 300;
    static constexpr int kDefaultKeptParts = 3000;
    static constexpr int kDefaultKeptPartBytes = 4 * 1024 * 1024;
    int keptPartsPerSender = kDefaultKeptPartsPerSender;
    int keptParts = kDefaultKeptParts;
    int keptPartBytes = kDefaultKeptPartBytes;

    bool isUtf8() const { return charset == MessageCharset::kUtf8; }
};

// Hardware flow control on the serial line: RTS/CTS (as the daemon always
// used) or none, for a modem wired with three wires.
enum class FlowControl { kRtsCts, kNone };

// How the daemon learns of received messages: kSlots reads slots 1 to
// memorySize on every pass; kNotify has the phone announce them
// (notifyCommand) and otherwise checks the store every pollIntervalS seconds.
enum class ReadMode { kSlots, kNotify };

// The group [hooks]: for each message event, the program to run and its
// words (empty: no hook for that event); how long a hook may run and how
// many run at once.
struct HookSettings {
    static constexpr int kDefaultTimeoutS = 60;
    static constexpr int kMaxTimeoutS = 86400;
    static constexpr int kDefaultParallel = 4;
    static constexpr int kMaxParallel = 64;
    static constexpr int kDefaultQueue = 1000;
    static constexpr int kMaxQueue = 1000000;
    // The longest hook value, in characters.
    static constexpr size_t kLongestValue = 1024;

    std::vector<std::string> received;
    std::vector<std::string> report;
    std::vector<std::string> sent;
    std::vector<std::string> failed;
    // Delivery tracking (reportWindow): a sent message finally delivered,
    // or failed for good.
    std::vector<std::string> delivered;
    std::vector<std::string> undelivered;
    int timeoutS = kDefaultTimeoutS;
    int parallel = kDefaultParallel;
    // Events waiting for their hook at most; one past it is logged, not run.
    int queue = kDefaultQueue;

    // True when at least one event has a hook.
    bool any() const;
};

// The group [log]: what the journal gets (error, warning, info, debug; the
// dialogue with the phone only at debug) and whether the event log file
// SPOOL/logs/smslog is kept.
enum class LogLevel { kError = 3, kWarning = 4, kInfo = 6, kDebug = 7 };

struct LogSettings {
    LogLevel level = LogLevel::kInfo;
    bool eventLogFile = true;
};

struct Settings {
    // The longest texts kept, in characters.
    static constexpr size_t kLongestDeviceFile = 255;  // longer: refused
    // The daemon's longest fixed path below the spool, the event log's
    // "/logs/smslog", must fit in 255 characters. Longer: refused.
    static constexpr size_t kLongestSpool = 243;
    static constexpr size_t kLongestCommand = 254;        // init1..3, notifyCommand: cut
    static constexpr size_t kLongestNumberText = 39;      // speed and the phone numbers: cut
    static constexpr size_t kLongestMemorySizeText = 11;  // memorysize: cut
    // The longest Prometheus file path, in characters; longer: not used.
    static constexpr size_t kLongestPrometheusPath = 4095;

    static constexpr const char* kDefaultDeviceFile = "/dev/tty0";
    static constexpr int kDefaultSpeed = 19200;
    static constexpr const char* kDefaultInit = "AT";
    static constexpr int kDefaultMemorySize = 10;
    static constexpr const char* kDefaultNotifyCommand = "AT+CNMI=2,1,0,2,0";
    static constexpr int kDefaultPollIntervalS = 30;
    static constexpr int kDefaultSendPauseMs = 2000;
    static constexpr const char* kDefaultServiceCenter = "+15550000001";
    static constexpr const char* kDefaultPhoneNumber = "+15550000000";
    static constexpr const char* kDefaultSpool = "/var/sms";

    // [gsmDevice]
    std::string deviceFile = kDefaultDeviceFile;
    // The line speed in bit/s the serial line is set to: one of the speeds
    // from 50 to 19200 the line offers as given, 38400 for any other value.
    int speed = kDefaultSpeed;
    std::string init1 = kDefaultInit;
    std::string init2 = kDefaultInit;
    std::string init3 = kDefaultInit;
    int memorySize = kDefaultMemorySize;  // SIM slots 1 to this are read
    ReadMode readMode = ReadMode::kSlots;
    std::string notifyCommand = kDefaultNotifyCommand;
    int pollIntervalS = kDefaultPollIntervalS;  // from 1
    int sendPauseMs = kDefaultSendPauseMs;      // from 0
    // The SIM's PIN (4 to 8 digits), entered only when the SIM asks for it;
    // empty: none.
    std::string pin;
    // The program (and its words) that resets the modem when its set-up
    // keeps failing; empty: the modem is sent AT+CFUN=1,1.
    std::vector<std::string> resetCommand;
    // The line's exact rate in bit/s (baudRate), one of the rates
    // util/baud_rates.h names, used instead of `speed`; 0 when the file
    // gives none, and `speed` sets the line.
    int baudRate = 0;
    FlowControl flowControl = FlowControl::kRtsCts;
    // Sending: the longest wait for the phone's answer to a sent PDU, the
    // sends a message gets in all, and the seconds between two returns of
    // the waiting folder to the outbox. Each a whole number in its range;
    // another value is refused.
    static constexpr int kDefaultSendTimeoutS = 180;
    static constexpr int kMaxSendTimeoutS = 3600;
    static constexpr int kDefaultTries = 6;
    static constexpr int kMaxTries = 255;
    static constexpr int kDefaultRetryIntervalS = 900;
    static constexpr int kMaxRetryIntervalS = 86400;
    int sendTimeoutS = kDefaultSendTimeoutS;
    int tries = kDefaultTries;
    int retryIntervalS = kDefaultRetryIntervalS;
    // Delivery tracking: the hours a sent message waits for its delivery
    // reports; 0, off, keeps sent files and reports as they always were.
    // When on, a sent file also lists every reference its parts were
    // accepted under (spool/acceptance_record.h).
    static constexpr int kMaxReportWindowH = 8760;
    int reportWindowH = 0;
    // [phoneNumbers]
    // Empty: the SIM's own service centre (a zero-length address in the PDU).
    std::string serviceCenter = kDefaultServiceCenter;
    std::string phoneNumber = kDefaultPhoneNumber;
    // [directories]
    std::string spool = kDefaultSpool;
    // [messages]
    MessageSettings messages;
    // [hooks]
    HookSettings hooks;
    // [status] prometheus: empty, no Prometheus file.
    std::string prometheusPath;
    // [log]
    LogSettings log;
};

#endif  // TALVO_SETTINGS_SETTINGS_H_
