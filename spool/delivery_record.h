// The delivery record of a sent file (delivery tracking, reportWindow): two
// lines after all its others, written when a status report on the message
// comes, and rewritten (not added again) by each later one:
//
//   Delivery: pending 2026-12-16 06:01:02
//   Delivery parts: delivered -
//
// The message's state (delivered, pending or failed) and the local time of
// the report that set it; then each part's state in part order, "-" for a
// part without a report yet. Every other line of the file stays as it was.
//
// The sent file is replaced whole: the new text is written and synced under
// the hidden name .delivery.NAME beside it, given the old file's
// modification time (the time it was sent), and renamed over it; the folder
// is synced. A stop before the rename leaves the old file and a stray
// .delivery.NAME, which removeStrayDeliveryCopies takes away.
#ifndef TALVO_SPOOL_DELIVERY_RECORD_H_
#define TALVO_SPOOL_DELIVERY_RECORD_H_

#include <ctime>
#include <string>
#include <vector>

#include "util/log_sink.h"

constexpr const char kDeliveryLinePrefix[] = "Delivery: ";
constexpr const char kDeliveryPartsLinePrefix[] = "Delivery parts: ";
constexpr const char kDeliveryCopyPrefix[] = ".delivery.";

// `fileText` without its delivery lines, then the two lines for `state` at
// `when` (local time) and `parts` (a part's state name, "" for none).
std::string withDeliveryRecord(const std::string& fileText, const std::string& state,
                               std::time_t when, const std::vector<std::string>& parts);

// The message's state name from a file's "Delivery:" line ("delivered",
// "pending", "failed"); "" when it has none.
std::string readDeliveryState(const std::string& fileText);

// Each part's state name from a file's "Delivery parts:" line ("" for "-");
// empty when it has none.
std::vector<std::string> readDeliveryParts(const std::string& fileText);

// Replaces the sent file at `path` by `text` as described above; false,
// logged, when it could not (the old file then stays as it was).
bool replaceSentFile(const std::string& path, const std::string& text, const LogSink& log);

// Removes the .delivery.NAME copies a stop left in `folderPath`.
void removeStrayDeliveryCopies(const std::string& folderPath,
                               const std::vector<std::string>& hiddenNames);

#endif  // TALVO_SPOOL_DELIVERY_RECORD_H_
