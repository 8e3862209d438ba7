// How much work the entity references of a parsed document stand for.
//
// Documents are parsed without substituting entities, so a reference stays
// a reference and costs nothing to parse. It costs its text each time the
// text is read: an XPath string value copies an element's references out
// in full, and libxml2 reads an attribute value that holds references by
// appending piece after piece, each append copying everything before it.
// A document of a few megabytes whose entities refer to one another (or
// one large entity referred to many times) can thus make a single read
// take gigabytes and hours. libxml2 stops the worst nesting while it
// parses; what remains is measured here, once, after the parse.
#ifndef ORVANE_ENTITYEXPANSION_H
#define ORVANE_ENTITYEXPANSION_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "LibXml.h"

class EntityExpansion {
public:
    // Whether reading every text and attribute value of pDoc, parsed from
    // nInputBytes bytes, stays within bounds: the text that references
    // stand for may be at most 1 MiB plus 8 times the input, and reading
    // the attribute values that hold references may copy at most 64 MiB.
    static bool IsBounded(xmlDoc *pDoc, size_t nInputBytes);

private:
    // A node list's text and the number of pieces it is put together from.
    struct Size {
        uint64_t nLength = 0;
        uint64_t nPieces = 0;
        void Add(const Size &other);
    };

    explicit EntityExpansion(xmlDoc *pDoc) : m_pDoc(pDoc) {}
    Size OfList(xmlNode *pFirst);
    Size OfEntity(const xmlChar *pszName);

    xmlDoc *m_pDoc;
    std::unordered_map<const xmlEntity *, Size> m_entities;
};

#endif
