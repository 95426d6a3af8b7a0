/*
 * Tests spoolFromSettings against settings texts written to a temporary smsconf.ini. It covers
 * which group and key name the spool, the default when none does, a missing file allowed or
 * refused by mustExist, an empty value refused, and the outbox path built from a spool.
 */
#include "tools/sendsms/spool_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "util/testing/temp_dir.h"

namespace sendsms {
namespace {

class SpoolLocationTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so every test gets its own TempDir and settings
    // path, and write() replaces that file for each case.
    void SetUp() override {
        dir = temp.path();
        settings = dir + "/smsconf.ini";
    }
    void write(const std::string& content) { std::ofstream(settings) << content; }

    TempDir temp;
    std::string dir;
    std::string settings;
};

TEST_F(SpoolLocationTest, ReadsTheSpoolAsTheDaemonDoes) {
    // Group and key match whatever their case (Directories, SPOOL), and a spool key in another
    // group is ignored. An empty or comment-only file gives the default /var/sms, and when the
    // group is repeated the later entry wins.
    struct Case {
        const char* file;
        const char* spool;
    } cases[] = {
        {"[directories]\nspool = /srv/sms\n", "/srv/sms"},
        {"[gsmDevice]\ndeviceFile=/dev/ttyUSB0\n[Directories]\nSPOOL=/srv/sms\n", "/srv/sms"},
        {"[gsmDevice]\nspool=/wrong/group\n", "/var/sms"},
        {"", "/var/sms"},
        {"; comment only\n", "/var/sms"},
        {"[directories]\nspool=/srv/sms\n[directories]\nspool=/srv/later\n", "/srv/later"},
    };
    for (const Case& c : cases) {
        write(c.file);
        std::string spool, why;
        ASSERT_EQ(spoolFromSettings(settings, true, spool, why), 0) << c.file << why;
        EXPECT_EQ(spool, c.spool) << c.file;
    }
}

TEST_F(SpoolLocationTest, MissingFileIsAnErrorOnlyWhenNamedExplicitly) {
    std::string spool, why;
    // With mustExist false an absent file is no error and gives the same default spool as an empty
    // settings file.
    EXPECT_EQ(spoolFromSettings(dir + "/none.ini", false, spool, why), 0);
    EXPECT_EQ(spool, "/var/sms");
    EXPECT_EQ(spoolFromSettings(dir + "/none.ini", true, spool, why), -1);
    EXPECT_NE(why.find("cannot read settings file"), std::string::npos) << why;
}

TEST_F(SpoolLocationTest, RefusesAnEmptySpool) {
    std::string spool, why;
    write("[directories]\nspool=\n");
    EXPECT_EQ(spoolFromSettings(settings, true, spool, why), -1);
    EXPECT_NE(why.find("empty"), std::string::npos) << why;
}

TEST(OutboxOf, IsTheOutboxFolderOfTheSpool) {
    EXPECT_EQ(outboxOf("/var/sms"), "/var/sms/folders/outbox");
}

}  // namespace
}  // namespace sendsms
