/*
 * Draws 200 names and checks that each is ten letters from A to Z, that all 26 letters appear and
 * that no name repeats.
 */
#include "tools/sendsms/random_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace sendsms {
namespace {

TEST(DrawRandomName, GivesTenCapitalLettersAndCoversTheAlphabet) {
    std::set<char> seen;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        char name[kNameLength + 1];
        // Filling with '?' first makes a missing terminator or an unwritten letter show up as a
        // wrong length or a non-letter.
        std::memset(name, '?', sizeof name);
        ASSERT_EQ(drawRandomName(name), 0);
        ASSERT_EQ(std::strlen(name), static_cast<size_t>(kNameLength));
        for (int k = 0; k < kNameLength; ++k) {
            ASSERT_TRUE(name[k] >= 'A' && name[k] <= 'Z') << name;
            seen.insert(name[k]);
        }
        names.insert(name);
    }
    // 2000 letters miss one of the 26 with a chance far below 1e-30.
    EXPECT_EQ(seen.size(), 26u);
    EXPECT_EQ(names.size(), 200u);
}

}  // namespace
}  // namespace sendsms
