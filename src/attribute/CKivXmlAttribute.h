// The attribute object: one named attribute of one element.
//
// It never holds the libxml2 attribute: it keeps the element and the name
// and finds the attribute again by name on every call, so changes to the
// element's attributes never leave it pointing at freed memory. Objects
// that fail construction are invalid for good and never reach a caller.
#ifndef ORVANE_CKIVXMLATTRIBUTE_H
#define ORVANE_CKIVXMLATTRIBUTE_H

#include <memory>
#include <string>

#include <orvane/KivXml.h>

#include "tree/ElementRevision.h"
#include "support/LibXml.h"
#include "support/Recycled.h"
#include "support/TextConversion.h"

class CKivXmlAttribute final : public IKivXmlAttribute, public Recycled<CKivXmlAttribute> {
public:
    // Valid when pNode, found again by its node path in XMLDoc, carries
    // the attribute strAttrName. pFirstNamed, when given, is pNode's first
    // property of that name (the one the name finds), which spares the
    // search for it.
    CKivXmlAttribute(xmlDocPtr XMLDoc, xmlNodePtr pNode, LPCWSTR strAttrName, xmlAttrPtr pFirstNamed = nullptr);
    ~CKivXmlAttribute() = default;
    CKivXmlAttribute(const CKivXmlAttribute &) = delete;
    CKivXmlAttribute &operator=(const CKivXmlAttribute &) = delete;

    // The creation rule: hands pNew (just made with NewObject, so empty when
    // it could not be made) out through ppAttribute when it is valid;
    // otherwise destroys it, sets *ppAttribute to NULL and logs the
    // creator's "<pszCreator>(...) FAILED ..." message. S_OK or E_FAIL.
    static HRESULT HandOut(std::unique_ptr<CKivXmlAttribute> pNew, IKivXmlAttribute **ppAttribute,
                           const char16_t *pszCreator);

    // The element that carries the attribute (NULL when invalid).
    xmlNodePtr Element() const { return m_pNode; }

    BSTR ORVANE_CALL GetStringValue() override;
    LONG ORVANE_CALL GetLongValue() override;
    LONGLONG ORVANE_CALL GetLong64Value() override;
    HRESULT ORVANE_CALL SetStringValue(LPCWSTR pstrValue) override;
    HRESULT ORVANE_CALL SetLongValue(LONG lValue) override;
    HRESULT ORVANE_CALL SetLong64Value(LONGLONG llValue) override;
    BSTR ORVANE_CALL GetName() override;
    HRESULT ORVANE_CALL SetName(LPCWSTR pstrName) override;
    void ORVANE_CALL Release() override;
    HRESULT ORVANE_CALL isOK() override;

private:
    static constexpr const char16_t *kClassName = u"CKivXmlAttribute";

    HRESULT Store(HRESULT hr) {
        m_hrLast = hr;
        return hr;
    }
    LPCWSTR Name() const { return m_strName.c_str(); }
    const xmlChar *Utf8Name() const { return m_name.bytes(); }
    // The value under the current name (libxml2's copy), or NULL: what
    // xmlGetProp gives.
    XmlText ReadProperty();
    // The value of the property the getters read when it is one text node,
    // where it lies; NULL otherwise (ReadProperty gives it then).
    const char *PlainValue();
    // The element's own property that the current name finds, remembered
    // for the element's revision; NULL when the name finds none, or only a
    // default value from the DTD, or nothing may be remembered.
    xmlAttrPtr FindProperty();
    // The element's own property that the current name finds, looked up
    // now: the attribute the object stands for, in a namespace or not. NULL
    // when the name finds none, or only a default value from the DTD.
    xmlAttrPtr NamedProperty() const;
    void Remember(xmlAttrPtr pProperty);
    // Whether pElement has a value under pszName, as xmlGetProp tells;
    // pFirstNamed, when given, is pElement's first property of that name.
    bool Carries(xmlNodePtr pElement, const xmlChar *pszName, xmlAttrPtr pFirstNamed);
    // The value under the current name into strValue: S_OK, or E_FAIL with
    // pszMissing logged (its %s, if any, is the name). Stores nothing.
    HRESULT ReadValue(CKivString &strValue, const char16_t *pszMissing);
    // Sets the value of the attribute the current name finds, in its place
    // (in its namespace too), creating the attribute when it is missing:
    // S_OK, or E_FAIL with pszFailure logged (its two %s are the name and
    // pstrValue, the wide form of pszUtf8Value).
    HRESULT WriteValue(const char *pszUtf8Value, LPCWSTR pstrValue, const char16_t *pszFailure);
    HRESULT WriteNumber(const CKivString &strNumber, const char16_t *pszFailure);

    BOOL m_bValid = FALSE;
    HRESULT m_hrLast = E_FAIL;
    xmlNodePtr m_pNode = nullptr;
    // A short name is kept in the object itself, as m_name is.
    std::basic_string<WCHAR> m_strName;
    // m_strName as libxml2 takes it, made once per name (none while the
    // object is invalid).
    Utf8Buffer m_name;
    // The property that m_name found, and the element revision it holds for.
    xmlAttrPtr m_pProperty = nullptr;
    ElementRevision::Value m_propertyRevision = 0;
};

#endif
