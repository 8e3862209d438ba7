// Validation of the open document's tree as it was loaded against its own
// DTD, a DTD, an XML Schema or a RELAX NG schema: the C export
// KivXmlValidate. The tree keeps the line of every element in the text
// that was read (the payload of a container), so libxml2 reports each error
// at the line of that text.
#include "CKivXml.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/uri.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/Operation.h"
#include "support/TextConversion.h"

namespace {

template <typename T, void (*Free)(T *)>
struct LibXmlDeleter {
    void operator()(T *p) const { Free(p); }
};
template <typename T, void (*Free)(T *)>
using LibXmlOwned = std::unique_ptr<T, LibXmlDeleter<T, Free>>;

void FreeXmlText(xmlChar *p) { xmlFree(p); }
void FreeText(char *p) { xmlFree(p); }

using XmlTextOwned = LibXmlOwned<xmlChar, FreeXmlText>;
using TextOwned = LibXmlOwned<char, FreeText>;
using DtdOwned = LibXmlOwned<xmlDtd, xmlFreeDtd>;
using ValidOwned = LibXmlOwned<xmlValidCtxt, xmlFreeValidCtxt>;
using SchemaOwned = LibXmlOwned<xmlSchema, xmlSchemaFree>;
using SchemaParserOwned = LibXmlOwned<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using SchemaValidOwned = LibXmlOwned<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;
using RelaxNgOwned = LibXmlOwned<xmlRelaxNG, xmlRelaxNGFree>;
using RelaxNgParserOwned = LibXmlOwned<xmlRelaxNGParserCtxt, xmlRelaxNGFreeParserCtxt>;
using RelaxNgValidOwned = LibXmlOwned<xmlRelaxNGValidCtxt, xmlRelaxNGFreeValidCtxt>;

// What libxml2 reports on this thread while one lives, kept instead of
// reaching the thread's handlers; and no entity, DTD or schema is fetched
// over the network meanwhile, whichever call loads it: local files and the
// XML catalogs only.
class ValidationReports {
public:
    ValidationReports()
        : m_structured(xmlStructuredError),
          m_structuredContext(xmlStructuredErrorContext),
          m_generic(xmlGenericError),
          m_genericContext(xmlGenericErrorContext),
          m_loader(xmlGetExternalEntityLoader()) {
        xmlSetStructuredErrorFunc(this, Keep);
        xmlSetGenericErrorFunc(this, KeepGeneric);
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    }
    ~ValidationReports() {
        xmlSetExternalEntityLoader(m_loader);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }
    ValidationReports(const ValidationReports &) = delete;
    ValidationReports &operator=(const ValidationReports &) = delete;

    // Hands the errors to the sink, or the warnings when there is none.
    // pszFile names the file of a report that libxml2 names none: NULL for
    // the document itself.
    void Send(KivXmlValidationSink sink, void *pContext, const char *pszFile) const {
        bool bErrors = false;
        for (const Report &report : m_reports) bErrors = bErrors || report.bError;
        for (const Report &report : m_reports) {
            if (bErrors && !report.bError) continue;
            const std::string file = report.file.empty() ? (pszFile ? pszFile : "") : AsPath(report.file);
            CKivString strFile, strMessage;
            Utf8ToWide(file.c_str(), strFile);
            Utf8ToWide(report.message.c_str(), strMessage);
            sink(pContext, file.empty() ? nullptr : strFile.GetString(), report.line > 0 ? report.line : 0,
                 strMessage.GetString());
        }
    }
    // Says why, for a validation that cannot start, in words of the library.
    void Say(const char *pszMessage) { m_reports.push_back({"", 0, pszMessage, true}); }
    void Clear() { m_reports.clear(); }

private:
    struct Report {
        std::string file;
        int line;
        std::string message;
        bool bError;
    };

    // A file libxml2 names by a URI (a DTD beside the document, a schema),
    // as a path. libxml2 makes a path with a drive letter into a file: URI
    // ("file:///C:/dir/a.dtd"), which goes back to that path.
    static std::string AsPath(const std::string &uri) {
        const TextOwned unescaped(xmlURIUnescapeString(uri.c_str(), 0, nullptr));
        std::string path = unescaped ? unescaped.get() : uri;
        if (path.compare(0, 5, "file:") != 0) return path;
        const size_t drive = path.find_first_not_of('/', 5);
        if (drive == std::string::npos || path.size() < drive + 2 || path[drive + 1] != ':' ||
            !std::isalpha(static_cast<unsigned char>(path[drive])))
            return path;
        path.erase(0, drive);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
    static void Keep(void *pContext, xmlErrorPtr pError) {
        if (!pError || !pError->message) return;
        static_cast<ValidationReports *>(pContext)->Add(
            {pError->file ? pError->file : "", pError->line, pError->message, pError->level >= XML_ERR_ERROR});
    }
    // Messages libxml2 writes without a structure (a schema it cannot open,
    // among them), in pieces: each piece is kept, and a line end ends a
    // message.
    static void KeepGeneric(void *pContext, const char *pszFormat, ...) {
        char text[512];
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(text, sizeof text, pszFormat, args);
        va_end(args);
        std::vector<Report> &reports = static_cast<ValidationReports *>(pContext)->m_reports;
        if (reports.empty() || reports.back().line != kGenericPiece) reports.push_back({"", kGenericPiece, "", true});
        reports.back().message += text;
        if (!reports.back().message.empty() && reports.back().message.back() == '\n') reports.back().line = 0;
        Trim(reports.back().message);
    }
    void Add(Report report) {
        Trim(report.message);
        m_reports.push_back(std::move(report));
    }
    // libxml2's messages end with a line end, some with blanks before it.
    static void Trim(std::string &message) { message.erase(message.find_last_not_of(" \n") + 1); }

    // The line of a generic message still being written.
    static constexpr int kGenericPiece = -1;

    std::vector<Report> m_reports;
    xmlStructuredErrorFunc m_structured;
    void *m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void *m_genericContext;
    xmlExternalEntityLoader m_loader;
};

// While one lives, the document has the external subset given and tables
// of IDs and references of its own: validation fills them from the DTD or
// schema it checks against, and the document's own come back unchanged.
class ValidationTables {
public:
    ValidationTables(xmlDoc *pDoc, xmlDtd *pExternal)
        : m_pDoc(pDoc), m_pExternal(pDoc->extSubset), m_pIds(pDoc->ids), m_pRefs(pDoc->refs) {
        pDoc->extSubset = pExternal;
        pDoc->ids = nullptr;
        pDoc->refs = nullptr;
    }
    ~ValidationTables() {
        xmlFreeIDTable(static_cast<xmlIDTablePtr>(m_pDoc->ids));
        xmlFreeRefTable(static_cast<xmlRefTablePtr>(m_pDoc->refs));
        m_pDoc->ids = m_pIds;
        m_pDoc->refs = m_pRefs;
        m_pDoc->extSubset = m_pExternal;
    }
    ValidationTables(const ValidationTables &) = delete;
    ValidationTables &operator=(const ValidationTables &) = delete;

private:
    xmlDoc *m_pDoc;
    xmlDtd *m_pExternal;
    void *m_pIds;
    void *m_pRefs;
};

// The document's own DTD: its declarations and the file its system
// identifier names, relative to the document's file. pszFile becomes the
// place of the reports when the DTD cannot be had.
HRESULT AgainstOwnDtd(xmlDoc *pDoc, const char *pszFileName, ValidationReports &reports, const char *&pszFile) {
    const xmlDtd *pDeclared = pDoc->intSubset;
    if (!pDeclared) {
        pszFile = nullptr;
        reports.Say("no DTD to validate against: the document declares none");
        return E_FAIL;
    }
    DtdOwned external;
    if (pDeclared->SystemID) {
        const XmlTextOwned base(xmlPathToURI(reinterpret_cast<const xmlChar *>(pszFileName)));
        const XmlTextOwned resolved(xmlBuildURI(pDeclared->SystemID, base ? base.get() : BAD_CAST ""));
        external.reset(xmlParseDTD(pDeclared->ExternalID, resolved ? resolved.get() : pDeclared->SystemID));
        pszFile = reinterpret_cast<const char *>(pDeclared->SystemID);
        if (!external) return E_FAIL;
    }
    reports.Clear();
    const ValidOwned context(xmlNewValidCtxt());
    if (!context) return E_OUTOFMEMORY;
    const ValidationTables tables(pDoc, external.get());
    return xmlValidateDocument(context.get(), pDoc) == 1 ? S_OK : S_FALSE;
}

HRESULT AgainstDtd(xmlDoc *pDoc, const char *pszPath, ValidationReports &reports) {
    const DtdOwned dtd(xmlParseDTD(nullptr, reinterpret_cast<const xmlChar *>(pszPath)));
    if (!dtd) return E_FAIL;
    reports.Clear();
    const ValidOwned context(xmlNewValidCtxt());
    if (!context) return E_OUTOFMEMORY;
    const ValidationTables tables(pDoc, pDoc->extSubset);
    return xmlValidateDtd(context.get(), pDoc, dtd.get()) == 1 ? S_OK : S_FALSE;
}

HRESULT AgainstXmlSchema(xmlDoc *pDoc, const char *pszPath, ValidationReports &reports) {
    const SchemaParserOwned parser(xmlSchemaNewParserCtxt(pszPath));
    const SchemaOwned schema(parser ? xmlSchemaParse(parser.get()) : nullptr);
    if (!schema) return E_FAIL;
    reports.Clear();
    const SchemaValidOwned context(xmlSchemaNewValidCtxt(schema.get()));
    if (!context) return E_OUTOFMEMORY;
    const ValidationTables tables(pDoc, pDoc->extSubset);
    return xmlSchemaValidateDoc(context.get(), pDoc) == 0 ? S_OK : S_FALSE;
}

HRESULT AgainstRelaxNg(xmlDoc *pDoc, const char *pszPath, ValidationReports &reports) {
    const RelaxNgParserOwned parser(xmlRelaxNGNewParserCtxt(pszPath));
    const RelaxNgOwned schema(parser ? xmlRelaxNGParse(parser.get()) : nullptr);
    if (!schema) return E_FAIL;
    reports.Clear();
    const RelaxNgValidOwned context(xmlRelaxNGNewValidCtxt(schema.get()));
    if (!context) return E_OUTOFMEMORY;
    const ValidationTables tables(pDoc, pDoc->extSubset);
    return xmlRelaxNGValidateDoc(context.get(), pDoc) == 0 ? S_OK : S_FALSE;
}

}  // namespace

HRESULT CKivXml::Validate(int iKind, LPCWSTR pstrSchema, KivXmlValidationSink sink, void *pContext) try {
    Operation op(u"CKivXml::Validate(int iKind = %d, LPCWSTR pstrSchema = %s)", iKind, pstrSchema);
    if (!sink) return op.Fail(E_POINTER, u"CKivXml::Validate sink=NULL");
    if (iKind < KIV_VALIDATE_OWN_DTD || iKind > KIV_VALIDATE_RELAX_NG)
        return op.Fail(E_INVALIDARG, u"CKivXml::Validate iKind=%d is no kind of validation", iKind);
    if (iKind != KIV_VALIDATE_OWN_DTD && !pstrSchema)
        return op.Fail(E_INVALIDARG, u"CKivXml::Validate pstrSchema=NULL names no DTD or schema");
    if (!m_bOpen) return op.Fail(E_HANDLE, u"CKivXml::Validate m_bOpen=FALSE No File Open ?");
    const Utf8Buffer schema(pstrSchema ? pstrSchema : u"");
    const Utf8Buffer fileName(m_strFileName.GetString());
    if (!schema || !fileName) return op.Fail(E_OUTOFMEMORY, u"CKivXml::Validate(...) out of memory");
    ValidationReports reports;
    const char *pszFile = schema.get();
    HRESULT hr = E_FAIL;
    switch (iKind) {
        case KIV_VALIDATE_OWN_DTD: hr = AgainstOwnDtd(m_pXMLDoc.get(), fileName.get(), reports, pszFile); break;
        case KIV_VALIDATE_DTD: hr = AgainstDtd(m_pXMLDoc.get(), schema.get(), reports); break;
        case KIV_VALIDATE_XML_SCHEMA: hr = AgainstXmlSchema(m_pXMLDoc.get(), schema.get(), reports); break;
        default: hr = AgainstRelaxNg(m_pXMLDoc.get(), schema.get(), reports); break;
    }
    if (hr == E_OUTOFMEMORY) return op.Fail(hr, u"CKivXml::Validate(...) out of memory");
    reports.Send(sink, pContext, hr == E_FAIL ? pszFile : nullptr);
    if (hr == E_FAIL) return op.Fail(hr, u"CKivXml::Validate(...) the DTD or schema cannot be read");
    return op.Return(hr);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

extern "C" ORVANE_API HRESULT KivXmlValidate(IKivXml *pXml, int iKind, LPCWSTR pstrSchema, KivXmlValidationSink sink,
                                             void *pContext) {
    if (!pXml) return Fail(E_POINTER, u"KivXmlValidate pXml=NULL");
    return static_cast<CKivXml *>(pXml)->Validate(iKind, pstrSchema, sink, pContext);
}
