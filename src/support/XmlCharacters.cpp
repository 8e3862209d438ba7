/*
 * Checks UTF-16 names, UTF-16 texts and UTF-8 texts against the characters XML 1.0 allows. Names
 * are read as code points through NextCharacter and tested against two range tables, while their
 * UTF-8 length is summed against kMaxNameBytes. UTF-16 text is checked one unit at a time, and
 * UTF-8 text is decoded one sequence at a time.
 */
#include "XmlCharacters.h"

#include <cstddef>

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range kNameStart[] = {
    {':', ':'},       {'A', 'Z'},       {'_', '_'},       {'a', 'z'},         {0xC0, 0xD6},
    {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},    {0x200C, 0x200D},
    {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF},   {0xFDF0, 0xFFFD},
    {0x10000, 0xEFFFF},
};

// Characters allowed in a name only after its first character.
constexpr Range kNameOnly[] = {
    {'-', '-'}, {'.', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040},
};

template <size_t N>
bool InRanges(const Range (&ranges)[N], char32_t c) {
    for (const Range &range : ranges)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character at p, a pair as one, a lone surrogate as U+FFFD; p moves on.
char32_t NextCharacter(const char16_t *&p) {
    const char16_t unit = *p++;
    // A high surrogate just before the terminator sees NUL here, which is no low surrogate, so the
    // read never passes the end.
    if (IsHighSurrogate(unit) && IsLowSurrogate(*p)) {
        const char16_t low = *p++;
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 gives 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return 0xFFFD;
    return unit;
}

// A lone surrogate arrives here as U+FFFD and counts as 3 bytes.
size_t Utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

bool IsXmlName(const char16_t *pszName) {
    const char16_t *p = pszName;
    if (!*p) return false;
    const char32_t first = NextCharacter(p);
    if (!InRanges(kNameStart, first)) return false;
    size_t nBytes = Utf8Bytes(first);
    while (*p) {
        const char32_t c = NextCharacter(p);
        if (!InRanges(kNameStart, c) && !InRanges(kNameOnly, c)) return false;
        nBytes += Utf8Bytes(c);
        // Only the first character escapes this check, and it is at most 4 bytes.
        if (nBytes > kMaxNameBytes) return false;
    }
    return true;
}

bool IsXmlText(const char16_t *pszText) {
    for (const char16_t *p = pszText; *p; ++p) {
        const char16_t unit = *p;
        // Units are tested one by one, so every surrogate, paired or lone, passes.
        if (unit < 0x20 && unit != 0x9 && unit != 0xA && unit != 0xD) return false;
        if (unit == 0xFFFE || unit == 0xFFFF) return false;
    }
    return true;
}

bool IsXmlTextUtf8(const unsigned char *pText, size_t nLength) {
    const unsigned char *p = pText;
    const unsigned char *pEnd = pText + nLength;
    while (p < pEnd) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return false;
            continue;
        }
        size_t nMore;
        char32_t c;
        char32_t least;
        if ((lead & 0xE0) == 0xC0) {
            // E2 82 AC takes the three-byte branch: 2, then (2 << 6) | 0x02 = 0x82, then (0x82 <<
            // 6) | 0x2C = 0x20AC.
            nMore = 1, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            nMore = 2, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            nMore = 3, c = lead & 0x07, least = 0x10000;
        } else {
            // A stray continuation byte (0x80 to 0xBF) or a lead byte from 0xF8 up.
            return false;
        }
        // A sequence cut off by the end of the buffer.
        if (static_cast<size_t>(pEnd - p) < nMore) return false;
        for (; nMore > 0; --nMore, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p & 0x3F);
        }
        // least rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) return false;
    }
    return true;
}
