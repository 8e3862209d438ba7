#include "ElementRevision.h"

#include "support/QuietLibXmlErrors.h"

void ElementRevision::Advance(xmlNode *pElement) {
    Value revision = Of(pElement);
    if (revision != kExhausted) pElement->_private = reinterpret_cast<void *>(revision + 1);
}

xmlNode *ElementRevision::AppendChild(xmlNode *pElement, XmlNodeHandle pChild) {
    Advance(pElement);
    if (!pChild) return nullptr;
    xmlNode *pAdded = xmlAddChild(pElement, pChild.get());
    if (pAdded) pChild.release();
    return pAdded;
}

void ElementRevision::RemoveChild(xmlNode *pElement, xmlNode *pChild) {
    Advance(pElement);
    xmlUnlinkNode(pChild);
    XmlNodeHandle pRemoved(pChild);
}

xmlAttr *ElementRevision::SetProperty(xmlNode *pElement, const xmlChar *pszName, const xmlChar *pszValue) {
    // xmlSetProp either rewrites the value of a property in its place or
    // appends a new one behind the last; a result that is not the former
    // last property and ends the list is new.
    xmlAttr *pLast = pElement->properties;
    while (pLast && pLast->next) pLast = pLast->next;
    QuietLibXmlErrors quiet;
    xmlAttr *pSet = xmlSetProp(pElement, pszName, pszValue);
    if (pSet && pSet != pLast && !pSet->next) Advance(pElement);
    return pSet;
}

int ElementRevision::RemoveProperty(xmlNode *pElement, xmlAttr *pProperty) {
    Advance(pElement);
    QuietLibXmlErrors quiet;
    return xmlRemoveProp(pProperty);
}
