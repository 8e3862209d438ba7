// Construction, identity, name and path of a node object.
#include "CKivXmlNode.h"

#include "tree/ElementLookup.h"
#include "tree/ElementPath.h"
#include "tree/FirstMatch.h"
#include "tree/LookupStrategy.h"
#include "tree/NamespaceBindings.h"
#include "tree/XPathSelection.h"
#include "support/CKivLog.h"
#include "support/FailureReason.h"
#include "support/Operation.h"
#include "support/QuietLibXmlErrors.h"
#include "support/TextConversion.h"
#include "support/XmlCharacters.h"

CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc) : m_pXMLDoc(XMLDoc) {
    xmlNodePtr pRoot = xmlDocGetRootElement(XMLDoc);
    if (!pRoot) {
        Fail(E_FAIL, u"CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc) xmlDocGetRootElement return NULL");
        return;
    }
    Found(pRoot);
}

namespace {

// A path that is no XPath, or whose value is no node set. Under namespace
// bindings the message adds what is wrong with the prefixes it uses.
void PathNotFound(const xmlDoc *pDoc, LPCWSTR pstrNodePath, const char *pszPath) {
    const NamespaceBindings *pBindings = NamespaceBindings::Of(pDoc);
    const std::string note = pBindings ? pBindings->Diagnose(pszPath) : std::string();
    if (!note.empty()) FailureReason::NoteUtf8At(0, 0, note.c_str());
    FailureReason::Note(u"the value of the path '%s' is no node set", pstrNodePath);
    if (note.empty()) {
        Fail(E_FAIL, u"CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) Node %s Not Found",
             pstrNodePath);
        return;
    }
    CKivString strNote;
    Utf8ToWide(note.c_str(), strNote);
    Fail(E_FAIL, u"CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) Node %s Not Found: %s",
         pstrNodePath, strNote.GetString());
}

}  // namespace

CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc, LPCWSTR pstrNodePath) : m_pXMLDoc(XMLDoc) {
    // Anchor the path at the document: "a/b" is read as "/a/b", "" as "/".
    CKivString strPath(pstrNodePath);
    if (strPath.Left(1).CompareNoCase(u"/") != 0) {
        strPath = u"/";
        strPath += pstrNodePath;
    }
    Utf8Buffer path(strPath);
    if (!path) {
        Fail(E_OUTOFMEMORY,
             u"CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) pstrNodePath too large, out of memory");
        return;
    }
    // Unprefixed element names stand for the default element namespace,
    // when the document's bindings have one.
    const std::string strBound = BoundExpression(XMLDoc, path.get());
    // The paths hosts write most are answered by a walk that stops at the
    // first element; every other expression is evaluated in full.
    if (!LookupStrategy::IsReference()) {
        xmlNodePtr pElement = nullptr;
        switch (FirstMatch::Find(reinterpret_cast<xmlNodePtr>(XMLDoc), strBound.c_str(), &pElement)) {
            case FirstMatch::kFound:
                Found(pElement);
                return;
            case FirstMatch::kNone:
                FailureReason::Note(u"no element matches the path '%s'", pstrNodePath);
                return;
            // libxml2 tells what is wrong with a path that has no value.
            case FirstMatch::kNoValue:
            case FirstMatch::kUndecided:
                break;
        }
    }
    XPathSelection selection(XMLDoc, strBound.c_str());
    switch (selection.GetStatus()) {
        case XPathSelection::kNoContext:
            Fail(E_FAIL, u"CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,LPCWSTR pstrNodePath) xmlXPathNewContext FAILED");
            return;
        case XPathSelection::kNoResult:
        case XPathSelection::kNotNodeSet:
            PathNotFound(XMLDoc, pstrNodePath, path.get());
            return;
        case XPathSelection::kNodeSet:
            // Attribute, text and other nodes in the set are passed over; a set
            // without elements leaves the object invalid without a message.
            if (xmlNodePtr pElement = selection.FirstElement()) {
                Found(pElement);
                return;
            }
            FailureReason::Note(u"no element matches the path '%s'", pstrNodePath);
            return;
    }
}

CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc, xmlNodePtr pNode) : m_pXMLDoc(XMLDoc) { Identify(pNode); }

CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc, const NodeLookup &found) : m_pXMLDoc(XMLDoc) {
    if (found.bSelectsItself) {
        Found(found.pElement);
    } else {
        Identify(found.pElement);
    }
}

void CKivXmlNode::Identify(xmlNodePtr pNode) {
    ElementLookup lookup(m_pXMLDoc, pNode);
    switch (lookup.GetStatus()) {
        case ElementLookup::kNoPath:
            return;
        case ElementLookup::kNoContext:
            Fail(E_FAIL, u"CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,xmlNodePtr pNode) xmlXPathNewContext FAILED");
            return;
        case ElementLookup::kNotEvaluable: {
            // A path that could not be made (out of memory) leaves the object
            // invalid without a message, as when there is no path at all.
            const char *pszPath = lookup.GetPath();
            if (!pszPath) return;
            CKivString strPath;
            Utf8ToWide(pszPath, strPath);
            Fail(E_FAIL, u"CKivXmlNode::CKivXmlNode(xmlDocPtr XMLDoc,xmlNodePtr pNode) Node %s Not found ",
                 strPath.GetString());
            return;
        }
        case ElementLookup::kEvaluated:
            if (xmlNodePtr pElement = lookup.LastElement()) Found(pElement);
            return;
    }
}

void CKivXmlNode::Found(xmlNodePtr pNode) {
    m_pNode = pNode;
    m_lChildIndex = 0;
    m_lAttrIndex = 0;
    m_hrLast = S_OK;
    m_bValid = TRUE;
}

HRESULT CKivXmlNode::HandOut(std::unique_ptr<CKivXmlNode> pNew, IKivXmlNode **ppNode, const char16_t *pszCreator) {
    *ppNode = nullptr;
    if (!pNew) return Fail(E_FAIL, u"%s(...) FAILED create new CKivXmlNode pNode=NULL", pszCreator);
    if (!pNew->m_bValid) return Fail(E_FAIL, u"%s(...) FAILED pNode->isOK()=FALSE Invalid return node", pszCreator);
    *ppNode = pNew.release();
    return S_OK;
}

CKivXmlNode::NodeLookup CKivXmlNode::GetNode(xmlNodePtr Node) {
    Trace trace(u"CKivXmlNode::GetNode(xmlNodePtr Node)");
    ElementLookup lookup(m_pXMLDoc, Node);
    return {lookup.FirstElement(), lookup.SelectsItself()};
}

BSTR CKivXmlNode::MakeString(Operation &op, LPCWSTR pszText, const char16_t *pszFailure) {
    return Made(op, SysAllocString(pszText), pszFailure);
}

BSTR CKivXmlNode::Made(Operation &op, BSTR bstr, const char16_t *pszFailure) {
    if (!bstr) return op.Fail(bstr, E_OUTOFMEMORY, pszFailure);
    return op.Finish(bstr, S_OK);
}

BSTR ORVANE_CALL CKivXmlNode::GetName() try {
    Operation op(Operation::kEntryOnly, m_hrLast, u"CKivXmlNode::GetName(void)");
    if (!m_bValid) return op.Invalid<BSTR>(nullptr);
    // Under namespace bindings the prefix the element is written with
    // comes first.
    std::string name = reinterpret_cast<const char *>(m_pNode->name);
    if (NamespaceBindings::Of(m_pXMLDoc) && m_pNode->ns && m_pNode->ns->prefix)
        name = reinterpret_cast<const char *>(m_pNode->ns->prefix) + (':' + name);
    CKivString strName;
    Utf8ToWide(name.c_str(), strName);
    return MakeString(op, strName, u"CKivXmlNode::GetName(...) BSTR create FAILED");
} ORVANE_CATCH_RETURN(nullptr)

// Any XML name becomes the name, a colon included; the namespace stays.
// Names with a colon are no name test of the element's path, so later
// lookups of the element (and its descendants) by path fail, which those
// lookups report. Neither traced nor stored.
HRESULT ORVANE_CALL CKivXmlNode::SetName(LPCWSTR pstrNewName) try {
    if (!pstrNewName) return Fail(E_INVALIDARG, u"CKivXmlNode::SetName pstrNewName=NULL");
    if (!IsXmlName(pstrNewName)) return Fail(E_INVALIDARG, u"CKivXmlNode::SetName(...) Invalid name %s", pstrNewName);
    Utf8Buffer name(pstrNewName);
    if (!name) return Fail(E_OUTOFMEMORY, u"CKivXmlNode::SetName pstrNewName too large, out of memory");
    QuietLibXmlErrors quiet;
    xmlNodeSetName(m_pNode, name.bytes());
    return S_OK;
} catch (const std::exception &) {
    return Operation::OutOfMemory(kClassName, __func__);
}

BSTR ORVANE_CALL CKivXmlNode::GetXPath() try {
    Operation op(Operation::kEntryOnly, m_hrLast, u"CKivXmlNode::GetXPath(void)");
    if (!m_bValid) return op.Invalid<BSTR>(nullptr);
    const XmlText pPath = ElementPath(m_pNode);
    if (!pPath) return op.Finish<BSTR>(nullptr, E_FAIL);
    CKivString strPath;
    Utf8ToWide(reinterpret_cast<const char *>(pPath.get()), strPath);
    return MakeString(op, strPath, u"CKivXmlNode::GetXPath(...) SysAllocString FAILED");
} ORVANE_CATCH_RETURN(nullptr)

void ORVANE_CALL CKivXmlNode::Release() { delete this; }

HRESULT ORVANE_CALL CKivXmlNode::isOK() { return m_hrLast; }
