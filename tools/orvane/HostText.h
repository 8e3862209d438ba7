// UTF-8 <-> UTF-16 on the host's side of the interfaces.
#ifndef ORVANE_TOOL_HOSTTEXT_H
#define ORVANE_TOOL_HOSTTEXT_H

#include <string>
#include <type_traits>

#include <orvane/KivXml.h>

// The interfaces' strings: char16_t, or wchar_t on Windows (the same 16-bit
// units).
using HostString = std::basic_string<OLECHAR>;

// Invalid sequences become U+FFFD: check text that must stay as it is first.
HostString Widen(const std::string &utf8);
// Valid UTF-8 without NUL characters: text the library can take whole.
bool IsUtf8(const std::string &text);
std::string Narrow(const char16_t *utf16);
template <typename Unit, typename = std::enable_if_t<sizeof(Unit) == 2 && !std::is_same_v<Unit, char16_t>>>
std::string Narrow(const Unit *utf16) {
    return Narrow(reinterpret_cast<const char16_t *>(utf16));
}
// The text of a returned string, which is freed; empty for NULL.
std::string TakeString(BSTR text);

#endif
