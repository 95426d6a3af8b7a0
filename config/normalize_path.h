// normalizePath: joins a start path and a path and resolves empty components,
// "." and ".." into components joined by single slashes.
#ifndef TALVO_CONFIG_NORMALIZE_PATH_H_
#define TALVO_CONFIG_NORMALIZE_PATH_H_

// Returns a new string (release with delete[]): the retained components of
// szStart + "/" + szPath, no leading or trailing slash, "" when none is left.
// A ".." with nothing left to remove is reported and skipped. Null texts count
// as empty. Returns null (and reports) only when memory runs out.
char* normalizePath(const char* szStart, const char* szPath);

#endif  // TALVO_CONFIG_NORMALIZE_PATH_H_
