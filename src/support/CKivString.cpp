/*
 * Edits build the new text in a std::u16string and store it with a single Assign, so the old text
 * is still readable while the new one is made. Lookups answer bad input with -1 or a NUL unit
 * rather than failing. CompareNoCase folds only ASCII letters, and FindFileName splits on either
 * slash.
 */
#include <orvane/KivString.h>

#include <cstdarg>
#include <string>

#include "WideFormat.h"

namespace {

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

CKivString &CKivString::operator+=(LPCWSTR psz) {
    // The copy is taken before psz is read, so appending text from this string's own buffer still
    // works.
    std::u16string joined(GetString(), GetLength());
    joined.append(psz ? psz : u"");
    Assign(joined.data(), static_cast<int>(joined.size()));
    return *this;
}

void CKivString::Format(LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    std::u16string text = FormatWide(pszFormat, args);
    va_end(args);
    Assign(text.data(), static_cast<int>(text.size()));
}

int CKivString::Find(LPCWSTR pszSub, int iStart) const {
    // iStart may equal the length: in "abc", Find(u"", 3) gives 3.
    if (!pszSub || iStart < 0 || iStart > GetLength()) return -1;
    std::u16string_view text(GetString(), GetLength());
    size_t at = text.find(pszSub, static_cast<size_t>(iStart));
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

int CKivString::Replace(LPCWSTR pszOld, LPCWSTR pszNew) {
    const int nOld = LengthOf(pszOld);
    // An empty pattern would match at every position, so it changes nothing.
    if (nOld == 0) return 0;
    std::u16string_view text(GetString(), GetLength());
    std::u16string result;
    int count = 0;
    size_t from = 0;
    // The search resumes after each match, so matches never overlap: in "aaa", replacing "aa" with
    // "X" gives "Xa", count 1.
    for (size_t at = text.find(pszOld); at != std::u16string_view::npos; at = text.find(pszOld, from)) {
        result.append(text.substr(from, at - from));
        result.append(pszNew ? pszNew : u"");
        from = at + nOld;
        ++count;
    }
    if (count == 0) return 0;
    result.append(text.substr(from));
    Assign(result.data(), static_cast<int>(result.size()));
    return count;
}

CKivString CKivString::Left(int nCount) const {
    if (nCount < 0) nCount = 0;
    if (nCount > GetLength()) nCount = GetLength();
    return CKivString(GetString(), nCount);
}

int CKivString::CompareNoCase(LPCWSTR psz) const {
    LPCWSTR a = GetString();
    LPCWSTR b = psz ? psz : u"";
    for (;; ++a, ++b) {
        const char16_t ca = FoldAscii(*a);
        const char16_t cb = FoldAscii(*b);
        // A terminator compares lowest, so "ab" sorts before "abc", and "ABC" before "abd".
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

WCHAR CKivString::GetAt(int iIndex) const {
    return (iIndex >= 0 && iIndex < GetLength()) ? GetString()[iIndex] : u'\0';
}

// "C:\\dir/a.xml" gives "a.xml"; a path ending in a separator gives an empty name.
LPCWSTR CKivPathString::FindFileName() const {
    LPCWSTR path = GetString();
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; ++p) {
        if (*p == u'\\' || *p == u'/') name = p + 1;
    }
    return name;
}
