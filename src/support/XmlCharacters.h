// What XML 1.0 can hold, checked on the UTF-16 a host passes in, before
// anything of a document changes: a name or a text that a file cannot carry
// would make the next save unreadable.
#ifndef ORVANE_XMLCHARACTERS_H
#define ORVANE_XMLCHARACTERS_H

#include <cstddef>

// libxml2's bound on a name (or each part of a prefixed name) in a
// document it loads, in bytes of UTF-8.
inline constexpr size_t kMaxNameBytes = 50000;

// True for an XML name (the Name production of XML 1.0 fifth edition, as
// libxml2's parser reads documents) that a load takes: a colon counts as a
// name character, and the name is at most kMaxNameBytes long in UTF-8. A
// lone surrogate counts as U+FFFD, which it becomes in the document.
bool IsXmlName(const char16_t *pszName);

// True when every character may appear in XML 1.0 content: tab, line feed
// and carriage return, and everything from U+0020 except U+FFFE and U+FFFF.
// Surrogates pass: a pair is one character, a lone one becomes U+FFFD.
bool IsXmlText(const char16_t *pszText);

// The same for UTF-8 bytes, which must also be UTF-8 in its shortest form:
// no overlong form, surrogate, value beyond U+10FFFF or cut sequence.
bool IsXmlTextUtf8(const unsigned char *pText, size_t nLength);

#endif
