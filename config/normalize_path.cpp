/*
 * Joins a start path and a path with '/', splits the result into components and resolves "." and
 * ".." in a single pass. Empty components and "." are dropped. ".." removes the last kept
 * component, or is reported and ignored when none is left. The kept components, which point into
 * the joined buffer, are copied into a new[] string separated by '/', with no leading or trailing
 * slash. The result is null when any allocation fails.
 */
#include "config/normalize_path.h"

#include <cstring>
#include <new>

#include "config/report_message.h"

namespace {

// A component of the joined text: where it starts and how long it is.
struct Component {
    // Points into the joined buffer and is not NUL-terminated. nLength gives its extent.
    const char* pStart;
    size_t nLength;
};

constexpr size_t kComponentStep = 10;

// Appends a component, growing the array by kComponentStep when full.
bool Retain(Component** paComponents, size_t* pnCount, size_t* pnCapacity, Component component) {
    // Grows by a fixed kComponentStep, so the array holds 10, then 20, then 30 components.
    if (*pnCount == *pnCapacity) {
        size_t nNewCapacity = *pnCapacity + kComponentStep;
        Component* aGrown = new (std::nothrow) Component[nNewCapacity];
        if (aGrown == nullptr) return false;
        // Component is plain data, so memcpy copies it correctly. Nothing is copied while the
        // count is zero.
        if (*pnCount > 0) std::memcpy(aGrown, *paComponents, *pnCount * sizeof(Component));
        delete[] * paComponents;
        *paComponents = aGrown;
        *pnCapacity = nNewCapacity;
    }
    (*paComponents)[(*pnCount)++] = component;
    return true;
}

}  // namespace

// A null start or path is treated as "". For example, "/a/b" with "../c/./d" joins to
// "/a/b/../c/./d", which keeps a, b, drops b for "..", then keeps c and d, giving "a/c/d" with the
// leading slash gone.
char* normalizePath(const char* szStart, const char* szPath) {
    if (szStart == nullptr) szStart = "";
    if (szPath == nullptr) szPath = "";
    size_t nStart = std::strlen(szStart);
    size_t nPath = std::strlen(szPath);
    // Room for the start, one '/', the path and the NUL.
    char* szJoined = new (std::nothrow) char[nStart + 1 + nPath + 1];
    size_t nCapacity = kComponentStep;
    Component* aComponents = new (std::nothrow) Component[nCapacity];
    if (szJoined == nullptr || aComponents == nullptr) {
        delete[] szJoined;
        delete[] aComponents;
        ReportMessage("Allocation failure in normalizePath for aszPathComponents");
        return nullptr;
    }
    std::memcpy(szJoined, szStart, nStart);
    szJoined[nStart] = '/';
    // Copies the path's NUL as well, which ends the joined text.
    std::memcpy(szJoined + nStart + 1, szPath, nPath + 1);

    size_t nCount = 0;
    size_t nResultLength = 0;
    const char* p = szJoined;
    while (*p != '\0') {
        const char* pEnd = std::strchr(p, '/');
        if (pEnd == nullptr) pEnd = p + std::strlen(p);
        Component component = {p, static_cast<size_t>(pEnd - p)};
        // Steps over the slash, or stays on the NUL so the loop ends.
        p = *pEnd == '/' ? pEnd + 1 : pEnd;
        // Empty components come from leading, doubled or trailing slashes, and from an empty
        // start.
        if (component.nLength == 0) continue;
        if (component.nLength == 1 && component.pStart[0] == '.') continue;
        if (component.nLength == 2 && component.pStart[0] == '.' && component.pStart[1] == '.') {
            // An extra ".." is reported with the path alone and then skipped, so "" with "../x"
            // gives "x".
            if (nCount == 0) {
                ReportMessage("extra '..' in the path '%s'.", szPath);
            } else {
                // Lowering the count is enough, because the next Retain overwrites that slot.
                --nCount;
            }
            continue;
        }
        if (!Retain(&aComponents, &nCount, &nCapacity, component)) {
            delete[] szJoined;
            delete[] aComponents;
            ReportMessage("Allocation failure in normalizePath for aszPathComponents");
            return nullptr;
        }
    }

    // Counts one separator per component, which is one more than needed. With no components the
    // result is "".
    for (size_t n = 0; n < nCount; ++n) nResultLength += aComponents[n].nLength + 1;
    char* szNormal = new (std::nothrow) char[nResultLength + 1];
    if (szNormal == nullptr) {
        delete[] szJoined;
        delete[] aComponents;
        ReportMessage("Allocation failure in normalizePath - szNormPath NULL");
        return nullptr;
    }
    size_t nUsed = 0;
    for (size_t n = 0; n < nCount; ++n) {
        if (n > 0) szNormal[nUsed++] = '/';
        std::memcpy(szNormal + nUsed, aComponents[n].pStart, aComponents[n].nLength);
        nUsed += aComponents[n].nLength;
    }
    szNormal[nUsed] = '\0';
    // The joined buffer is freed only after the copy, since every component points into it.
    delete[] szJoined;
    delete[] aComponents;
    return szNormal;
}
