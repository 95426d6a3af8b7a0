// BaseConfig: the abstract interface of a configuration: a current path,
// reads with defaults (text, long, double), writes, deletion and flushing,
// and Enumerator, a fixed-capacity list of names.
#ifndef TALVO_CONFIG_BASE_CONFIG_H_
#define TALVO_CONFIG_BASE_CONFIG_H_

#include <cstdint>

#include "config/bool.h"

class BaseConfig {
  public:
    // A list of strings with a capacity fixed at construction. It never grows:
    // adding beyond the capacity is refused.
    class Enumerator {
      public:
        Enumerator(uint32_t nCapacity, Bool bOwnsStrings);
        ~Enumerator();
        Enumerator(const Enumerator&) = delete;
        Enumerator& operator=(const Enumerator&) = delete;

        // Appends a borrowed string. Refused (false) when the enumerator owns
        // its strings, since it would later release a string it does not own,
        // and when it is full.
        Bool AddString(const char* szString);
        // Appends a string whose ownership passes to the enumerator. When it is
        // full the string is refused (false) and, if the enumerator owns its
        // strings, released at once, so that it never leaks.
        Bool AdoptString(char* szString);
        // Keeps, in order, only the strings that no later string equals
        // (letter case ignored): of equal strings the last one survives.
        void RemoveDuplicates();

        uint32_t Count() const { return m_nCount; }
        uint32_t Capacity() const { return m_nCapacity; }
        // The string at nIndex, or null when nIndex is not below Count().
        const char* operator[](uint32_t nIndex) const;

      private:
        char** m_aszStrings;
        uint32_t m_nCount;
        Bool m_bOwnsStrings;
        uint32_t m_nCapacity;
    };

    BaseConfig();
    virtual ~BaseConfig();
    BaseConfig(const BaseConfig&) = delete;
    BaseConfig& operator=(const BaseConfig&) = delete;

    // Selects szPath taken from the root: ChangeCurrentPath("") then
    // ChangeCurrentPath(szPath).
    virtual void SetCurrentPath(const char* szPath);
    // Moves to szPath: absolute when it begins with '/', else relative to the
    // current path. Empty or null selects the root.
    virtual void ChangeCurrentPath(const char* szPath);
    // Names of the current group's subgroups / entries; the caller deletes the
    // enumerator, the names stay owned by the configuration.
    virtual Enumerator* EnumSubgroups() = 0;
    virtual Enumerator* EnumEntries() = 0;
    // The text of szKey in the current group, or szDefault itself when absent.
    virtual const char* ReadEntry(const char* szKey, const char* szDefault) = 0;
    virtual Bool WriteEntry(const char* szKey, const char* szValue) = 0;
    virtual Bool DeleteEntry(const char* szKey) = 0;
    // Writes pending changes; the base version has nothing to write.
    virtual Bool Flush(Bool bCurrentOnly);

    // The current path, "" for the root.
    const char* GetCurrentPath() const;

    long ReadLong(const char* szKey, long nValue);
    double ReadDouble(const char* szKey, double dValue);
    Bool WriteLong(const char* szKey, long nValue);
    Bool WriteDouble(const char* szKey, double dValue);

    // When set, reading a missing key stores the default as its value.
    void SetRecordDefaults(Bool bRecordDefaults) { m_bRecordDefaults = bRecordDefaults; }
    // When set, ReadEntry returns values with environment variables expanded.
    void SetExpandEnvVars(Bool bExpandEnvVars) { m_bExpandEnvVars = bExpandEnvVars; }
    // Whether the last parse succeeded.
    Bool IsOk() const { return m_bOk; }

    // Size of the buffer WriteLong and WriteDouble format into.
    static constexpr int kNumberSize = 10248;

  protected:
    Bool m_bOk;
    Bool m_bExpandEnvVars;
    Bool m_bRecordDefaults;
    char* m_szCurrentPath;  // normalised; null stands for the root

  private:
    void SetPathText(const char* szPath);
};

#endif  // TALVO_CONFIG_BASE_CONFIG_H_
