// Where a node object stands in its element's property list (libxml2's
// attributes of the element, in document order; namespace declarations are
// not part of it), and whether the list's local names are all different.
#ifndef ORVANE_PROPERTYPOSITION_H
#define ORVANE_PROPERTYPOSITION_H

#include "ListPosition.h"

struct ElementProperties {
    using Item = xmlAttr;

    static Item *First(const xmlNode *pOwner) { return pOwner->properties; }
    // Elements keep no pointer to their last property.
    static Item *Last(const xmlNode *) { return nullptr; }
    static Item *Next(Item *pItem) { return pItem->next; }
    static Item *Previous(Item *pItem) { return pItem->prev; }
};

class PropertyPosition : public ListPosition<ElementProperties> {
public:
    // True when no two properties of pOwner share a local name: then each
    // property is the first that its name finds (xmlHasProp, xmlGetProp).
    // Remembered per revision like the positions; false where nothing may
    // be remembered.
    bool NamesDistinct(const xmlNode *pOwner);

private:
    static bool CheckNamesDistinct(const xmlNode *pOwner);

    bool m_bChecked = false;
    ElementRevision::Value m_checkedRevision = 0;
    bool m_bDistinct = false;
};

#endif
