#include "spool/in_hand_names.h"

#include <gtest/gtest.h>

#include <string>

#include "util/testing/temp_dir.h"

namespace {

TEST(InHandNamesTest, TailNamesTheInstanceBeforeTheMessage) {
    EXPECT_EQ(inHandTail("ttyUSB0", "KWQZHMTBAE"), "ttyUSB0@KWQZHMTBAE");
    EXPECT_EQ(inHandTail("pts_3", "a@b"), "pts_3@a@b");
    // No instance: the older versions' bare name.
    EXPECT_EQ(inHandTail("", "KWQZHMTBAE"), "KWQZHMTBAE");
}

// A tail is an instance's only when that instance has its lock file on the
// spool; anything else is a bare message name of the older versions.
TEST(InHandNamesTest, OwnerIsAnInstanceWithALockFileElseNone) {
    TempDir spool;
    for (const char* instance : {"ttyUSB0", "pts_3", "a b"}) {
        writeFileText(spool.at(std::string("instance.") + instance + ".pid"), "1\n\n");
    }
    struct Case {
        const char* tail;
        const char* instance;
        const char* message;
    };
    const Case cases[] = {
        {"ttyUSB0@MSG", "ttyUSB0", "MSG"},
        {"pts_3@x@y", "pts_3", "x@y"},         // the first '@' ends the instance
        {"ttyUSB1@MSG", "", "ttyUSB1@MSG"},    // no such instance on the spool
        {"MSG", "", "MSG"},                    // an older version's
        {"@MSG", "", "@MSG"},                  // no instance before the '@'
        {"ttyUSB0@", "", "ttyUSB0@"},          // no message after it
        {"a b@MSG", "", "a b@MSG"},            // not an instance name, file or not
        {"../x@MSG", "", "../x@MSG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const InHandOwner owner = ownerOfTail(spool.path(), c.tail);
        EXPECT_EQ(owner.instance, c.instance);
        EXPECT_EQ(owner.message, c.message);
    }
}

}  // namespace
