// The delivery record of a sent file: its two lines written after the
// others, replaced by the next report's, read back; and the sent file
// replaced whole, keeping its time.
#include "spool/delivery_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "util/testing/recording_log.h"
#include "util/testing/temp_dir.h"

namespace {

class DeliveryRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

const char kSent[] = "\n+36301234567\nhello\n17 18\n\n6\n-1\n0\n0\nReferences: 17 18\n";
// 2026-12-16 06:01:02 UTC.
constexpr std::time_t kWhen = 1797400862;

TEST_F(DeliveryRecordTest, LinesAreAddedOnceAndReplacedByTheNextReport) {
    const std::string first = withDeliveryRecord(kSent, "pending", kWhen, {"delivered", ""});
    EXPECT_EQ(first, std::string(kSent) +
                         "Delivery: pending 2026-12-16 06:01:02\n"
                         "Delivery parts: delivered -\n");
    EXPECT_EQ(withDeliveryRecord(first, "delivered", kWhen + 60, {"delivered", "delivered"}),
              std::string(kSent) +
                  "Delivery: delivered 2026-12-16 06:02:02\n"
                  "Delivery parts: delivered delivered\n");
    // A file without its last line feed keeps its lines whole.
    EXPECT_EQ(withDeliveryRecord("a\nb", "failed", kWhen, {"failed"}),
              "a\nb\nDelivery: failed 2026-12-16 06:01:02\nDelivery parts: failed\n");

    using Parts = std::vector<std::string>;
    EXPECT_EQ(readDeliveryParts(first), (Parts{"delivered", ""}));
    EXPECT_EQ(readDeliveryParts("Delivery parts: pending\r\n"), (Parts{"pending"}));
    EXPECT_EQ(readDeliveryParts(kSent), Parts{});
}

TEST_F(DeliveryRecordTest, TheSentFileIsReplacedWholeAndKeepsItsTime) {
    TempDir dir;
    const std::string path = dir.at("SENT");
    writeFileText(path, kSent);
    struct utimbuf sentAt = {kWhen - 3600, kWhen - 3600};
    ASSERT_EQ(utime(path.c_str(), &sentAt), 0);
    const std::string text = withDeliveryRecord(kSent, "delivered", kWhen, {"delivered", "delivered"});
    RecordingLog log;
    ASSERT_TRUE(replaceSentFile(path, text, log));
    EXPECT_EQ(readFileText(path), text);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, kWhen - 3600);
    EXPECT_FALSE(pathExists(dir.at(".delivery.SENT")));

    // Gone meanwhile (taken by a program): nothing is written in its place.
    EXPECT_FALSE(replaceSentFile(dir.at("GONE"), text, log));
    EXPECT_FALSE(pathExists(dir.at("GONE")));
    EXPECT_FALSE(pathExists(dir.at(".delivery.GONE")));
    EXPECT_EQ(log.eventText(), "Cannot write the delivery state into " + dir.at("GONE") +
                                   ": the file stays as it was\n");

    // What a stop left is removed, nothing else.
    writeFileText(dir.at(".delivery.LEFT"), "half");
    removeStrayDeliveryCopies(dir.path(), {".delivery.LEFT", "SENT"});
    EXPECT_FALSE(pathExists(dir.at(".delivery.LEFT")));
    EXPECT_TRUE(pathExists(path));
}

}  // namespace
