// UTF-16 <-> UTF-8 conversion at the library's boundary.
#ifndef ORVANE_TEXTCONVERSION_H
#define ORVANE_TEXTCONVERSION_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <orvane/KivString.h>

// Encodes nCount UTF-16 units into at most nCapacity bytes; returns the byte
// count, or 0 when either size is 0 or the output does not fit (nothing is
// written past the capacity). A surrogate pair becomes one 4-byte sequence,
// a lone surrogate U+FFFD. No unit needs more than three bytes.
uint32_t Utf16ToUtf8(const char16_t *pSource, uint32_t nCount, unsigned char *pDest, uint32_t nCapacity);

// Encodes a NUL-terminated string into pDest (at least 3 * length + 1 bytes)
// and terminates it; returns pDest.
char *WideToUtf8(const char16_t *pszSource, char *pDest);

// Decodes NUL-terminated UTF-8 (NULL allowed) into strTarget; the target is
// emptied when there is nothing to decode.
void Utf8ToWide(const char *pszSource, CKivString &strTarget);

// A new BSTR of nBytes bytes of UTF-8 (no NUL among them), decoded as
// Utf8ToWide decodes; NULL when it cannot be allocated.
BSTR Utf8ToNewBstr(const char *pSource, size_t nBytes);

// Length of a NUL-terminated UTF-16 string in code units.
size_t WideLength(const char16_t *psz);

// A NUL-terminated UTF-8 copy of a wide string, in room for three bytes per
// UTF-16 unit plus three, released when it goes out of scope. Short texts
// (names, most values) are kept in the object itself, without an
// allocation. get() is NULL only when the buffer could not be allocated.
class Utf8Buffer {
public:
    // No text yet: get() is NULL.
    Utf8Buffer() = default;
    explicit Utf8Buffer(const char16_t *pszSource);
    Utf8Buffer(Utf8Buffer &&other) noexcept { *this = std::move(other); }
    Utf8Buffer &operator=(Utf8Buffer &&other) noexcept;
    Utf8Buffer(const Utf8Buffer &) = delete;
    Utf8Buffer &operator=(const Utf8Buffer &) = delete;

    const char *get() const { return m_pBytes; }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(m_pBytes); }
    explicit operator bool() const { return m_pBytes != nullptr; }
    // Bytes of the encoding, without the terminator.
    uint32_t size() const { return m_nSize; }

private:
    static constexpr size_t kInline = 64;

    char *m_pBytes = nullptr;  // m_inline, m_pHeap or NULL
    std::unique_ptr<char[]> m_pHeap;
    uint32_t m_nSize = 0;
    char m_inline[kInline];
};

// UTF-8 copy as a std::string, for the library's own diagnostics and paths.
std::string Utf16ToUtf8String(const char16_t *psz);

#endif
