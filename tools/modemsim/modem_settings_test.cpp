// DIR/settings: what each key takes, and the changes made in place.
#include "tools/modemsim/modem_settings.h"

#include <gtest/gtest.h>

#include "util/testing/temp_dir.h"

namespace modemsim {
namespace {

// Every line in `good` must pass validSetting() and every line in `bad` must fail it; the streamed
// `line` names the failing case in the test output.
TEST(ModemSettingsTest, KeysTakeTheirValuesAndRefuseOthers) {
    const char* const good[] = {
        "sim-busy=0", "sim-busy=30", "cpin-busy=not-ready", "pin=1234", "pin=12345678",
        "puk=12345678", "cmee=2", "imei=356938035643809", "creg=5", "cereg=0", "csq=31,99",
        "operator=Telekom.de", "act=7", "unregistered-error=331", "errors=3", "errors=all",
        "error-answer=+CMS ERROR: 500", "me-slots=20", "me-base=0", "sr-slots=1",
        "cnma-timeout=1", "redeliveries=0", "send-delay=35000", "refuse-sends=1",
        "refuse-to=+4917012345", "refuse-to=12345", "refuse-error=38", "refuse-deletes=3",
        "auto-report=off", "auto-report=delivered", "auto-report=failed",
        "auto-report=pending", "auto-report=98", "auto-report-delay=0",
        "auto-report-delay=600000",
    };
    for (const char* line : good) EXPECT_TRUE(validSetting(line)) << line;
    const char* const bad[] = {
        "sim-busy=-1", "sim-busy=x", "cpin-busy=maybe", "pin=12", "pin=12a4", "puk=1234",
        "cmee=3", "imei=35693803564380x", "creg=6", "csq=20", "csq=100,0", "operator=",
        "operator=a\"b", "errors=some", "error-answer=", "me-base=2", "cnma-timeout=0",
        "refuse-to=+", "refuse-to=abc", "refuse-error=512", "refuse-deletes=-1", "colour=blue", "creg",
        "auto-report=", "auto-report=256", "auto-report=lost", "auto-report-delay=600001",
        "auto-report-delay=-1",
    };
    // Refused here: numbers out of range, malformed digits, an empty value where a key needs one,
    // unknown keys, and a key with no "=" at all.
    for (const char* line : bad) EXPECT_FALSE(validSetting(line)) << line;

    // A default-constructed ModemSettings has `any` false, and the first accepted set() turns it
    // on; `any` is what makes the modem answer its wider command set.
    ModemSettings settings;
    EXPECT_FALSE(settings.any);
    ASSERT_TRUE(settings.set("csq=9,3"));
    EXPECT_TRUE(settings.any);
    EXPECT_EQ(9, settings.rssi);
    EXPECT_EQ(3, settings.ber);
    // The second value 100 is out of range, so set() fails as a whole and rssi keeps the 9 from
    // the call before.
    EXPECT_FALSE(settings.set("csq=10,100"));
    EXPECT_EQ(9, settings.rssi) << "a refused value changes nothing";
    const struct {
        const char* line;
        int status;
    } reports[] = {{"auto-report=delivered", 0x00},
                   {"auto-report=failed", 0x41},
                   {"auto-report=pending", ModemSettings::kAutoReportPending},
                   {"auto-report=98", 0x62},
                   {"auto-report=off", ModemSettings::kAutoReportOff}};
    // Named values become fixed status codes (delivered 0x00, failed 0x41), a number is kept as
    // given (98 is 0x62), and pending and off become the negative constants.
    for (const auto& c : reports) {
        ASSERT_TRUE(settings.set(c.line));
        EXPECT_EQ(c.status, settings.autoReport) << c.line;
    }
}

TEST(ModemSettingsTest, ChangedInPlaceAndCountedDown) {
    TempDir temp;
    ControlDir dir(temp.path());
    // A fresh directory has no settings file, so it reads as all defaults with `any` false.
    EXPECT_FALSE(readSettings(dir).any);
    ASSERT_TRUE(changeSettings(dir, {"creg=2", "errors=2", "pin=1234"}));
    ASSERT_TRUE(changeSettings(dir, {"creg=1", "pin="}));
    // The replaced key's line moves to the end: creg was written first, and creg=1 now follows
    // errors=2, while "pin=" removed the pin line.
    EXPECT_EQ("errors=2\ncreg=1\n", readFileText(temp.at("settings")));
    // creg=9 is out of range, so the whole batch fails even though creg=1 alone is valid;
    // "colour=" fails because the key is unknown, even as a removal.
    EXPECT_FALSE(changeSettings(dir, {"creg=1", "creg=9"}));
    EXPECT_FALSE(changeSettings(dir, {"colour="}));
    EXPECT_EQ("errors=2\ncreg=1\n", readFileText(temp.at("settings"))) << "all or nothing";

    // The value before the count is returned (2), and the file keeps errors=1.
    EXPECT_EQ(2, countDownSetting(dir, "errors"));
    EXPECT_EQ(1, readSettings(dir).errors);
    // Counting 1 down reaches zero, so the errors line is removed and only creg=1 is left.
    EXPECT_EQ(1, countDownSetting(dir, "errors"));
    EXPECT_EQ("creg=1\n", readFileText(temp.at("settings")));
    // An absent key gives 0 and writes nothing.
    EXPECT_EQ(0, countDownSetting(dir, "errors"));
    ASSERT_TRUE(changeSettings(dir, {"errors=all"}));
    // "all" is never counted down: each call gives -1 and the line stays until clearSettings().
    EXPECT_EQ(-1, countDownSetting(dir, "errors"));
    EXPECT_EQ(-1, readSettings(dir).errors) << "until cleared";
    ASSERT_TRUE(clearSettings(dir));
    EXPECT_FALSE(readSettings(dir).any);
}

}  // namespace
}  // namespace modemsim
