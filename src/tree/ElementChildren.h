// The element children of an element as a list for ListPosition. Text,
// CDATA sections, comments, processing instructions and entity references
// among the children take no position.
#ifndef ORVANE_ELEMENTCHILDREN_H
#define ORVANE_ELEMENTCHILDREN_H

#include "ListPosition.h"

struct ElementChildren {
    using Item = xmlNode;

    static Item *First(const xmlNode *pOwner) { return Forward(pOwner->children); }
    static Item *Last(const xmlNode *pOwner) { return Backward(pOwner->last); }
    static Item *Next(Item *pItem) { return Forward(pItem->next); }
    static Item *Previous(Item *pItem) { return Backward(pItem->prev); }

private:
    // The first element from pNode on, in either direction.
    static Item *Forward(xmlNode *pNode) {
        while (pNode && pNode->type != XML_ELEMENT_NODE) pNode = pNode->next;
        return pNode;
    }
    static Item *Backward(xmlNode *pNode) {
        while (pNode && pNode->type != XML_ELEMENT_NODE) pNode = pNode->prev;
        return pNode;
    }
};

using ChildPosition = ListPosition<ElementChildren>;

#endif
