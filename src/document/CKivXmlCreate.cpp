// A new document file holding an XML declaration and an empty root element.
#include "CKivXml.h"

#include <utility>

#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/XmlCharacters.h"

HRESULT ORVANE_CALL CKivXml::Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName, IKivXmlNode **ppRootNode) try {
    Operation op(m_reason, u"CKivXml::Create(LPCWSTR pstrXMLFile = %s,LPCWSTR pstrRootName = %s,IKivXmlNode **ppRootNode)",
                pstrXMLFile, pstrRootName);
    if (!pstrXMLFile) return op.Fail(E_POINTER, u"CKivXml::Create(...) pstrXMLFile=NULL");
    if (!pstrRootName) return op.Fail(E_POINTER, u"CKivXml::Create(...) pstrRootName=NULL");
    if (!ppRootNode) return op.Fail(E_POINTER, u"CKivXml::Create(...) ppRootNode=NULL");

    // The name is copied first: once the file is written, nothing may fail
    // for want of memory.
    CKivString strFileName(pstrXMLFile);
    // The name goes in verbatim. A name that is no XML name either fails to
    // parse or, holding markup, parses as some other document; neither is
    // kept or written.
    CKivString strText;
    strText.Format(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<%s>\n</%s>", pstrRootName, pstrRootName);
    const bool bLoaded = SUCCEEDED(LoadFromText(strText));
    const bool bNamed = IsXmlName(pstrRootName);
    if (!bLoaded || !bNamed) {
        Close();
        // The text parsed is the library's own: what is wrong is the name.
        if (!bNamed) m_reason.Clear();
        if (!bNamed) FailureReason::Note(u"the root name '%s' is no XML name", pstrRootName);
        return op.Fail(E_FAIL, u"CKivXml::Create(...) LoadFromText FAILED Invalid buffer -> (invalid root name ?)");
    }
    // Saved with the protection settings as they stand.
    if (FAILED(SaveFile(pstrXMLFile))) return op.Fail(E_FAIL, u"CKivXml::Create(...) SaveFile FAILED");
    m_strFileName = std::move(strFileName);
    return op.Return(GetRootNode(ppRootNode));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)
