// FileConfig: a configuration held in memory as a tree of groups and entries
// (see config/config_tree.h), filled from INI-style text and able to write the
// user's own part of it back.
//
// Sources: a base name (the system-wide file, then the user's file under HOME
// over it), any input stream, one named file (LoadFile), or nothing.
//
// Typical read-only use:
//     std::ifstream in(path);
//     FileConfig config(&in);
//     config.SetCurrentPath("gsmDevice");
//     const char* device = config.ReadEntry("deviceFile", "/dev/tty0");
#ifndef TALVO_CONFIG_FILE_CONFIG_H_
#define TALVO_CONFIG_FILE_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "config/base_config.h"
#include "config/bool.h"

class FileConfig : public BaseConfig {
  public:
    class ConfigEntry;
    class ConfigGroup;

    // One logical line is read into a buffer of this size, so a line (also
    // one joined from several physical lines) holds at most kLineSize - 1
    // characters; a longer one ends the parse.
    static constexpr int kLineSize = 10248;
    // The two file paths are composed in buffers of this size; a path that
    // does not fit is refused (reported, the file is not used).
    static constexpr int kPathSize = 4096;

    // The system-wide file <dir>/<szName>[.conf] (unless bLocalOnly), then the
    // user's file $HOME/.<szName> (or $HOME/.<szName>/config with bUseSubDir)
    // over it. Written back to the user's file when destroyed.
    explicit FileConfig(const char* szName, Bool bLocalOnly = false, Bool bUseSubDir = false);
    // Everything read from pStream (null gives an empty configuration); all
    // values count as the user's own. Never written back.
    explicit FileConfig(std::istream* pStream);
    // Empty, for a later LoadFile.
    FileConfig();
    ~FileConfig() override;

    void ChangeCurrentPath(const char* szPath) override;
    Enumerator* EnumSubgroups() override;
    Enumerator* EnumEntries() override;
    const char* ReadEntry(const char* szKey, const char* szDefault) override;
    Bool WriteEntry(const char* szKey, const char* szValue) override;
    Bool DeleteEntry(const char* szKey) override;
    // Rewrites the user's file with the user's entries (the current group's
    // subtree only with bCurrentOnly). Without a base name there is no user's
    // file: nothing is written and the result is false.
    Bool Flush(Bool bCurrentOnly) override;

    // Discards the tree and parses the file szName as the user's file.
    void LoadFile(const char* szName);
    // Writes what Flush would write, to a caller's stream.
    Bool WriteTo(std::ostream& stream, Bool bCurrentOnly);
    // Removes the current group while it is empty (and not the root), moving
    // up to its parent each time. True when a group was removed.
    Bool PruneEmptyGroups();

    // Paths derived from the base name, composed in library-wide buffers
    // (valid until the next call); null when there is no base name or the
    // path does not fit kPathSize.
    const char* GlobalConfigFile() const;
    const char* LocalConfigFile() const;

    // The directory, ending in '/', that holds system-wide files ("/etc/" by
    // default). Library-wide; lets tests point it at a temporary directory.
    // Refused (false) when longer than kPathSize - 1 characters.
    static Bool SetGlobalConfigDir(const char* szDir);
    static const char* GlobalConfigDir();

    // Parses a whole stream into the tree; false on a syntax error, an overlong
    // line or a failed stream (the rest is then not read).
    Bool ParseStream(std::istream& stream);
    // The line the last parse stopped at on a syntax error, an overlong line
    // or a failed stream (as the syntax messages number lines); 0 when it
    // read its input to the end.
    int32_t FailedLine() const { return m_nFailedLine; }
    // Parses one logical line; false stops the parse.
    Bool ParseLine(const char* szLine);
    // Reads one logical line: physical lines ending in a backslash are joined
    // (the backslash becomes a space). When the line, joined or not, does not
    // fit nCapacity - 1 characters, the stream's failbit is set.
    static void ReadLogicalLine(std::istream& stream, char* szBuffer, int nCapacity,
                                char chDelimiter);
    // Appends szLine and a newline to the pending comment (user's file only).
    void AddComment(const char* szLine);
    // Discards the tree and starts with an empty root.
    void ResetTree();

    ConfigGroup* RootGroup() const { return m_pRootGroup; }
    ConfigGroup* CurrentGroup() const { return m_pCurrentGroup; }
    const char* BaseName() const { return m_szBaseName; }
    const char* PendingComment() const { return m_szPendingComment; }

  private:
    void InitMembers();
    Bool ParseGroupHeader(const char* pOpen);
    Bool ParseEntry(const char* pStart);
    Bool WriteTree(std::ostream& stream, Bool bCurrentOnly);
    // Hands over the pending comment (null when there is none).
    char* TakePendingComment();

    ConfigGroup* m_pRootGroup;
    ConfigGroup* m_pCurrentGroup;
    char* m_szBaseName;
    const char* m_szFileName;
    int32_t m_nLine;
    int32_t m_nFailedLine = 0;
    Bool m_bParsingLocal;
    Bool m_bUseSubDir;
    char* m_szPendingComment;
    // Length and allocated size of m_szPendingComment, which grows by
    // doubling so that long comment blocks are collected in linear time.
    size_t m_nPendingLength;
    size_t m_nPendingCapacity;
};

#endif  // TALVO_CONFIG_FILE_CONFIG_H_
