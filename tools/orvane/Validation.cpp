#include "Validation.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/relaxng.h>
#include <libxml/uri.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

#include "FileMode.h"
#include "Output.h"

namespace {

// Text libxml2 allocated.
struct XmlFreeDeleter {
    void operator()(void *p) const { xmlFree(p); }
};
template <typename T>
using XmlText = std::unique_ptr<T, XmlFreeDeleter>;

// What libxml2 reports while one lives, kept instead of reaching standard
// error; and no entity, DTD or schema is fetched over the network
// meanwhile, whichever call loads it.
class LibXmlReports {
public:
    struct Report {
        std::string file;
        int line;
        std::string message;
        bool bError;
    };

    LibXmlReports()
        : m_structured(xmlStructuredError),
          m_structuredContext(xmlStructuredErrorContext),
          m_generic(xmlGenericError),
          m_genericContext(xmlGenericErrorContext),
          m_loader(xmlGetExternalEntityLoader()) {
        xmlSetStructuredErrorFunc(this, Keep);
        xmlSetGenericErrorFunc(this, KeepGeneric);
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    }
    ~LibXmlReports() {
        xmlSetExternalEntityLoader(m_loader);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }
    LibXmlReports(const LibXmlReports &) = delete;
    LibXmlReports &operator=(const LibXmlReports &) = delete;

    // The errors as "file:line: message", file being name where libxml2
    // names none or names it by url; the warnings when there is no error.
    std::vector<std::string> Located(const std::string &name, const std::string &url = "") const {
        const bool bErrors = std::any_of(m_reports.begin(), m_reports.end(), [](const Report &r) { return r.bError; });
        std::vector<std::string> located;
        for (const Report &report : m_reports) {
            if (bErrors && !report.bError) continue;
            const std::string file = report.file.empty() || report.file == url ? name : Unescaped(report.file);
            located.push_back(file + (report.line > 0 ? ":" + std::to_string(report.line) : "") + ": " + report.message);
        }
        return located;
    }
    // The first of them, for a refusal.
    std::string First(const std::string &name, const std::string &url = "") const {
        const std::vector<std::string> located = Located(name, url);
        return located.empty() ? "libxml2 gave no reason" : located.front();
    }
    // The words of the first report alone, where the refusal names its
    // place itself.
    std::string FirstMessage() const { return m_reports.empty() ? "libxml2 gave no reason" : m_reports.front().message; }
    void Clear() { m_reports.clear(); }

private:
    // A file libxml2 names by a URI it made (a DTD beside the document), as
    // a path.
    static std::string Unescaped(const std::string &uri) {
        const XmlText<char> path(xmlURIUnescapeString(uri.c_str(), 0, nullptr));
        return path ? path.get() : uri;
    }
    static void Keep(void *context, xmlErrorPtr error) {
        if (!error || !error->message) return;
        static_cast<LibXmlReports *>(context)->Add(
            {error->file ? error->file : "", error->line, error->message, error->level >= XML_ERR_ERROR});
    }
    // Messages libxml2 writes without a structure (a schema it cannot
    // open, among them), in pieces: each piece is kept, and a line ends a
    // message.
    static void KeepGeneric(void *context, const char *format, ...) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        auto &reports = static_cast<LibXmlReports *>(context)->m_reports;
        if (reports.empty() || reports.back().line != kGenericPiece)
            reports.push_back({"", kGenericPiece, "", true});
        reports.back().message += text;
        if (!reports.back().message.empty() && reports.back().message.back() == '\n') reports.back().line = 0;
        Trim(reports.back().message);
    }
    void Add(Report report) {
        Trim(report.message);
        m_reports.push_back(std::move(report));
    }
    // libxml2's messages end with a line end, some with blanks before it.
    static void Trim(std::string &message) {
        message.erase(message.find_last_not_of(" \n") + 1);
    }

    // The line of a generic message still being written.
    static constexpr int kGenericPiece = -1;

    std::vector<Report> m_reports;
    xmlStructuredErrorFunc m_structured;
    void *m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void *m_genericContext;
    xmlExternalEntityLoader m_loader;
};

template <typename T, void (*Free)(T *)>
struct LibXmlDeleter {
    void operator()(T *p) const { Free(p); }
};
template <typename T, void (*Free)(T *)>
using LibXmlOwned = std::unique_ptr<T, LibXmlDeleter<T, Free>>;

using DocOwned = LibXmlOwned<xmlDoc, xmlFreeDoc>;
using ValidOwned = LibXmlOwned<xmlValidCtxt, xmlFreeValidCtxt>;
using SchemaParserOwned = LibXmlOwned<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt>;
using SchemaValidOwned = LibXmlOwned<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt>;
using RelaxNgParserOwned = LibXmlOwned<xmlRelaxNGParserCtxt, xmlRelaxNGFreeParserCtxt>;
using RelaxNgValidOwned = LibXmlOwned<xmlRelaxNGValidCtxt, xmlRelaxNGFreeValidCtxt>;

const char *KindName(Validator::Kind kind) {
    switch (kind) {
        case Validator::kXmlSchema: return "XML Schema";
        case Validator::kRelaxNg: return "RELAX NG schema";
        default: return "DTD";
    }
}

// A ToolError(kExitFile) for a DTD or schema that is missing, unreadable,
// a folder or empty, in the system's words rather than libxml2's.
void CheckReadable(const std::string &path, const std::string &what) {
    const FileMode mode = FileMode::Read(path);
    const std::string start = "cannot read the " + what + " '" + path + "': ";
    switch (mode.kind) {
        case FileMode::kMissing: throw ToolError(kExitFile, start + "no such file");
        case FileMode::kUnreadable: throw ToolError(kExitFile, start + mode.error);
        case FileMode::kFolder: throw ToolError(kExitFile, start + "it is a folder");
        case FileMode::kEmpty: throw ToolError(kExitFile, start + "it is empty");
        default: break;
    }
}

}  // namespace

struct Validator::Schema {
    LibXmlOwned<xmlDtd, xmlFreeDtd> dtd;
    LibXmlOwned<xmlSchema, xmlSchemaFree> xsd;
    LibXmlOwned<xmlRelaxNG, xmlRelaxNGFree> relaxNg;
};

Validator::Validator(Kind kind, const std::string &path) : m_kind(kind), m_schema(std::make_unique<Schema>()) {
    if (kind == kOwnDtd) return;
    CheckReadable(path, KindName(kind));
    const LibXmlReports reports;
    bool bRead = false;
    if (kind == kDtd) {
        m_schema->dtd.reset(xmlParseDTD(nullptr, reinterpret_cast<const xmlChar *>(path.c_str())));
        bRead = m_schema->dtd != nullptr;
    } else if (kind == kXmlSchema) {
        const SchemaParserOwned parser(xmlSchemaNewParserCtxt(path.c_str()));
        if (parser) m_schema->xsd.reset(xmlSchemaParse(parser.get()));
        bRead = m_schema->xsd != nullptr;
    } else {
        const RelaxNgParserOwned parser(xmlRelaxNGNewParserCtxt(path.c_str()));
        if (parser) m_schema->relaxNg.reset(xmlRelaxNGParse(parser.get()));
        bRead = m_schema->relaxNg != nullptr;
    }
    if (!bRead)
        throw ToolError(kExitFile, "cannot read the " + std::string(KindName(kind)) + " '" + path + "': " +
                                       reports.First(path));
}

Validator::~Validator() = default;

std::vector<std::string> Validator::Check(const std::string &text, const std::string &name) const {
    LibXmlReports reports;
    // The document's own DTD is read with it: its declarations and the
    // file its system identifier names, beside the document when relative.
    // libxml2 finds it by a URI: a path with blanks or letters beyond ASCII
    // (or a Windows path) is none, and a DTD named relative to it would be
    // looked for in the working folder.
    const XmlText<xmlChar> uri(xmlPathToURI(reinterpret_cast<const xmlChar *>(name.c_str())));
    if (!uri) throw ToolError(kExitFile, "cannot validate '" + name + "': out of memory");
    const std::string url = reinterpret_cast<const char *>(uri.get());
    const int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES | (m_kind == kOwnDtd ? XML_PARSE_DTDLOAD : 0);
    const DocOwned doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), url.c_str(), nullptr, options));
    if (!doc) throw ToolError(kExitFile, "cannot read '" + name + "' for validation: " + reports.First(name, url));
    const xmlDtd *declared = doc->intSubset;
    if (m_kind == kOwnDtd && !declared)
        return {name + ": no DTD to validate against: the document declares none; give --dtd, --schema or "
                       "--relaxng"};
    if (m_kind == kOwnDtd && declared->SystemID && !doc->extSubset)
        throw ToolError(kExitFile, "cannot read the DTD '" + std::string(reinterpret_cast<const char *>(
                                                                  declared->SystemID)) +
                                       "' that '" + name + "' names: " + reports.FirstMessage() +
                                       " (--dtd FILE gives a copy)");
    reports.Clear();
    bool bValid = false;
    if (m_kind == kOwnDtd || m_kind == kDtd) {
        const ValidOwned context(xmlNewValidCtxt());
        if (!context) throw ToolError(kExitFile, "cannot validate '" + name + "': out of memory");
        bValid = m_kind == kOwnDtd ? xmlValidateDocument(context.get(), doc.get()) == 1
                                   : xmlValidateDtd(context.get(), doc.get(), m_schema->dtd.get()) == 1;
    } else if (m_kind == kXmlSchema) {
        const SchemaValidOwned context(xmlSchemaNewValidCtxt(m_schema->xsd.get()));
        if (!context) throw ToolError(kExitFile, "cannot validate '" + name + "': out of memory");
        bValid = xmlSchemaValidateDoc(context.get(), doc.get()) == 0;
    } else {
        const RelaxNgValidOwned context(xmlRelaxNGNewValidCtxt(m_schema->relaxNg.get()));
        if (!context) throw ToolError(kExitFile, "cannot validate '" + name + "': out of memory");
        bValid = xmlRelaxNGValidateDoc(context.get(), doc.get()) == 0;
    }
    if (bValid) return {};
    std::vector<std::string> errors = reports.Located(name, url);
    if (errors.empty()) errors.push_back(name + ": invalid; libxml2 gave no reason");
    return errors;
}

int Validate(Session &session, const std::vector<std::string> &files, const Validator &validator,
             const std::function<void(Session &, const std::string &)> &load) {
    int status = kExitOk;
    for (const std::string &file : files) {
        try {
            load(session, file);
            const std::vector<std::string> errors = validator.Check(session.Text(), file);
            for (const std::string &error : errors) Note(error);
            if (!errors.empty()) status = std::max<int>(status, kExitNotFound);
        } catch (const ToolError &e) {
            Note(e.what());
            status = std::max<int>(status, e.status());
        }
    }
    return status;
}
