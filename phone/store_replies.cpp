/*
 * Reads the AT+CPMS=?, AT+CPMS? and AT+CSMS? answers by first finding the line that starts with
 * the answer's prefix (lineAfter). It then splits the rest of that line at top-level commas
 * (fields), so a parenthesised list stays one field. Each store name is checked and upper-cased
 * (storeName). offeredReadStores and selectedStores build on these helpers, and storesToCheck
 * picks from their output the stores worth checking, with no shared state between calls.
 */
#include "phone/store_replies.h"

#include <algorithm>

#include "phone/reply_lines.h"

namespace {

// The text after `prefix` on the first line of `reply` that begins with it.
bool lineAfter(std::string_view reply, std::string_view prefix, std::string_view& rest) {
    ReplyLines lines(reply);
    // Only the first matching line counts, so a second +CPMS: line in the same reply is ignored.
    while (lines.next()) {
        if (lines.beginsWith(prefix)) {
            rest = lines.line().substr(prefix.size());
            return true;
        }
    }
    return false;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Splits at commas outside quotes and parentheses.
std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    int depth = 0;
    size_t begin = 0;
    // Going one past the end flushes the last field, so "" gives one empty field and "a," gives
    // "a" and "". Example: "(\"SM\",\"ME\"),(\"SM\")" gives two fields, because commas inside the
    // parentheses are at depth 1.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (text[i] == ',' && !quoted && depth == 0)) {
            parts.push_back(trimmed(text.substr(begin, i - begin)));
            begin = i + 1;
        } else if (text[i] == '"') {
            // Each double quote flips the state, so a comma or parenthesis inside a quoted name
            // never splits or nests.
            quoted = !quoted;
        } else if (!quoted && text[i] == '(') {
            ++depth;
        } else if (!quoted && text[i] == ')') {
            --depth;
        }
    }
    return parts;
}

// A store name, quoted or not: two to eight letters.
bool storeName(std::string_view field, std::string& name) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
    }
    // The length is counted after the quotes are removed, so "\"SM\"" and "SM" both pass, while
    // "\"SM_P\"" fails on its underscore below.
    if (field.size() < 2 || field.size() > 8) return false;
    for (char c : field) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    name.assign(field.data(), field.size());
    // Only letters get here, and upper-case letters lie below 'a', so only the lower-case ones are
    // shifted.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c); });
    return true;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::vector<std::string> offeredReadStores(std::string_view reply) {
    std::vector<std::string> stores;
    std::string_view rest;
    if (!lineAfter(reply, "+CPMS:", rest)) return stores;
    std::vector<std::string_view> lists = fields(trimmed(rest));
    if (lists.empty()) return stores;
    std::string_view first = lists.front();
    // Only the first list, the stores that can be read and freed, is taken; a first field that is
    // not parenthesised gives nothing at all.
    if (first.size() < 2 || first.front() != '(' || first.back() != ')') return stores;
    for (std::string_view field : fields(first.substr(1, first.size() - 2))) {
        std::string name;
        // A name that does not parse is skipped rather than ending the list, and a repeated name
        // is kept once.
        if (storeName(field, name) && !contains(stores, name)) stores.push_back(name);
    }
    return stores;
}

std::vector<std::string> selectedStores(std::string_view reply) {
    std::vector<std::string> stores;
    std::string_view rest;
    if (!lineAfter(reply, "+CPMS:", rest)) return stores;
    std::vector<std::string_view> parts = fields(trimmed(rest));
    // The fields come in threes (name, used, total), so the names are at 0, 3 and 6; at most three
    // are taken.
    for (size_t i = 0; i < parts.size() && stores.size() < 3; i += 3) {
        std::string name;
        // A field that is not quoted ends the scan, keeping the names already found; the set
        // answer starts with a count and so gives none.
        if (parts[i].empty() || parts[i].front() != '"' || !storeName(parts[i], name)) break;
        stores.push_back(name);
    }
    return stores;
}

int messageService(std::string_view reply) {
    std::string_view rest;
    if (!lineAfter(reply, "+CSMS:", rest)) return -1;
    std::vector<std::string_view> parts = fields(trimmed(rest));
    // Only a single digit is accepted, so a three-digit manufacturer value such as 128 gives -1.
    if (parts.empty() || parts.front().size() != 1) return -1;
    const char digit = parts.front().front();
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

std::vector<std::string> storesToCheck(const std::vector<std::string>& offered,
                                       const std::string& readStore) {
    std::vector<std::string> stores{readStore};
    // When both SM and ME are offered, MT only joins them and would list the same slots twice.
    const bool joined = contains(offered, "SM") && contains(offered, "ME");
    for (const std::string& store : offered) {
        if (contains(stores, store)) continue;
        if (store == "SM" || store == "ME") {
            // A read store MT already covers SM and ME, so neither is looked into separately.
            if (readStore == "MT") continue;  // within the read store
        } else if (store == "MT") {
            if (joined) continue;
        } else if (store != "SR") {
            // Any store other than SM, ME, MT and SR, such as BM, is dropped.
            continue;
        }
        // Example: offered {SM, ME, MT, SR} with read store ME gives ME, then SM, then SR; MT is
        // dropped because SM and ME are joined, and ME is dropped because it is already listed.
        stores.push_back(store);
    }
    return stores;
}
