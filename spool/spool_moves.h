// Moving and filing message files without ever replacing one: renames that
// refuse a taken name, free variant names (N, N-2, N-3, ...), and the folder
// syncs that make each step durable before the next one relies on it.
#ifndef TALVO_SPOOL_SPOOL_MOVES_H_
#define TALVO_SPOOL_SPOOL_MOVES_H_

#include <string>

// A spool path cut at its last slash: "/a/b/N" gives "/a/b" and "N", "N"
// gives "." and "N".
struct FolderAndName {
    std::string folder;
    std::string name;
};
FolderAndName splitSpoolPath(const std::string& path);

// Renames `from` to `to` unless something stands at `to` (errno EEXIST
// then), and syncs both folders. False with errno on failure.
bool renameNoReplace(const std::string& from, const std::string& to);

// The path of `folder`/`name` or, when that name or its lock file is taken,
// of the first free variant `name`-2, `name`-3, ... ; "" when none of
// kMaxNameVariants is free.
std::string freeVariantPath(const std::string& folder, const std::string& name);

// Renames `from` into `folder` under `name` or its first free variant.
// Returns the path it took, or "" with errno on failure.
std::string renameIntoFreeName(const std::string& from, const std::string& folder,
                               const std::string& name);

// Syncs the folder that holds `path`, so that a create, rename or unlink of
// `path` survives a power loss.
void syncFolderOf(const std::string& path);

// Removes `path` and syncs its folder; false with errno on failure.
bool unlinkDurably(const std::string& path);

#endif  // TALVO_SPOOL_SPOOL_MOVES_H_
