// Owners for what the library hands out, for C++ hosts: an interface object
// is released with its Release(), a string with SysFreeString and an XPath
// result with KivXPathResultFree when its owner goes.
//
//   KivOwned<IKivXml> doc(GetLibXmlInterface());
//   IKivXmlNode *pRoot = nullptr;
//   if (doc && doc->LoadFromText(u"<r/>") == S_OK && doc->GetRootNode(&pRoot) == S_OK) {
//       KivOwned<IKivXmlNode> root(pRoot);
//       KivOwnedString name(root->GetName());
//   }
//
// Declare the document's owner before those of its nodes, attributes and
// XPath results, so that they go first: they point into its tree.
#ifndef ORVANE_KIVOWNED_H
#define ORVANE_KIVOWNED_H

#include "KivXPath.h"

// C has no owners: a C host calls Release, SysFreeString and
// KivXPathResultFree itself.
#if defined(__cplusplus)
#include <memory>

struct KivRelease {
    template <typename T>
    void operator()(T *pObject) const {
        pObject->Release();
    }
};
template <typename T>
using KivOwned = std::unique_ptr<T, KivRelease>;

struct KivFreeString {
    void operator()(BSTR bstr) const { SysFreeString(bstr); }
};
using KivOwnedString = std::unique_ptr<OLECHAR, KivFreeString>;

struct KivFreeXPathResult {
    void operator()(KivXPathResult *pResult) const { KivXPathResultFree(pResult); }
};
using KivOwnedXPathResult = std::unique_ptr<KivXPathResult, KivFreeXPathResult>;
#endif

#endif
