// Generated documents and shared helpers of the benchmark suite.
//
// Every workload runs three ways: through the Orvane interfaces, directly
// with libxml2, and with pugixml. The two direct ways do the work that the
// interface implies for the host: text comes in as UTF-16 and strings go
// back as new BSTRs converted straight from the UTF-8 (Utf8ToNewBstr),
// as the library makes the strings it reads from the tree.
#ifndef ORVANE_BENCH_BENCHDOCUMENTS_H
#define ORVANE_BENCH_BENCHDOCUMENTS_H

#include <benchmark/benchmark.h>
#include <orvane/KivXml.h>

#include <memory>
#include <pugixml.hpp>
#include <string>

#include "ObjectHandles.h"
#include "support/LibXml.h"
#include "support/TextConversion.h"

// A catalog of books of about nBytes of UTF-8.
const std::string &CatalogText(size_t nBytes);
// <root> with nChildren <item id=".." n="..">text</item> children, indented.
const std::string &FlatText(int nChildren);
// <root><e a0="v0" ... /></root> with nAttributes attributes.
const std::string &ManyAttributesText(int nAttributes);

// The same texts as UTF-16, as a host hands them over.
const std::u16string &Wide(const std::string &utf8);

// An Orvane document loaded from utf8 (the benchmark stops on failure).
Document OrvaneDocument(benchmark::State &state, const std::string &utf8);
Node OrvaneRoot(IKivXml *doc);
// The text node a host reads and writes: an element's first text or CDATA
// child.
inline xmlNodePtr FirstText(xmlNodePtr element) {
    xmlNodePtr child = element->children;
    while (child && child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) child = child->next;
    return child;
}
// The same document parsed by libxml2 as the library parses it.
XmlDocHandle LibXmlDocument(const std::string &utf8);
// The same document parsed by pugixml, keeping whitespace text as libxml2
// does.
std::unique_ptr<pugi::xml_document> PugiDocument(const std::string &utf8);
inline constexpr unsigned kPugiOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// What the interface hands back for a libxml2 or pugixml string: a new
// BSTR of its UTF-16 form. The string is freed again at once.
void ReturnString(const char *pszUtf8);
// What the interface does with a string handed in: a UTF-8 copy in a
// buffer of three bytes per unit, handed to use.
template <typename Use>
void TakeString(const char16_t *pszWide, Use use) {
    Utf8Buffer utf8(pszWide);
    use(utf8.get());
}

#endif
