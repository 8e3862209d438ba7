// CKivString: the wide-string class that crosses the document interface
// (GetDumpText fills a caller's string).
//
// The text lives in an automation string (SysAllocStringLen/SysFreeString),
// so a string filled by the library is freed correctly by a host built with
// another compiler or runtime. What a host does with one (make it, read its
// text and length, copy it, destroy it) is defined inline here, so a host
// needs nothing of the library for it but the automation-string functions.
// The other members are the library's own: a host does not see them.
//
// In C a CKivString is a struct of the one automation string it holds, the
// same layout as the class: start it zeroed, pass its address, read its
// bstrText (NULL is the empty text; SysStringLen gives the length) and free
// that with SysFreeString.
#ifndef ORVANE_KIVSTRING_H
#define ORVANE_KIVSTRING_H

#include "KivTypes.h"

// Automation strings: a 32-bit byte count just before the first character,
// NUL-terminated. Every string the library returns is freed with
// SysFreeString. On Windows they are the system's (oleaut32); a host there
// has them from oleauto.h, the library declares them in its own types.
// Elsewhere the library provides and exports them.
#if defined(_WIN32) && defined(ORVANE_BUILDING)
ORVANE_BEGIN_C_EXPORTS
__declspec(dllimport) BSTR __stdcall SysAllocString(const OLECHAR *psz);
__declspec(dllimport) BSTR __stdcall SysAllocStringLen(const OLECHAR *pch, unsigned int cch);
__declspec(dllimport) void __stdcall SysFreeString(BSTR bstr);
__declspec(dllimport) unsigned int __stdcall SysStringLen(BSTR bstr);
ORVANE_END_C_EXPORTS
#elif !defined(_WIN32)
ORVANE_BEGIN_C_EXPORTS
ORVANE_API BSTR SysAllocString(const OLECHAR *psz);
ORVANE_API BSTR SysAllocStringLen(const OLECHAR *pch, uint32_t cch);
ORVANE_API void SysFreeString(BSTR bstr);
ORVANE_API uint32_t SysStringLen(BSTR bstr);
ORVANE_END_C_EXPORTS
#endif

#if defined(__cplusplus)
#include <new>

class CKivString {
public:
    CKivString() : m_pData(nullptr) {}
    CKivString(LPCWSTR psz) : m_pData(nullptr) { Assign(psz, LengthOf(psz)); }
    CKivString(LPCWSTR pch, int nLength) : m_pData(nullptr) { Assign(pch, nLength); }
    CKivString(const CKivString &other) : m_pData(nullptr) { Assign(other.GetString(), other.GetLength()); }
    // Moving hands the text over without allocating, so it cannot fail.
    CKivString(CKivString &&other) noexcept : m_pData(other.m_pData) { other.m_pData = nullptr; }
    ~CKivString() { SysFreeString(m_pData); }

    CKivString &operator=(LPCWSTR psz) {
        Assign(psz, LengthOf(psz));
        return *this;
    }
    CKivString &operator=(const CKivString &other) {
        if (this != &other) Assign(other.GetString(), other.GetLength());
        return *this;
    }
    CKivString &operator=(CKivString &&other) noexcept {
        if (this == &other) return *this;
        SysFreeString(m_pData);
        m_pData = other.m_pData;
        other.m_pData = nullptr;
        return *this;
    }
    void Empty() {
        SysFreeString(m_pData);
        m_pData = nullptr;
    }

    // Length in UTF-16 code units, without the terminator.
    int GetLength() const { return m_pData ? static_cast<int>(SysStringLen(m_pData)) : 0; }
    bool IsEmpty() const { return GetLength() == 0; }
    // The text, NUL-terminated; never null.
    LPCWSTR GetString() const {
        static const WCHAR kEmpty[1] = {0};
        return m_pData ? m_pData : kEmpty;
    }
    operator LPCWSTR() const { return GetString(); }

#if defined(ORVANE_BUILDING)
    CKivString &operator+=(LPCWSTR psz);
    // printf-style: %s takes a UTF-16 string, %d a 32-bit and %I64d a 64-bit
    // signed integer, %% a percent sign.
    void Format(LPCWSTR pszFormat, ...);
    // Position of the first occurrence of pszSub at or after iStart, or -1.
    int Find(LPCWSTR pszSub, int iStart = 0) const;
    // Replaces every occurrence of pszOld; returns how many were replaced.
    int Replace(LPCWSTR pszOld, LPCWSTR pszNew);
    CKivString Left(int nCount) const;
    // Compares ignoring the case of ASCII letters: <0, 0 or >0.
    int CompareNoCase(LPCWSTR psz) const;
    WCHAR GetAt(int iIndex) const;
#endif

private:
    static int LengthOf(LPCWSTR psz) {
        int n = 0;
        while (psz && psz[n]) ++n;
        return n;
    }
    // Replaces the text; allocation failure throws, as for any other
    // container. The empty text holds no automation string.
    void Assign(LPCWSTR pch, int nLength) {
        BSTR fresh = nullptr;
        if (nLength > 0) {
            fresh = SysAllocStringLen(pch, static_cast<unsigned int>(nLength));
            if (!fresh) throw std::bad_alloc();
        }
        SysFreeString(m_pData);
        m_pData = fresh;
    }

    BSTR m_pData;
};
// A host in C sees the class as a struct of its one member (below).
static_assert(sizeof(CKivString) == sizeof(BSTR), "a CKivString is the one automation string it holds");

#if defined(ORVANE_BUILDING)
// A path: FindFileName gives its last component, after the last '\' or '/'.
class CKivPathString : public CKivString {
public:
    using CKivString::CKivString;
    using CKivString::operator=;
    LPCWSTR FindFileName() const;
};
#endif
#else
// The class as C sees it: the same layout, the member public.
typedef struct CKivString {
    BSTR bstrText;
} CKivString;
#endif

#endif
