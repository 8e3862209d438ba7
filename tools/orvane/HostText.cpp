/*
 * Converts text between the tool's UTF-8 strings and the 16-bit units of the library's interfaces.
 * Decode checks one UTF-8 sequence at a time, and Widen and IsUtf8 walk a string with it. Narrow
 * goes the other way, joining surrogate pairs and writing each code point with PutUtf8. TakeString
 * narrows a string the library returned and hands it to an owner that frees it.
 */
#include "HostText.h"

#include <orvane/KivOwned.h>

namespace {

// Writes one to four bytes, chosen by the code point's range: U+20AC is below 0x10000, so it
// becomes E2 82 AC.
void PutUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A code point above 0xFFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
// 0xD83D and then 0xDE00.
void PutUtf16(HostString &out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<OLECHAR>(c);
    } else {
        c -= 0x10000;
        out += static_cast<OLECHAR>(0xD800 + (c >> 10));
        out += static_cast<OLECHAR>(0xDC00 + (c & 0x3FF));
    }
}

// The code point that starts at utf8[i] and the length of its sequence;
// length 0 for an invalid, overlong or surrogate sequence.
size_t Decode(const std::string &utf8, size_t i, char32_t &c) {
    // The least code point that each length may encode; anything smaller is overlong, as C0 80 for
    // 0 is.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4. A
    // continuation byte, or any other lead byte, gives 0.
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = length != 0 && i + length <= utf8.size();
    for (size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[i + k]);
        valid = (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
    }
    // The 0x10FFFF bound also refuses leads F5 to F7 and F4 90 and above.
    if (!valid || c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

HostString Widen(const std::string &utf8) {
    HostString out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t length = Decode(utf8, i, c);
        PutUtf16(out, length ? c : 0xFFFD);
        // An invalid byte gives one U+FFFD, and the scan resumes at the next byte. So E2 82, cut
        // short at the end of the string, gives two U+FFFD.
        i += length ? length : 1;
    }
    return out;
}

bool IsUtf8(const std::string &text) {
    char32_t c = 0;
    for (size_t i = 0, length; i < text.size(); i += length) {
        // A NUL is refused like an invalid sequence. Empty text passes.
        if ((length = Decode(text, i, c)) == 0 || c == 0) return false;
    }
    return true;
}

std::string Narrow(const char16_t *utf16) {
    std::string out;
    // Stops at the first NUL unit; a null pointer gives empty.
    for (const char16_t *p = utf16; p && *p; ++p) {
        char32_t c = *p;
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. After a final high surrogate, p[1]
        // is the terminating NUL, which is outside the low range.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        PutUtf8(out, c);
    }
    return out;
}

std::string TakeString(BSTR text) {
    KivOwnedString owned(text);
    return Narrow(owned.get());
}
