#include "tools/modemsim/control_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "util/testing/temp_dir.h"

namespace modemsim {
namespace {

// Takes every entry there is, in order, dawdling while it holds them so that
// an unlocked change would lose what is added meanwhile.
void takeAll(const ControlList& list, std::vector<std::string>* taken) {
    list.update([taken](std::vector<std::string>* entries) {
        taken->insert(taken->end(), entries->begin(), entries->end());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        bool changed = !entries->empty();
        entries->clear();
        return changed;
    });
}

// A client adds entries while the modem uses them up: every change holds the
// file's lock, so none is lost or taken twice.
TEST(ControlListTest, EntriesAddedWhileOthersAreTakenAreNeverLost) {
    TempDir temp;
    ControlList list(temp.at("entries"));
    const int kEntries = 300;
    std::atomic<bool> added{false};
    std::thread client([&] {
        for (int i = 0; i < kEntries; ++i) EXPECT_TRUE(list.append(std::to_string(i)));
        added = true;
    });
    std::vector<std::string> taken;
    while (!added) takeAll(list, &taken);
    client.join();
    takeAll(list, &taken);
    std::vector<std::string> expected;
    for (int i = 0; i < kEntries; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(expected, taken);
}

TEST(ControlListTest, AbsentFileIsAnEmptyListAndStaysAbsent) {
    TempDir temp;
    ControlList list(temp.at("entries"));
    bool called = false;
    list.update([&called](std::vector<std::string>*) { return called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(list.clear());
    EXPECT_FALSE(pathExists(temp.at("entries")));
}

}  // namespace
}  // namespace modemsim
