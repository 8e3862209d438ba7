// The namespace settings of a document object and the bindings they give
// its open document (NamespaceBindings): the C exports of
// KivXmlSetSelectionNamespaces, KivXmlUseDocumentNamespaces and
// KivXmlGetDocumentNamespaces.
#include "CKivXml.h"

#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/TextConversion.h"

// Made again on every load and setting: the document's own declarations
// are read as the document stands then; the host's bindings go over them.
void CKivXml::BindNamespaces() {
    // Returns at once while no document is open; TakeDocument sets m_bOpen before calling this, so
    // settings made while closed take effect on the next load.
    if (!m_bOpen) return;
    // With neither source switched on, the document is detached from any bindings, so bindings
    // built before no longer apply to its lookups.
    if (!m_bHostBindings && !m_bDocumentNamespaces) {
        NamespaceBindings::Attach(m_pXMLDoc.get(), nullptr);
        return;
    }
    // m_bindings is a member, so the address handed to Attach stays valid until the next call here
    // rebuilds it.
    m_bindings = m_bDocumentNamespaces ? NamespaceBindings::OfDocument(m_pXMLDoc.get()) : NamespaceBindings();
    m_bindings.Override(m_hostBindings);
    NamespaceBindings::Attach(m_pXMLDoc.get(), &m_bindings);
}

HRESULT CKivXml::SetSelectionNamespaces(LPCWSTR pstrBindings) try {
    Operation op(u"CKivXml::SetSelectionNamespaces(LPCWSTR pstrBindings = %s)", pstrBindings);
    NamespaceBindings bindings;
    std::string fault;
    // A null pstrBindings leaves bindings empty, which clears the host bindings below.
    if (pstrBindings) {
        Utf8Buffer text(pstrBindings);
        if (!text)
            return op.Fail(E_OUTOFMEMORY, u"CKivXml::SetSelectionNamespaces pstrBindings too large, out of memory");
        // A parse failure returns before any member changes, so the previous host bindings stay in
        // force.
        if (!NamespaceBindings::Parse(text.get(), bindings, fault)) {
            CKivString strFault;
            Utf8ToWide(fault.c_str(), strFault);
            return op.Fail(E_INVALIDARG, u"CKivXml::SetSelectionNamespaces(...) Invalid bindings %s %s", pstrBindings,
                           strFault.GetString());
        }
    }
    // Text that parses to no binding at all clears the host bindings just as null does.
    m_bHostBindings = !bindings.Empty();
    m_hostBindings = std::move(bindings);
    BindNamespaces();
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT CKivXml::UseDocumentNamespaces(BOOL bUse) try {
    Operation op(u"CKivXml::UseDocumentNamespaces(BOOL bUse = %d)", bUse);
    // Any nonzero BOOL is stored as TRUE.
    m_bDocumentNamespaces = bUse ? TRUE : FALSE;
    BindNamespaces();
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

BSTR CKivXml::GetDocumentNamespaces() try {
    Operation op(u"CKivXml::GetDocumentNamespaces(void)");
    if (!m_bOpen)
        return op.Fail<BSTR>(nullptr, E_HANDLE, u"CKivXml::GetDocumentNamespaces m_bOpen=FALSE No File Open ?");
    CKivString strText;
    // The declarations are read from the document as it stands now, whatever m_bDocumentNamespaces
    // and the host bindings are.
    Utf8ToWide(NamespaceBindings::OfDocument(m_pXMLDoc.get()).Text().c_str(), strText);
    BSTR bstrText = SysAllocStringLen(strText.GetString(), static_cast<uint32_t>(strText.GetLength()));
    // When the allocation fails, the out-of-memory report is made and the null BSTR is still
    // returned.
    if (!bstrText) Operation::OutOfMemory(kClassName, __func__);
    return bstrText;
} ORVANE_CATCH_RETURN(nullptr)

extern "C" ORVANE_API HRESULT KivXmlSetSelectionNamespaces(IKivXml *pXml, LPCWSTR pstrBindings) {
    // Each export checks only for null, then treats pXml as a CKivXml, so the pointer must come
    // from this library.
    if (!pXml) return Fail(E_POINTER, u"KivXmlSetSelectionNamespaces pXml=NULL");
    return static_cast<CKivXml *>(pXml)->SetSelectionNamespaces(pstrBindings);
}

extern "C" ORVANE_API HRESULT KivXmlUseDocumentNamespaces(IKivXml *pXml, BOOL bUse) {
    if (!pXml) return Fail(E_POINTER, u"KivXmlUseDocumentNamespaces pXml=NULL");
    return static_cast<CKivXml *>(pXml)->UseDocumentNamespaces(bUse);
}

extern "C" ORVANE_API BSTR KivXmlGetDocumentNamespaces(IKivXml *pXml) {
    if (!pXml) {
        Fail(E_POINTER, u"KivXmlGetDocumentNamespaces pXml=NULL");
        return nullptr;
    }
    return static_cast<CKivXml *>(pXml)->GetDocumentNamespaces();
}
