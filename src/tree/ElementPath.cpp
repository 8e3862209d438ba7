/*
 * Writes an element's node path as one string. ElementPath collects the element and its element
 * ancestors, then AppendStep writes one step per element from the root down: StepOf chooses how
 * the name is written, and Position chooses the "[k]". The document's NamespaceBindings, when
 * there are any, reach both StepOf and Position, so the written name and the sibling count read
 * the namespace in the same way.
 */
#include "ElementPath.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "NamespaceBindings.h"

namespace {

// Two elements with no namespace match, an element with a namespace never matches one without, and
// two separate declarations of the same URI count as one namespace.
bool SameNamespace(const xmlNode *pOne, const xmlNode *pOther) {
    if (!pOne->ns || !pOther->ns) return pOne->ns == pOther->ns;
    return pOne->ns == pOther->ns || xmlStrEqual(pOne->ns->href, pOther->ns->href);
}

// Whether a sibling counts toward the element's position: any element when
// the step is "*"; otherwise another element under the same name and, as
// the step's name test reads it, the same namespace: the same namespace
// under bindings, a namespace of the same prefix without them.
bool SharesStep(const xmlNode *pSibling, const xmlNode *pElement, bool bGeneric, bool bBound) {
    // Text, comments and other nodes that are not elements never count toward a position.
    if (pSibling->type != XML_ELEMENT_NODE) return false;
    if (bGeneric) return true;
    if (!xmlStrEqual(pSibling->name, pElement->name)) return false;
    if (bBound) return SameNamespace(pSibling, pElement);
    return pSibling->ns == pElement->ns ||
           (pSibling->ns && pElement->ns && xmlStrEqual(pSibling->ns->prefix, pElement->ns->prefix));
}

// The k of the step's "[k]"; 0 when no sibling shares the step.
int Position(const xmlNode *pElement, bool bGeneric, bool bBound) {
    // The scan ahead runs only when no sibling before matches. For example, with three matching
    // book siblings the second gets 2 and the first gets 1, while a lone book gets 0 and its step
    // carries no "[k]".
    int nBefore = 0;
    for (const xmlNode *p = pElement->prev; p; p = p->prev) nBefore += SharesStep(p, pElement, bGeneric, bBound);
    if (nBefore > 0) return nBefore + 1;
    for (const xmlNode *p = pElement->next; p; p = p->next) {
        if (SharesStep(p, pElement, bGeneric, bBound)) return 1;
    }
    return 0;
}

void AppendStep(std::string &strPath, const xmlNode *pElement, const NamespaceBindings *pBindings) {
    const ElementStep step = StepOf(pElement, pBindings);
    strPath += '/';
    if (step.bGeneric) {
        strPath += '*';
    } else {
        if (step.pszPrefix) {
            strPath += step.pszPrefix;
            strPath += ':';
        }
        strPath += reinterpret_cast<const char *>(pElement->name);
    }
    // The count follows the same reading of namespaces as the step's name test: by namespace when
    // bindings are present, by prefix when they are not.
    const int iPosition = Position(pElement, step.bGeneric, pBindings != nullptr);
    if (iPosition > 0) strPath += '[' + std::to_string(iPosition) + ']';
}

// A step under bindings: see the header.
ElementStep BoundStep(const xmlNode *pElement, const NamespaceBindings &bindings) {
    constexpr ElementStep kGeneric{true, nullptr};
    // A name holding a colon cannot be written as a name test, so the step becomes "*".
    if (std::strchr(reinterpret_cast<const char *>(pElement->name), ':')) return kGeneric;
    // Under a default namespace, a bare name would resolve into that namespace, so an element in
    // no namespace is written as "*".
    if (!pElement->ns) return bindings.DefaultNamespace() ? kGeneric : ElementStep{false, nullptr};
    const char *pszUri = reinterpret_cast<const char *>(pElement->ns->href);
    if (!pszUri) return kGeneric;
    if (const char *pszPrefix = reinterpret_cast<const char *>(pElement->ns->prefix)) {
        const std::string *pBound = bindings.Find(pszPrefix);
        if (pBound && *pBound == pszUri) return {false, pszPrefix};
    }
    // When the element's namespace is the default one, the bare name resolves to it.
    if (bindings.DefaultNamespace() && *bindings.DefaultNamespace() == pszUri) return {false, nullptr};
    // Otherwise, any other prefix bound to the same URI names the namespace.
    if (const std::string *pPrefix = bindings.PrefixFor(pszUri)) return {false, pPrefix->c_str()};
    return kGeneric;
}

}  // namespace

ElementStep StepOf(const xmlNode *pElement, const NamespaceBindings *pBindings) {
    if (pBindings) return BoundStep(pElement, *pBindings);
    // Without bindings, an element in an unprefixed default namespace is written as "*".
    if (pElement->ns && !pElement->ns->prefix) return {true, nullptr};
    return {false, pElement->ns ? reinterpret_cast<const char *>(pElement->ns->prefix) : nullptr};
}

XmlText ElementPath(const xmlNode *pElement) {
    std::vector<const xmlNode *> steps;
    // The walk stops at the first parent that is not an element, such as the document node. A null
    // element gives no steps and therefore a null result.
    for (const xmlNode *p = pElement; p && p->type == XML_ELEMENT_NODE; p = p->parent) steps.push_back(p);
    if (steps.empty()) return nullptr;
    const NamespaceBindings *pBindings = NamespaceBindings::Of(pElement->doc);
    std::string strPath;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) AppendStep(strPath, *step, pBindings);
    // The path is refused above INT_MAX bytes, because xmlStrndup takes its length as an int.
    if (strPath.size() > INT_MAX) return nullptr;
    return XmlText(xmlStrndup(reinterpret_cast<const xmlChar *>(strPath.data()), static_cast<int>(strPath.size())));
}
