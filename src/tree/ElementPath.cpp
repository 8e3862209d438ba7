#include "ElementPath.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Whether a sibling counts toward the element's position: another element
// under the same name and a namespace of the same prefix, or any element
// when the step is "*".
bool SharesStep(const xmlNode *pSibling, const xmlNode *pElement, bool bGeneric) {
    if (pSibling->type != XML_ELEMENT_NODE) return false;
    if (bGeneric) return true;
    return xmlStrEqual(pSibling->name, pElement->name) &&
           (pSibling->ns == pElement->ns ||
            (pSibling->ns && pElement->ns && xmlStrEqual(pSibling->ns->prefix, pElement->ns->prefix)));
}

// The k of the step's "[k]"; 0 when no sibling shares the step.
int Position(const xmlNode *pElement, bool bGeneric) {
    int nBefore = 0;
    for (const xmlNode *p = pElement->prev; p; p = p->prev) nBefore += SharesStep(p, pElement, bGeneric);
    if (nBefore > 0) return nBefore + 1;
    for (const xmlNode *p = pElement->next; p; p = p->next) {
        if (SharesStep(p, pElement, bGeneric)) return 1;
    }
    return 0;
}

void AppendStep(std::string &strPath, const xmlNode *pElement) {
    const bool bGeneric = pElement->ns && !pElement->ns->prefix;
    strPath += '/';
    if (bGeneric) {
        strPath += '*';
    } else {
        if (pElement->ns) {
            strPath += reinterpret_cast<const char *>(pElement->ns->prefix);
            strPath += ':';
        }
        strPath += reinterpret_cast<const char *>(pElement->name);
    }
    const int iPosition = Position(pElement, bGeneric);
    if (iPosition > 0) strPath += '[' + std::to_string(iPosition) + ']';
}

}  // namespace

XmlText ElementPath(const xmlNode *pElement) {
    std::vector<const xmlNode *> steps;
    for (const xmlNode *p = pElement; p && p->type == XML_ELEMENT_NODE; p = p->parent) steps.push_back(p);
    if (steps.empty()) return nullptr;
    std::string strPath;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) AppendStep(strPath, *step);
    if (strPath.size() > INT_MAX) return nullptr;
    return XmlText(xmlStrndup(reinterpret_cast<const xmlChar *>(strPath.data()), static_cast<int>(strPath.size())));
}
