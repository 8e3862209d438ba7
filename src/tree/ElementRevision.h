// The revision of an element's child list and property list: a number that
// grows whenever the library adds or removes a child or a property of the
// element, kept in the element's _private field (libxml2 leaves it to the
// application, and nothing else in the library uses it).
//
// Node and attribute objects remember positions in those lists (a count,
// the item at an index, the property an attribute name finds) together
// with the revision they saw, and trust what they remember only while the
// revision is the same. Every edit of an element's children or properties,
// through whichever object, therefore goes through the edits here, which
// advance the revision as part of the edit. A revision that reached the
// largest value stays there and is never trusted again, so no value ever
// comes back after a wrap; under the reference lookup strategy no revision
// is trusted, so nothing is remembered at all.
//
// Setting the value of an existing property keeps the list as it is (the
// property stays in its place) and leaves the revision alone; that keeps
// enumerations that write values as they go at O(1) per step.
#ifndef ORVANE_ELEMENTREVISION_H
#define ORVANE_ELEMENTREVISION_H

#include <cstdint>

#include "LookupStrategy.h"
#include "support/LibXml.h"

class ElementRevision {
public:
    using Value = uintptr_t;

    static Value Of(const xmlNode *pElement) { return reinterpret_cast<Value>(pElement->_private); }
    // Whether what was remembered for revision may be used.
    static bool IsTrusted(Value revision) { return revision != kExhausted && !LookupStrategy::IsReference(); }

    // xmlAddChild of pChild as the element's last child: the added node
    // (libxml2 may merge a text into the last text child and free pChild),
    // or NULL with pChild freed.
    static xmlNode *AppendChild(xmlNode *pElement, XmlNodeHandle pChild);
    // Unlinks pChild, a child of the element, and frees it with all it holds.
    static void RemoveChild(xmlNode *pElement, xmlNode *pChild);

    // xmlSetProp, advancing the revision when it appends a property.
    static xmlAttr *SetProperty(xmlNode *pElement, const xmlChar *pszName, const xmlChar *pszValue);
    // xmlRemoveProp of one of the element's properties, advancing the
    // revision first.
    static int RemoveProperty(xmlNode *pElement, xmlAttr *pProperty);

private:
    // Records that the element's child or property list is about to change.
    static void Advance(xmlNode *pElement);

    static constexpr Value kExhausted = UINTPTR_MAX;
};

#endif
