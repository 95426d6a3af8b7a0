// suggestKey: for a key the daemon does not know, the known key its writer
// most likely meant: a spelling other SMS gateways use for one of ours
// (device, smsc, baudrate, ...), a known key it begins (notify ->
// notifyCommand), or one a few typing slips away (serviceCentre ->
// serviceCenter), preferring keys of its own group. Letter case is ignored
// throughout. Nothing when no known key is near.
#ifndef TALVO_SETTINGS_KEY_SUGGESTION_H_
#define TALVO_SETTINGS_KEY_SUGGESTION_H_

#include <optional>
#include <string>
#include <vector>

struct KnownKey {
    std::string group;
    std::string key;
};

std::optional<KnownKey> suggestKey(const std::string& group, const std::string& key,
                                   const std::vector<KnownKey>& known);

// The edit distance of `a` and `b`, letter case ignored: insertions,
// deletions, replacements and swaps of two neighbouring letters, each 1.
size_t keyDistance(const std::string& a, const std::string& b);

#endif  // TALVO_SETTINGS_KEY_SUGGESTION_H_
