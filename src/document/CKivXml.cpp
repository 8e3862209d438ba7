/*
 * Creates, loads and serialises the document object, and forwards the host's C exports to it.
 * LoadFromText and Close share the open state: a load first closes whatever was open, so a failed
 * parse leaves no document, and a successful one sets the open flag and binds namespaces. The
 * memory budget set by the host is passed to each text parse, and falls back to a default scaled
 * to the source size. Serialisation either fills the kept dump buffer or returns a fresh UTF-8
 * text as a BSTR. Each C export checks its interface pointer for NULL, casts it back to CKivXml
 * and calls the matching member.
 */
#include "CKivXml.h"

#include <cstdint>
#include <new>

#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/TextConversion.h"
#include "support/XmlPushParser.h"

CKivXml::CKivXml() = default;

// Whatever is still held (tree, dump, key, context, ciphertext) is released
// by its owner; ReleaseCrypto runs first, as it does in Close.
CKivXml::~CKivXml() {
    m_pXMLDoc.reset();
    if (m_bCrypto) ReleaseCrypto();
}

void CKivXml::Close() {
    // On a closed object this does nothing, so a load may call it whatever state the object is in.
    if (!m_bOpen) return;
    m_pXMLDoc.reset();
    if (m_bCrypto) ReleaseCrypto();
    m_pDumpBuffer.reset();
    m_strFileName.Empty();
    m_bOpen = FALSE;
}

void ORVANE_CALL CKivXml::Release() { delete this; }

HRESULT ORVANE_CALL CKivXml::LoadFromText(LPCWSTR pstrText) try {
    Operation op(m_reason, u"CKivXml::LoadFromText pstrText=%s", pstrText);
    if (!pstrText) return op.Fail(E_INVALIDARG, u"CKivXml::LoadFromText pstrText=NULL");
    // The old document goes before the new text is even converted: on any failure below, nothing
    // stays open and m_bOpen remains FALSE.
    Close();
    Utf8Buffer utf8(pstrText);
    if (!utf8) return op.Fail(E_OUTOFMEMORY, u"CKivXml::LoadFromText pstrText too large, out of memory");
    // The budget is the host's when one is set, otherwise a default derived from the UTF-8 byte
    // count.
    m_pXMLDoc = ParseUtf8Text(utf8.get(), utf8.size(), MemoryBudget(utf8.size()));
    if (!m_pXMLDoc)
        return op.Fail(E_INVALIDARG, u"CKivXml::LoadFromText Invalid XML buffer xmlParseMemory FAILED");
    m_strFileName.Empty();
    m_bOpen = TRUE;
    BindNamespaces();
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

BOOL ORVANE_CALL CKivXml::DumpDocInMemory() try {
    Operation op(u"CKivXml::DumpDocInMemory(void)");
    // The previous dump is dropped first, so a closed document or a failed serialisation leaves no
    // stale dump. A closed document gives FALSE, yet it is not an error.
    m_pDumpBuffer.reset();
    if (!m_bOpen) return op.Finish(FALSE, S_OK);
    m_pDumpBuffer = SerialiseDocument(m_pXMLDoc.get(), m_iDumpSize);
    return op.Finish(m_pDumpBuffer ? TRUE : FALSE, S_OK);
} ORVANE_CATCH_RETURN(FALSE)

// Serialised in UTF-8 whatever the document declares: libxml2 writes
// characters outside the declared encoding, or all of them beyond ASCII
// when none is declared, as character references.
BSTR CKivXml::GetText() try {
    Operation op(u"CKivXml::GetText(void)");
    if (!m_bOpen) return op.Fail<BSTR>(nullptr, E_HANDLE, u"CKivXml::GetText m_bOpen=FALSE No File Open ?");
    xmlChar *pDump = nullptr;
    int iSize = 0;
    xmlDocDumpFormatMemoryEnc(m_pXMLDoc.get(), &pDump, &iSize, "UTF-8", 0);
    // The dump is held in XmlText from here; an empty pointer means libxml2 produced nothing.
    const XmlText pText(pDump);
    if (!pText) return op.Fail<BSTR>(nullptr, E_FAIL, u"CKivXml::GetText xmlDocDumpFormatMemoryEnc FAILED");
    CKivString strText;
    Utf8ToWide(reinterpret_cast<const char *>(pText.get()), strText);
    BSTR bstrText = SysAllocStringLen(strText.GetString(), static_cast<uint32_t>(strText.GetLength()));
    // A failed allocation is only logged, and the caller sees a NULL BSTR.
    if (!bstrText) Operation::OutOfMemory(kClassName, __func__);
    return bstrText;
} ORVANE_CATCH_RETURN(nullptr)

#if defined(ORVANE_EDITION_X86)
HRESULT ORVANE_CALL CKivXml::GetDumpText(CKivString &strText) try {
    Utf8ToWide(reinterpret_cast<const char *>(m_pDumpBuffer.get()), strText);
    return S_OK;
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)
#endif

size_t CKivXml::MemoryBudget(size_t nSourceBytes) const {
    // Zero means no host budget: after SetMemoryBudget(0), each load again gets XmlPushParser's
    // default for its size.
    return m_nMemoryBudget ? m_nMemoryBudget : XmlPushParser::DefaultBudget(nSourceBytes);
}

HRESULT CKivXml::SetMemoryBudget(LONGLONG llBytes) try {
    Operation op(u"CKivXml::SetMemoryBudget(LONGLONG llBytes = %I64d)", llBytes);
    if (llBytes < 0) return op.Fail(E_INVALIDARG, u"CKivXml::SetMemoryBudget llBytes is negative");
    const unsigned long long ullBytes = static_cast<unsigned long long>(llBytes);
    // Where size_t is 32 bits, a request of 5,000,000,000 bytes clamps to SIZE_MAX instead of
    // wrapping.
    m_nMemoryBudget = ullBytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(ullBytes);
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

extern "C" ORVANE_API HRESULT KivXmlSetMemoryBudget(IKivXml *pXml, LONGLONG llBytes) {
    if (!pXml) return Fail(E_POINTER, u"KivXmlSetMemoryBudget pXml=NULL");
    // The cast relies on pXml being a CKivXml object.
    return static_cast<CKivXml *>(pXml)->SetMemoryBudget(llBytes);
}

// The reason stays as it is: asking for it is no document operation.
HRESULT CKivXml::GetLastError(BSTR *pbstrReason, LONG *plLine, LONG *plColumn) try {
    Operation op(u"CKivXml::GetLastError(BSTR *pbstrReason, LONG *plLine, LONG *plColumn)");
    if (!pbstrReason) return op.Fail(E_POINTER, u"CKivXml::GetLastError pbstrReason=NULL");
    *pbstrReason = nullptr;
    // Both outputs are optional and are zeroed before any early return, so a caller never reads
    // stale numbers.
    if (plLine) *plLine = 0;
    if (plColumn) *plColumn = 0;
    // When no reason is recorded, the result is S_FALSE and *pbstrReason stays NULL.
    if (m_reason.IsEmpty()) return op.Return(S_FALSE);
    const std::u16string &strReason = m_reason.Text();
    *pbstrReason = SysAllocStringLen(strReason.c_str(), static_cast<uint32_t>(strReason.size()));
    if (!*pbstrReason) return op.Fail(E_OUTOFMEMORY, u"CKivXml::GetLastError(...) out of memory");
    if (plLine) *plLine = m_reason.Line();
    if (plColumn) *plColumn = m_reason.Column();
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

extern "C" ORVANE_API HRESULT KivXmlGetLastError(IKivXml *pXml, BSTR *pbstrReason, LONG *plLine, LONG *plColumn) {
    if (!pXml) return Fail(E_POINTER, u"KivXmlGetLastError pXml=NULL");
    return static_cast<CKivXml *>(pXml)->GetLastError(pbstrReason, plLine, plColumn);
}

extern "C" ORVANE_API BSTR KivXmlGetText(IKivXml *pXml) {
    if (!pXml) {
        Fail(E_POINTER, u"KivXmlGetText pXml=NULL");
        return nullptr;
    }
    return static_cast<CKivXml *>(pXml)->GetText();
}

extern "C" ORVANE_API const char *KivXmlVersion() { return ORVANE_VERSION; }

extern "C" ORVANE_API IKivXml *GetLibXmlInterface() {
    try {
        // libxml2 is set up before the first object exists. Any exception, an allocation failure
        // included, becomes a logged NULL.
        InitLibXml();
        return new CKivXml;
    } catch (...) {
        CKivLog::GetInstance()->AddError(u"CKivXml *xml=new CKivXml FAILED GetLibXmlInterface() return NULL");
        return nullptr;
    }
}
