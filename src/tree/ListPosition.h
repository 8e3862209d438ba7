// Where a node object stands in one list of its element (the element
// children, or the properties): the number of items, and the last item
// reached with its index. Counting and reaching an item walk only from the
// nearest known point, so stepping through a list costs O(1) per step
// instead of a walk from the head.
//
// What is remembered holds for one revision of the element
// (ElementRevision); a changed revision, through whichever object, makes it
// forgotten before use. Under the reference strategy nothing is remembered
// and every call walks from the head.
//
// List describes the list: Item, First(owner), Last(owner) (NULL when the
// list has no tail pointer), Next(item), Previous(item).
#ifndef ORVANE_LISTPOSITION_H
#define ORVANE_LISTPOSITION_H

#include <orvane/KivTypes.h>

#include "ElementRevision.h"

template <typename List>
class ListPosition {
public:
    using Item = typename List::Item;

    // Number of items in pOwner's list.
    LONG Count(const xmlNode *pOwner) {
        if (!Renew(pOwner)) return CountFrom(List::First(pOwner));
        if (m_lCount < 0) m_lCount = CountFrom(List::First(pOwner));
        return m_lCount;
    }

    // The item at lIndex, counted from 0, or NULL when there is none.
    Item *At(const xmlNode *pOwner, LONG lIndex) {
        if (lIndex < 0) return nullptr;
        if (!Renew(pOwner)) return Forward(List::First(pOwner), lIndex);
        if (m_lCount >= 0 && lIndex >= m_lCount) return nullptr;
        Item *pItem = Reach(pOwner, lIndex);
        if (pItem) {
            m_pItem = pItem;
            m_lIndex = lIndex;
        }
        return pItem;
    }

    // Whether what is remembered holds for the list as it is now. An
    // object that edits the list asks before the edit and, when it did,
    // tells what it changed (Appended, Removed): its own walk goes on
    // without starting again, while every other object forgets.
    bool IsCurrent(const xmlNode *pOwner) const {
        return m_bKnown && ElementRevision::IsTrusted(m_revision) && m_revision == ElementRevision::Of(pOwner);
    }
    // An item was appended to the list.
    void Appended(const xmlNode *pOwner) {
        if (!Adopt(pOwner)) return;
        if (m_lCount >= 0) ++m_lCount;
    }
    // The item at lIndex, which followed pPrevious (NULL: it was the first),
    // was removed.
    void Removed(const xmlNode *pOwner, LONG lIndex, Item *pPrevious) {
        if (!Adopt(pOwner)) return;
        if (m_lCount >= 0) --m_lCount;
        m_pItem = pPrevious;
        m_lIndex = pPrevious ? lIndex - 1 : -1;
    }

protected:
    // Forgets what an earlier revision left; false when nothing may be
    // remembered (reference strategy, exhausted revision).
    bool Renew(const xmlNode *pOwner) {
        ElementRevision::Value revision = ElementRevision::Of(pOwner);
        if (!ElementRevision::IsTrusted(revision)) return false;
        if (!m_bKnown || revision != m_revision) {
            m_bKnown = true;
            m_revision = revision;
            m_lCount = -1;
            m_pItem = nullptr;
            m_lIndex = -1;
        }
        return true;
    }

private:
    // Takes on the revision after an edit that this object made.
    bool Adopt(const xmlNode *pOwner) {
        m_revision = ElementRevision::Of(pOwner);
        m_bKnown = ElementRevision::IsTrusted(m_revision);
        return m_bKnown;
    }

    static LONG CountFrom(Item *pItem) {
        LONG lCount = 0;
        for (; pItem; pItem = List::Next(pItem)) ++lCount;
        return lCount;
    }
    static Item *Forward(Item *pItem, LONG lSteps) {
        for (; pItem && lSteps > 0; --lSteps) pItem = List::Next(pItem);
        return pItem;
    }
    static Item *Backward(Item *pItem, LONG lSteps) {
        for (; pItem && lSteps > 0; --lSteps) pItem = List::Previous(pItem);
        return pItem;
    }

    // Walks to lIndex from the nearest of the head, the remembered item and
    // (with a known count) the tail.
    Item *Reach(const xmlNode *pOwner, LONG lIndex) {
        LONG lFromHead = lIndex;
        LONG lFromItem = m_pItem ? (lIndex >= m_lIndex ? lIndex - m_lIndex : m_lIndex - lIndex) : -1;
        LONG lFromTail = m_lCount >= 0 && List::Last(pOwner) ? m_lCount - 1 - lIndex : -1;
        if (lFromItem >= 0 && lFromItem <= lFromHead && (lFromTail < 0 || lFromItem <= lFromTail))
            return lIndex >= m_lIndex ? Forward(m_pItem, lFromItem) : Backward(m_pItem, lFromItem);
        if (lFromTail >= 0 && lFromTail < lFromHead) return Backward(List::Last(pOwner), lFromTail);
        return Forward(List::First(pOwner), lFromHead);
    }

    bool m_bKnown = false;
    ElementRevision::Value m_revision = 0;
    LONG m_lCount = -1;
    Item *m_pItem = nullptr;
    LONG m_lIndex = -1;
};

#endif
