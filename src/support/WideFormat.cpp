/*
 * Formats printf-style UTF-16 text into either a std::u16string or a WideText through one
 * template, Format, which walks the format string and hands each directive to the text or decimal
 * appenders. The overloaded Append lets that same template write to either output. WideText keeps
 * its text in its inline array until an append would leave no room for a terminator. At that point
 * it moves the text to m_strLong and appends only there from then on.
 */
#include "WideFormat.h"

#include <cstdint>
#include <type_traits>

namespace {

// Either kind of output: a std::u16string or a WideText.
void Append(std::u16string &out, const char16_t *pch, size_t nCount) { out.append(pch, nCount); }
void Append(WideText &out, const char16_t *pch, size_t nCount) { out.Append(pch, nCount); }

template <typename Out>
void AppendText(Out &out, const char16_t *psz) {
    size_t n = 0;
    while (psz[n]) ++n;
    Append(out, psz, n);
}

template <typename Out, typename Unsigned>
void AppendDecimal(Out &out, bool bNegative, Unsigned value) {
    // Room for the 20 digits of the largest 64-bit value plus a minus sign. Digits are written
    // from the end backwards, so 305 fills 5, 0, then 3.
    char16_t digits[24];
    char16_t *p = digits + sizeof digits / sizeof digits[0];
    do {
        *--p = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (bNegative) *--p = u'-';
    Append(out, p, static_cast<size_t>(digits + sizeof digits / sizeof digits[0] - p));
}

template <typename Out, typename Signed>
void AppendSigned(Out &out, Signed value) {
    using Unsigned = std::make_unsigned_t<Signed>;
    // Negate in the unsigned type so the most negative value survives.
    Unsigned magnitude = value < 0 ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
    AppendDecimal(out, value < 0, magnitude);
}

bool StartsWith(const char16_t *p, const char16_t *prefix) {
    for (; *prefix; ++p, ++prefix) {
        if (*p != *prefix) return false;
    }
    return true;
}

template <typename Out>
void Format(Out &out, const char16_t *pszFormat, va_list args) {
    // A NULL format yields an empty output.
    if (!pszFormat) return;
    for (const char16_t *p = pszFormat; *p; ++p) {
        if (*p != u'%') {
            // The literal text up to the next directive, in one piece.
            const char16_t *pEnd = p;
            while (pEnd[1] && pEnd[1] != u'%') ++pEnd;
            // For "ab%d" with p at 'a', pEnd stops at 'b', two units are appended, and the loop's
            // ++p lands on '%'.
            Append(out, p, static_cast<size_t>(pEnd + 1 - p));
            p = pEnd;
            continue;
        }
        const char16_t *spec = p + 1;
        if (*spec == u's') {
            const char16_t *text = va_arg(args, const char16_t *);
            AppendText(out, text ? text : u"(null)");
            p = spec;
        } else if (*spec == u'd') {
            AppendSigned(out, va_arg(args, int32_t));
            p = spec;
        } else if (*spec == u'u') {
            AppendDecimal(out, false, va_arg(args, uint32_t));
            p = spec;
        } else if (StartsWith(spec, u"I64d")) {
            AppendSigned(out, va_arg(args, int64_t));
            // Leaves p on the '4', so the loop's ++p steps past the final 'd'.
            p = spec + 3;
        } else if (*spec == u'%') {
            Append(out, u"%", 1);
            p = spec;
        } else {
            // An unknown directive, or a '%' at the end of the format, emits only the '%'. p stays
            // put, so the following character is copied as literal text.
            Append(out, u"%", 1);
        }
    }
}

}  // namespace

void WideText::Append(const char16_t *pch, size_t nCount) {
    // The strict less-than keeps at least one free slot, which c_str uses for the terminator.
    if (!m_bLong && m_nInline + nCount < kInline) {
        std::char_traits<char16_t>::copy(m_achInline + m_nInline, pch, nCount);
        m_nInline += nCount;
        return;
    }
    if (!m_bLong) {
        // The inline text is copied first so that the long string keeps the order of everything
        // appended.
        m_strLong.assign(m_achInline, m_nInline);
        m_bLong = true;
    }
    m_strLong.append(pch, nCount);
}

const char16_t *WideText::c_str() {
    if (m_bLong) return m_strLong.c_str();
    m_achInline[m_nInline] = 0;
    return m_achInline;
}

std::u16string FormatWide(const char16_t *pszFormat, va_list args) {
    std::u16string out;
    Format(out, pszFormat, args);
    return out;
}

void FormatWide(WideText &out, const char16_t *pszFormat, va_list args) { Format(out, pszFormat, args); }
