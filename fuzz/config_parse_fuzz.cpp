// Fuzz target: arbitrary bytes as a configuration stream, followed by
// navigation, lookups, changes and writing the result back out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "config/config_tree.h"
#include "config/file_config.h"
#include "config/report_message.h"
#include "fuzz/fuzz_check.h"

namespace {

void DiscardMessage(const char*) {}

// Reads every entry of the current group, then descends into each subgroup.
void Walk(FileConfig* pConfig, int nDepth) {
    std::unique_ptr<BaseConfig::Enumerator> pEntries(pConfig->EnumEntries());
    for (uint32_t n = 0; n < pEntries->Count(); ++n) {
        // The parser stores a value with every entry it creates.
        FUZZ_CHECK(pConfig->ReadEntry((*pEntries)[n], nullptr) != nullptr);
        pConfig->ReadLong((*pEntries)[n], 0);
        pConfig->ReadDouble((*pEntries)[n], 0.0);
    }
    if (nDepth >= 8) return;
    std::unique_ptr<BaseConfig::Enumerator> pGroups(pConfig->EnumSubgroups());
    pGroups->RemoveDuplicates();
    for (uint32_t n = 0; n < pGroups->Count(); ++n) {
        std::string path = pConfig->GetCurrentPath();
        pConfig->ChangeCurrentPath((*pGroups)[n]);
        Walk(pConfig, nDepth + 1);
        pConfig->SetCurrentPath(path.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    SetReportSink(&DiscardMessage);
    std::string text(reinterpret_cast<const char*>(pData), nSize);
    std::istringstream in(text);
    FileConfig config(&in);

    Walk(&config, 0);
    config.SetExpandEnvVars(true);
    Walk(&config, 0);
    config.SetExpandEnvVars(false);

    // Use the first line of the input as a path and as a key.
    std::string firstLine = text.substr(0, text.find('\n'));
    config.SetCurrentPath(firstLine.c_str());
    config.ChangeCurrentPath("..");
    config.WriteEntry(firstLine.c_str(), firstLine.c_str());
    config.ReadEntry(firstLine.c_str(), "default");
    config.DeleteEntry(firstLine.c_str());

    std::ostringstream out;
    config.WriteTo(out, false);
    config.WriteTo(out, true);

    // The written form must parse again without harm.
    std::istringstream again(out.str());
    FileConfig reread(&again);
    Walk(&reread, 0);
    std::ostringstream outAgain;
    reread.WriteTo(outAgain, false);

    SetReportSink(nullptr);
    return 0;
}
