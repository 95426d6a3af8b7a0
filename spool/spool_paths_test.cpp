#include "spool/spool_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "util/testing/temp_dir.h"

namespace {

TEST(JoinPathTest, JoinsWhenTheWholeTextFitsAndRefusesOtherwise) {
    struct Case {
        size_t size;
        const char* first;
        const char* second;
        const char* third;
        bool fits;
        const char* expected;
    };
    const Case cases[] = {
        {64, "/var/sms", "/folders/inbox", "", true, "/var/sms/folders/inbox"},
        {64, "/s", "/", "ABCDEFGHIJ", true, "/s/ABCDEFGHIJ"},
        {14, "/s", "/", "ABCDEFGHIJ", true, "/s/ABCDEFGHIJ"},  // exactly fills with the zero
        {13, "/s", "/", "ABCDEFGHIJ", false, ""},              // one byte short: refused, not cut
        {1, "", "", "", true, ""},
        {1, "a", "", "", false, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(joinPath(out, c.size, c.first, c.second, c.third), c.fits) << c.expected;
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(RandomSpoolNameTest, TenCapitalLettersFromTheSeededGenerator) {
    char first[kSpoolNameSize], again[kSpoolNameSize];
    std::srand(42);
    randomSpoolName(first);
    ASSERT_EQ(std::strlen(first), 10u);
    for (char c : std::string(first)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << first;
    std::srand(42);
    randomSpoolName(again);
    EXPECT_STREQ(first, again);
}

TEST(SpoolEntryExistsTest, SeesLinksWithoutFollowingThem) {
    TempDir dir;
    ASSERT_EQ(symlink("/nonexistent/target", dir.at("dangling").c_str()), 0);
    EXPECT_TRUE(spoolEntryExists(dir.at("dangling").c_str()));
    EXPECT_TRUE(spoolEntryExists(dir.path().c_str()));
    EXPECT_FALSE(spoolEntryExists(dir.at("absent").c_str()));
}

}  // namespace
