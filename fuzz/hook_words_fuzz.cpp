// Fuzz target: a hook setting's value split into the program and its words
// (splitHookWords) on arbitrary bytes. The words must be exactly the runs of
// characters other than blank and tab that a plain scan finds, in order:
// none empty, none holding a blank or tab, nothing dropped or added.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "settings/setting_values.h"

namespace {

std::vector<std::string> wordsByScan(const std::string& value) {
    std::vector<std::string> words;
    std::string word;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> words = splitHookWords(value);
    FUZZ_CHECK(words == wordsByScan(value));
    size_t characters = 0;
    for (const std::string& word : words) {
        FUZZ_CHECK(!word.empty());
        FUZZ_CHECK(word.find_first_of(" \t") == std::string::npos);
        characters += word.size();
    }
    size_t blanks = 0;
    for (char c : value) blanks += c == ' ' || c == '\t';
    FUZZ_CHECK(characters + blanks == value.size());
    // Splitting the words joined by one blank gives the same words.
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    FUZZ_CHECK(splitHookWords(joined) == words);
    return 0;
}
