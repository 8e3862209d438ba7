/*
 * Converts text between UTF-16 and UTF-8. Utf16ToUtf8 is a hand-written encoder that writes U+FFFD
 * for unpaired surrogates, and WideToUtf8, Utf8Buffer and Utf16ToUtf8String all build on it. The
 * reverse direction goes through kernel32's MultiByteToWideChar, with a fast path in Utf8ToNewBstr
 * for pure ASCII. Utf8Buffer keeps short results in its inline array and longer ones on the heap;
 * its move assignment repoints inline bytes.
 */
#include "TextConversion.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Kernel32.h"

namespace {

// Written in place of any surrogate that is not part of a valid high-low pair.
constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes the UTF-8 form of one code point; false when it would pass nCapacity.
bool PutCodePoint(char32_t cp, unsigned char *pDest, uint32_t nCapacity, uint32_t &nWritten) {
    unsigned char bytes[4];
    uint32_t n;
    if (cp < 0x80) {
        bytes[0] = static_cast<unsigned char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        // Two-byte form, for example cp 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
        bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        // Reached only from a surrogate pair, so cp lies between 0x10000 and 0x10FFFF.
        bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    // The check comes before any write, so a code point is never written in part, and nWritten
    // never passes nCapacity.
    if (n > nCapacity - nWritten) return false;
    for (uint32_t i = 0; i < n; ++i) pDest[nWritten++] = bytes[i];
    return true;
}

}  // namespace

size_t WideLength(const char16_t *psz) {
    size_t n = 0;
    while (psz[n]) ++n;
    return n;
}

uint32_t Utf16ToUtf8(const char16_t *pSource, uint32_t nCount, unsigned char *pDest, uint32_t nCapacity) {
    // An empty input and an output that does not fit both give 0.
    if (nCount == 0 || nCapacity == 0) return 0;
    uint32_t nWritten = 0;
    for (uint32_t i = 0; i < nCount; ++i) {
        char32_t cp = pSource[i];
        if (IsHighSurrogate(pSource[i]) && i + 1 < nCount && IsLowSurrogate(pSource[i + 1])) {
            // For example, the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
            // the low unit is consumed as well.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (pSource[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(pSource[i]) || IsLowSurrogate(pSource[i])) {
            cp = kReplacement;
        }
        if (!PutCodePoint(cp, pDest, nCapacity, nWritten)) return 0;
    }
    return nWritten;
}

char *WideToUtf8(const char16_t *pszSource, char *pDest) {
    uint32_t n = static_cast<uint32_t>(WideLength(pszSource));
    // pDest must hold 3n+1 bytes. Three bytes per unit suffice, because a pair of two units
    // encodes to four bytes.
    uint32_t b = Utf16ToUtf8(pszSource, n, reinterpret_cast<unsigned char *>(pDest), 3 * n);
    pDest[b] = '\0';
    return pDest;
}

void Utf8ToWide(const char *pszSource, CKivString &strTarget) {
    int m = kernel32::MultiByteToWideChar(kernel32::CP_UTF8, 0, pszSource, -1, nullptr, 0);
    // With length -1, m counts the terminator, so a value below 2 means an empty source or a
    // failed conversion.
    if (m < 2) {
        strTarget.Empty();
        return;
    }
    // The extra unit is value-initialised to zero, so the buffer is terminated whatever the second
    // call writes.
    std::vector<char16_t> buffer(static_cast<size_t>(m) + 1);
    kernel32::MultiByteToWideChar(kernel32::CP_UTF8, 0, pszSource, -1, buffer.data(), m);
    strTarget = buffer.data();
}

BSTR Utf8ToNewBstr(const char *pSource, size_t nBytes) {
    // ASCII, the common case, is one unit per byte. Both loops are written
    // so that the compiler can take many bytes at a time.
    unsigned char bits = 0;
    // OR-ing every byte leaves the top bit clear only when all bytes are ASCII. An empty input
    // takes this path too.
    for (size_t i = 0; i < nBytes; ++i) bits |= static_cast<unsigned char>(pSource[i]);
    if (bits < 0x80) {
        if (nBytes > std::numeric_limits<uint32_t>::max()) return nullptr;
        BSTR bstr = SysAllocStringLen(nullptr, static_cast<uint32_t>(nBytes));
        if (bstr) {
            for (size_t i = 0; i < nBytes; ++i) bstr[i] = static_cast<unsigned char>(pSource[i]);
        }
        return bstr;
    }
    // MultiByteToWideChar takes an int length.
    if (nBytes > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    const int iBytes = static_cast<int>(nBytes);
    const int nUnits = kernel32::MultiByteToWideChar(kernel32::CP_UTF8, 0, pSource, iBytes, nullptr, 0);
    // nBytes is non-zero here, so 0 means the conversion failed.
    if (nUnits <= 0) return nullptr;
    BSTR bstr = SysAllocStringLen(nullptr, static_cast<uint32_t>(nUnits));
    if (bstr) kernel32::MultiByteToWideChar(kernel32::CP_UTF8, 0, pSource, iBytes, bstr, nUnits);
    return bstr;
}

Utf8Buffer::Utf8Buffer(const char16_t *pszSource) {
    const size_t n = WideLength(pszSource);
    // Refuses a length whose 3n+3 would overflow 32 bits, leaving the buffer without bytes.
    if (n > (std::numeric_limits<uint32_t>::max() - 3) / 3) return;
    const size_t nCapacity = 3 * n + 3;
    char *pBytes = m_inline;
    // Capacity 3n+3 covers the encoding and its terminator. For example, 10 units need 33 bytes,
    // which go inline only if kInline allows. A failed heap allocation leaves no bytes.
    if (nCapacity > kInline) {
        m_pHeap.reset(new (std::nothrow) char[nCapacity]);
        if (!m_pHeap) return;
        pBytes = m_pHeap.get();
    }
    // Three bytes per unit always suffice, and a terminated string holds
    // no NUL unit, so the count is the whole encoding.
    m_nSize = Utf16ToUtf8(pszSource, static_cast<uint32_t>(n), reinterpret_cast<unsigned char *>(pBytes),
                          static_cast<uint32_t>(3 * n));
    pBytes[m_nSize] = '\0';
    m_pBytes = pBytes;
}

Utf8Buffer &Utf8Buffer::operator=(Utf8Buffer &&other) noexcept {
    if (this == &other) return *this;
    m_pHeap = std::move(other.m_pHeap);
    m_nSize = other.m_nSize;
    m_pBytes = other.m_pBytes;
    // Inline bytes belong to other's array, so they are copied with their terminator, and the
    // pointer is aimed at this object's array.
    if (other.m_pBytes == other.m_inline) {
        std::memcpy(m_inline, other.m_inline, m_nSize + 1);
        m_pBytes = m_inline;
    }
    // The source is left empty, with no bytes and size 0.
    other.m_pBytes = nullptr;
    other.m_nSize = 0;
    return *this;
}

std::string Utf16ToUtf8String(const char16_t *psz) {
    // A null pointer converts as an empty string, and a buffer that tests false gives an empty
    // std::string.
    Utf8Buffer utf8(psz ? psz : u"");
    return utf8 ? std::string(utf8.get(), utf8.size()) : std::string();
}
