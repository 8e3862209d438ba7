#include "CKivXmlAttribute.h"

#include <cstring>
#include <memory>
#include <utility>

#include "DecimalText.h"
#include "tree/ElementLookup.h"
#include "tree/LookupStrategy.h"
#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/XmlCharacters.h"

namespace {

constexpr const char16_t *kGetStringValue = u"CKivXmlAttribute::GetStringValue(void)";
// Constructor messages carry the full parameter list.
constexpr const char16_t *kConstructor =
    u"CKivXmlAttribute::CKivXmlAttribute(xmlDocPtr XMLDoc,xmlNodePtr pNode,LPCTSTR strAttrName)";

}  // namespace

CKivXmlAttribute::CKivXmlAttribute(xmlDocPtr XMLDoc, xmlNodePtr pNode, LPCWSTR strAttrName, xmlAttrPtr pFirstNamed) {
    ElementLookup lookup(XMLDoc, pNode);
    switch (lookup.GetStatus()) {
        case ElementLookup::kNoPath:
            Fail(E_FAIL, u"%s xmlGetNodePath FAILED Invalid node path", kConstructor);
            return;
        case ElementLookup::kNoContext:
            Fail(E_FAIL, u"%s xmlXPathNewContext FAILED", kConstructor);
            return;
        case ElementLookup::kNotEvaluable:
            Fail(E_FAIL, u"%s Node Not found", kConstructor);
            return;
        case ElementLookup::kEvaluated:
            break;
    }
    Utf8Buffer name(strAttrName);
    if (!name) {
        Fail(E_OUTOFMEMORY, u"%s strAttrName too large, out of memory", kConstructor);
        return;
    }
    // A first property of that name on the element proves that xmlGetProp
    // finds a value there.
    if (pFirstNamed && (pFirstNamed->parent != pNode || !xmlStrEqual(pFirstNamed->name, name.bytes())))
        pFirstNamed = nullptr;
    // The first element of the set that carries the attribute is the one;
    // each element before it without the attribute is reported.
    lookup.ForEachElement([&](xmlNode *pElement) {
        m_pNode = pElement;
        if (!Carries(pElement, name.bytes(), pElement == pNode ? pFirstNamed : nullptr)) {
            Fail(E_FAIL, u"%s Attribute %s Not found", kConstructor, strAttrName);
            return true;
        }
        m_strName = strAttrName;
        m_name = std::move(name);
        m_hrLast = S_OK;
        m_bValid = TRUE;
        return false;
    });
}

HRESULT CKivXmlAttribute::HandOut(std::unique_ptr<CKivXmlAttribute> pNew, IKivXmlAttribute **ppAttribute,
                                  const char16_t *pszCreator) {
    *ppAttribute = nullptr;
    if (!pNew) return Fail(E_FAIL, u"%s(...) FAILED create new CKivXmlAttribute pAttr=NULL", pszCreator);
    if (!pNew->m_bValid)
        return Fail(E_FAIL, u"%s(...) FAILED pAttr->isOK()=FALSE Invalid return Attribute", pszCreator);
    *ppAttribute = pNew.release();
    return S_OK;
}

bool CKivXmlAttribute::Carries(xmlNodePtr pElement, const xmlChar *pszName, xmlAttrPtr pFirstNamed) {
    if (LookupStrategy::IsReference()) return XmlText(xmlGetProp(pElement, pszName)) != nullptr;
    // xmlGetProp gives a value exactly when xmlHasProp finds something (a
    // property, or a default from the DTD); the property found is what the
    // getters read, remembered for them.
    xmlAttrPtr pFound = pFirstNamed ? pFirstNamed : xmlHasProp(pElement, pszName);
    Remember(pFound && pFound->type == XML_ATTRIBUTE_NODE ? pFound : nullptr);
    return pFound != nullptr;
}

void CKivXmlAttribute::Remember(xmlAttrPtr pProperty) {
    m_pProperty = pProperty;
    m_propertyRevision = ElementRevision::Of(m_pNode);
}

xmlAttrPtr CKivXmlAttribute::FindProperty() {
    ElementRevision::Value revision = ElementRevision::Of(m_pNode);
    if (!ElementRevision::IsTrusted(revision)) return nullptr;
    if (m_pProperty && m_propertyRevision == revision) return m_pProperty;
    // xmlGetProp reads the value of what xmlHasProp finds: the first
    // property of that local name, or else a default from the DTD.
    xmlAttrPtr pProperty = xmlHasProp(m_pNode, Utf8Name());
    Remember(pProperty && pProperty->type == XML_ATTRIBUTE_NODE ? pProperty : nullptr);
    return m_pProperty;
}

const char *CKivXmlAttribute::PlainValue() {
    const xmlAttrPtr pProperty = FindProperty();
    const xmlNode *pText = pProperty ? pProperty->children : nullptr;
    if (!pText || pText->next || pText->type != XML_TEXT_NODE) return nullptr;
    return reinterpret_cast<const char *>(pText->content);
}

XmlText CKivXmlAttribute::ReadProperty() {
    if (xmlAttrPtr pProperty = FindProperty())
        return XmlText(xmlNodeGetContent(reinterpret_cast<const xmlNode *>(pProperty)));
    return XmlText(xmlGetProp(m_pNode, Utf8Name()));
}

HRESULT CKivXmlAttribute::ReadValue(CKivString &strValue, const char16_t *pszMissing) {
    XmlText pValue = ReadProperty();
    if (!pValue) return Fail(E_FAIL, pszMissing, Name());
    Utf8ToWide(reinterpret_cast<const char *>(pValue.get()), strValue);
    return S_OK;
}

xmlAttrPtr CKivXmlAttribute::NamedProperty() const {
    xmlAttrPtr pProperty = xmlHasProp(m_pNode, Utf8Name());
    return pProperty && pProperty->type == XML_ATTRIBUTE_NODE ? pProperty : nullptr;
}

// xmlSetProp writes only attributes in no namespace (or the one a prefix in
// the name gives): a namespaced attribute that the local name finds, such
// as xml:lang for "lang", is written in its own namespace instead, so that
// the value read back is the value written.
HRESULT CKivXmlAttribute::WriteValue(const char *pszUtf8Value, LPCWSTR pstrValue, const char16_t *pszFailure) {
    const xmlChar *pszValue = reinterpret_cast<const xmlChar *>(pszUtf8Value);
    const xmlAttrPtr pProperty = NamedProperty();
    const bool bSet = pProperty && pProperty->ns ? xmlSetNsProp(m_pNode, pProperty->ns, pProperty->name, pszValue)
                                                 : ElementRevision::SetProperty(m_pNode, Utf8Name(), pszValue);
    if (!bSet) return Fail(E_FAIL, pszFailure, Name(), pstrValue);
    return S_OK;
}

HRESULT CKivXmlAttribute::WriteNumber(const CKivString &strNumber, const char16_t *pszFailure) {
    // At most 20 characters ("-9223372036854775808"), three bytes each at
    // most, and the terminator.
    char utf8[3 * 20 + 1];
    return WriteValue(WideToUtf8(strNumber, utf8), strNumber, pszFailure);
}

// A value that cannot be made for want of memory is E_OUTOFMEMORY without a
// message in both editions.
BSTR ORVANE_CALL CKivXmlAttribute::GetStringValue() try {
    Operation op(Operation::kGuarded, m_hrLast, kGetStringValue);
    if (!m_bValid) return op.Invalid<BSTR>(nullptr);
    BSTR bstr = nullptr;
    if (const char *pszText = PlainValue()) {
        bstr = Utf8ToNewBstr(pszText, std::strlen(pszText));
    } else {
        CKivString strValue;
        HRESULT hr = ReadValue(strValue, u"CKivXmlAttribute::GetStringValue(...) xmlGetProp FAILED AttrValue=NULL");
        if (FAILED(hr)) return op.Finish<BSTR>(nullptr, hr);
        bstr = SysAllocString(strValue);
    }
    return op.Finish(bstr, bstr ? S_OK : E_OUTOFMEMORY);
} catch (const std::exception &) {
    Store(E_OUTOFMEMORY);
    Operation::ExitGuarded(kGetStringValue, E_OUTOFMEMORY);
    return nullptr;
}

LONG ORVANE_CALL CKivXmlAttribute::GetLongValue() try {
    Operation op(Operation::kEntryOnly, m_hrLast, u"CKivXmlAttribute::GetLongValue(void)");
    if (!m_bValid) return op.Invalid(0);
    CKivString strValue;
    HRESULT hr = ReadValue(strValue, u"CKivXmlAttribute::GetLongValue(...) xmlGetProp FAILED AttrValue=NULL");
    if (FAILED(hr)) return op.Finish(0, hr);
    return op.Finish(ParseLong(strValue), S_OK);
} ORVANE_CATCH_RETURN(0)

LONGLONG ORVANE_CALL CKivXmlAttribute::GetLong64Value() try {
    Operation op(Operation::kEntryOnly, m_hrLast, u"CKivXmlAttribute::GetLong64Value(void)");
    if (!m_bValid) return op.Invalid<LONGLONG>(0);
    CKivString strValue;
    HRESULT hr =
        ReadValue(strValue, u"CKivXmlAttribute::GetLong64Value(...) xmlGetProp FAILED AttrValue=NULL Name=%s");
    if (FAILED(hr)) return op.Finish<LONGLONG>(0, hr);
    return op.Finish(ParseLong64(strValue), S_OK);
} ORVANE_CATCH_RETURN(0)

HRESULT ORVANE_CALL CKivXmlAttribute::SetStringValue(LPCWSTR pstrValue) try {
    Operation op(m_hrLast, u"CKivXmlAttribute::SetStringValue(LPCTSTR pstrValue=%s)", pstrValue);
    if (!m_bValid) return op.Invalid();
    if (!pstrValue) return op.Fail(E_POINTER, u"CKivXmlAttribute::SetStringValue pstrValue=NULL");
    if (!IsXmlText(pstrValue))
        return op.Fail(E_INVALIDARG, u"CKivXmlAttribute::SetStringValue(...) Invalid character, not allowed in XML");
    Utf8Buffer value(pstrValue);
    if (!value) return op.Fail(E_OUTOFMEMORY, u"CKivXmlAttribute::SetStringValue pstrValue too large, out of memory");
    return op.Return(
        WriteValue(value.get(), pstrValue, u"CKivXmlAttribute::SetStringValue(...) xmlSetProp FAILED Name=%s Value=%s"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT ORVANE_CALL CKivXmlAttribute::SetLongValue(LONG lValue) try {
    Operation op(m_hrLast, u"CKivXmlAttribute::SetLongValue(LONG lValue=%d)", lValue);
    if (!m_bValid) return op.Invalid();
    CKivString strNumber;
    strNumber.Format(u"%d", lValue);
    return op.Return(WriteNumber(strNumber, u"CKivXmlAttribute::SetLongValue(...) xmlSetProp FAILED Name=%s Value=%s"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT ORVANE_CALL CKivXmlAttribute::SetLong64Value(LONGLONG llValue) try {
    Operation op(m_hrLast, u"CKivXmlAttribute::SetLong64Value(LONGLONG llValue=%I64d)", llValue);
    if (!m_bValid) return op.Invalid();
    CKivString strNumber;
    strNumber.Format(u"%I64d", llValue);
    return op.Return(
        WriteNumber(strNumber, u"CKivXmlAttribute::SetLong64Value(...) xmlSetProp FAILED Name=%s Value=%s"));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// The held name, without consulting the document: it answers also after the
// attribute was removed from the element. A name that cannot be made is
// E_OUTOFMEMORY without a message.
BSTR ORVANE_CALL CKivXmlAttribute::GetName() try {
    Operation op(Operation::kEntryOnly, m_hrLast, u"CKivXmlAttribute::GetName(void)");
    if (!m_bValid) return op.Invalid<BSTR>(nullptr);
    BSTR bstr = SysAllocString(m_strName.c_str());
    return op.Finish(bstr, bstr ? S_OK : E_OUTOFMEMORY);
} catch (const std::exception &) {
    Store(E_OUTOFMEMORY);
    return nullptr;
}

// The value moves to the new name, which comes last among the element's
// attributes unless the element has one of that name already (that one
// takes the value in its own place); the old name goes.
HRESULT ORVANE_CALL CKivXmlAttribute::SetName(LPCWSTR pstrName) try {
    Operation op(m_hrLast, u"CKivXmlAttribute::SetName(LPCTSTR pstrName=%s)", pstrName);
    if (!m_bValid) return op.Invalid();
    if (!pstrName) return op.Fail(E_POINTER, u"CKivXmlAttribute::SetName pstrName=NULL");
    if (!IsXmlName(pstrName)) return op.Fail(E_INVALIDARG, u"CKivXmlAttribute::SetName(...) Invalid name %s", pstrName);
    Utf8Buffer name(pstrName);
    if (!name) return op.Fail(E_OUTOFMEMORY, u"CKivXmlAttribute::SetName pstrName too large, out of memory");
    XmlText pValue = ReadProperty();
    if (!pValue) return op.Fail(E_FAIL, u"CKivXmlAttribute::SetName(...) xmlGetProp FAILED Name=%s", Name());
    // The same name for libxml2: setting and then removing it would delete
    // the attribute, so it is left as it is.
    if (std::strcmp(name.get(), m_name.get()) == 0) return op.Return(S_OK);
    // Copied before the element changes, so that the object and the element
    // agree whatever happens.
    std::basic_string<WCHAR> strName(pstrName);
    const xmlAttrPtr pOld = NamedProperty();
    const xmlAttrPtr pNew = ElementRevision::SetProperty(m_pNode, name.bytes(), pValue.get());
    if (!pNew) {
        CKivString strValue;
        Utf8ToWide(reinterpret_cast<const char *>(pValue.get()), strValue);
        return op.Fail(E_FAIL, u"CKivXmlAttribute::SetName(...) xmlSetProp FAILED Name=%s Value=%s", Name(),
                       strValue.GetString());
    }
    // The attribute the object stood for goes, in a namespace or not (its
    // local name alone would remove a namespace-free namesake instead); a
    // default from the DTD stays the DTD's.
    if (pOld && pOld != pNew) ElementRevision::RemoveProperty(m_pNode, pOld);
    m_strName = std::move(strName);
    m_name = std::move(name);
    Remember(nullptr);
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

void ORVANE_CALL CKivXmlAttribute::Release() { delete this; }

HRESULT ORVANE_CALL CKivXmlAttribute::isOK() { return m_hrLast; }
