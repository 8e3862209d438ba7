/*
 * Tells whether an element's attributes all have different local names, and keeps the answer with
 * the element's revision so that asking again needs no new sort.
 */
#include "PropertyPosition.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool PropertyPosition::NamesDistinct(const xmlNode *pOwner) {
    // Without remembering, the check would cost a sort on every call.
    if (!Renew(pOwner)) return false;
    ElementRevision::Value revision = ElementRevision::Of(pOwner);
    // Checks again when never checked or when the revision differs from the one the kept answer
    // was made for.
    if (!m_bChecked || m_checkedRevision != revision) {
        m_bDistinct = CheckNamesDistinct(pOwner);
        m_bChecked = true;
        m_checkedRevision = revision;
    }
    return m_bDistinct;
}

bool PropertyPosition::CheckNamesDistinct(const xmlNode *pOwner) {
    std::vector<const char *> names;
    for (const xmlAttr *pProperty = pOwner->properties; pProperty; pProperty = pProperty->next)
        names.push_back(reinterpret_cast<const char *>(pProperty->name));
    auto less = [](const char *pszLeft, const char *pszRight) { return std::strcmp(pszLeft, pszRight) < 0; };
    auto same = [](const char *pszLeft, const char *pszRight) { return std::strcmp(pszLeft, pszRight) == 0; };
    std::sort(names.begin(), names.end(), less);
    // Sorting puts equal names side by side, so one adjacent equal pair shows a duplicate; with
    // zero or one property the result is true.
    return std::adjacent_find(names.begin(), names.end(), same) == names.end();
}
