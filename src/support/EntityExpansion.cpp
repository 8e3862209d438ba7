#include "EntityExpansion.h"

#include <libxml/entities.h>

namespace {

constexpr uint64_t kAllowance = 1u << 20;
constexpr uint64_t kInputFactor = 8;
constexpr uint64_t kAttributeCopies = 1u << 26;
// Sums saturate here, far above every bound and far below overflow.
constexpr uint64_t kCeiling = uint64_t(1) << 62;

uint64_t Sum(uint64_t a, uint64_t b) { return a > kCeiling - b ? kCeiling : a + b; }
uint64_t Product(uint64_t a, uint64_t b) { return b != 0 && a > kCeiling / b ? kCeiling : a * b; }

// An attribute value parsed as one piece of text holds no reference.
bool IsPlainText(const xmlAttr *pAttribute) {
    const xmlNode *pFirst = pAttribute->children;
    return !pFirst || (pFirst->type == XML_TEXT_NODE && !pFirst->next);
}

// The next node of the tree in document order, not entering references
// (whose children are the entity declaration) nor the document type.
xmlNode *Next(xmlNode *pNode) {
    if (pNode->children && pNode->type != XML_ENTITY_REF_NODE && pNode->type != XML_DTD_NODE) return pNode->children;
    while (pNode && !pNode->next) pNode = pNode->parent;
    return pNode ? pNode->next : nullptr;
}

}  // namespace

void EntityExpansion::Size::Add(const Size &other) {
    nLength = Sum(nLength, other.nLength);
    nPieces = Sum(nPieces, other.nPieces);
}

// As libxml2 puts the text together: text and CDATA as they are, a
// reference as its entity's text, an element (inside an entity) as the
// text of its children.
EntityExpansion::Size EntityExpansion::OfList(xmlNode *pFirst) {
    Size size;
    for (xmlNode *pNode = pFirst; pNode; pNode = pNode->next) {
        switch (pNode->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                size.Add({pNode->content ? static_cast<uint64_t>(xmlStrlen(pNode->content)) : 0, 1});
                break;
            case XML_ENTITY_REF_NODE:
                size.Add(OfEntity(pNode->name));
                size.Add({0, 1});
                break;
            case XML_ELEMENT_NODE:
                size.Add(OfList(pNode->children));
                break;
            default:
                break;
        }
    }
    return size;
}

// Each entity is measured once. libxml2 refuses entities that refer to
// themselves; should one get through, it counts as empty while it is
// being measured.
EntityExpansion::Size EntityExpansion::OfEntity(const xmlChar *pszName) {
    const xmlEntity *pEntity = xmlGetDocEntity(m_pDoc, pszName);
    if (!pEntity) return {};
    const auto known = m_entities.find(pEntity);
    if (known != m_entities.end()) return known->second;
    m_entities[pEntity] = Size{};
    const Size size = OfList(pEntity->children);
    m_entities[pEntity] = size;
    return size;
}

bool EntityExpansion::IsBounded(xmlDoc *pDoc, size_t nInputBytes) {
    // Without declared entities there is nothing a reference could stand for.
    if (!pDoc || !pDoc->intSubset || !pDoc->intSubset->entities) return true;
    EntityExpansion expansion(pDoc);
    const uint64_t nAllowed = Sum(kAllowance, Product(kInputFactor, nInputBytes));
    uint64_t nText = 0;
    uint64_t nCopies = 0;
    for (xmlNode *pNode = pDoc->children; pNode; pNode = Next(pNode)) {
        if (pNode->type == XML_ENTITY_REF_NODE) nText = Sum(nText, expansion.OfEntity(pNode->name).nLength);
        if (pNode->type != XML_ELEMENT_NODE) continue;
        for (xmlAttr *pAttribute = pNode->properties; pAttribute; pAttribute = pAttribute->next) {
            if (IsPlainText(pAttribute)) continue;
            const Size value = expansion.OfList(pAttribute->children);
            nText = Sum(nText, value.nLength);
            nCopies = Sum(nCopies, Product(value.nLength, value.nPieces));
        }
        if (nText > nAllowed || nCopies > kAttributeCopies) return false;
    }
    return nText <= nAllowed;
}
