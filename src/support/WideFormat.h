// printf-style formatting over UTF-16, for log messages and CKivString.
#ifndef ORVANE_WIDEFORMAT_H
#define ORVANE_WIDEFORMAT_H

#include <cstdarg>
#include <cstddef>
#include <string>

// A formatted text that stays in the object's own storage while it is
// short, so that the messages of a log take no allocation each.
class WideText {
public:
    WideText() = default;
    WideText(const WideText &) = delete;
    WideText &operator=(const WideText &) = delete;

    void Append(const char16_t *pch, size_t nCount);
    void Append(char16_t ch) { Append(&ch, 1); }
    // The text so far, terminated.
    const char16_t *c_str();

private:
    static constexpr size_t kInline = 256;
    char16_t m_achInline[kInline];
    size_t m_nInline = 0;
    // Holds the whole text once it outgrew m_achInline.
    std::u16string m_strLong;
    bool m_bLong = false;
};

// %s takes a NUL-terminated UTF-16 string ("(null)" for NULL), %d a 32-bit
// and %I64d a 64-bit signed integer, %u a 32-bit unsigned one, %% a percent
// sign. Anything else is copied as it stands.
std::u16string FormatWide(const char16_t *pszFormat, va_list args);
void FormatWide(WideText &out, const char16_t *pszFormat, va_list args);

#endif
