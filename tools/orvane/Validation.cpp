/*
 * Validates loaded documents through KivXmlValidate and turns its result into messages or errors.
 * A Validator checks the given DTD or schema file up front. Check passes Collect as the callback,
 * which gathers each report into a vector of Findings, and maps the HRESULT: E_FAIL means a DTD or
 * schema could not be read, S_FALSE invalid, S_OK valid, anything else out of memory. Validate
 * runs Check over each file, keeps the worst status and lets UnreadableSchema end the whole run.
 */
#include "Validation.h"

#include <algorithm>

#include "FileMode.h"
#include "HostText.h"
#include "Output.h"

namespace {

const char *KindName(Validator::Kind kind) {
    switch (kind) {
        case Validator::kXmlSchema: return "XML Schema";
        case Validator::kRelaxNg: return "RELAX NG schema";
        // The default covers kDtd; kOwnDtd never reaches it, since the constructor skips the check
        // and Check names a kind only when it is not kOwnDtd.
        default: return "DTD";
    }
}

// A ToolError(kExitFile) for a DTD or schema that is missing, unreadable,
// a folder or empty, in the system's words rather than libxml2's.
void CheckReadable(const std::string &path, const std::string &what) {
    // Any kind not handled below, a readable file of any mode, passes.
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

// One report of KivXmlValidate: file empty for the document itself.
struct Finding {
    std::string file;
    long line;
    std::string message;

    // "file:line: message", file being name for the document itself.
    std::string Located(const std::string &name) const {
        // A line of 0 or less drops the ":line" part, giving "a.xml: message".
        return (file.empty() ? name : file) + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
    }
};

void Collect(void *context, const char16_t *file, LONG line, const char16_t *message) {
    // A null file means the report is about the document itself; the empty string lets Located put
    // the document's name there.
    static_cast<std::vector<Finding> *>(context)->push_back({file ? Narrow(file) : "", line, Narrow(message)});
}

}  // namespace

Validator::Validator(Kind kind, const std::string &path) : m_kind(kind), m_path(path) {
    if (kind != kOwnDtd) CheckReadable(path, KindName(kind));
}

std::vector<std::string> Validator::Check(Session &session, const std::string &name) const {
    // Indexed by m_kind, so this order must match the Kind enum: kOwnDtd, kDtd, kXmlSchema,
    // kRelaxNg.
    static const int kinds[] = {KIV_VALIDATE_OWN_DTD, KIV_VALIDATE_DTD, KIV_VALIDATE_XML_SCHEMA,
                                KIV_VALIDATE_RELAX_NG};
    std::vector<Finding> findings;
    const HRESULT hr =
        KivXmlValidate(&session.document(), kinds[m_kind], Widen(m_path).c_str(), Collect, &findings);
    // The first report explains an E_FAIL; the placeholder covers a failure with no report.
    const Finding first = findings.empty() ? Finding{"", 0, "libxml2 gave no reason"} : findings.front();
    // With a DTD or schema given, a read failure is the schema's, and no later file could be
    // checked either.
    if (hr == E_FAIL && m_kind != kOwnDtd)
        throw UnreadableSchema(kExitFile, "cannot read the " + std::string(KindName(m_kind)) + " '" + m_path +
                                              "': " + first.Located(m_path));
    // The report concerns the document itself, not another file, so it is returned as the file's
    // one error; Validate counts it invalid and goes on.
    if (hr == E_FAIL && first.file.empty())
        return {first.Located(name) + "; give --dtd, --schema or --relaxng"};
    // The report names another file: the DTD the document refers to could not be read.
    if (hr == E_FAIL)
        throw ToolError(kExitFile, "cannot read the DTD '" + first.file + "' that '" + name + "' names: " +
                                       first.message + " (--dtd FILE gives a copy)");
    if (hr != S_OK && hr != S_FALSE) throw ToolError(kExitFile, "cannot validate '" + name + "': out of memory");
    // S_FALSE falls through: the document is invalid.
    if (hr == S_OK) return {};
    std::vector<std::string> errors;
    for (const Finding &finding : findings) errors.push_back(finding.Located(name));
    // Keeps an invalid result from looking valid when the library reported nothing.
    if (errors.empty()) errors.push_back(name + ": invalid; libxml2 gave no reason");
    return errors;
}

int Validate(Session &session, const std::vector<std::string> &files, const Validator &validator,
             const std::function<void(Session &, const std::string &)> &load) {
    int status = kExitOk;
    for (const std::string &file : files) {
        try {
            load(session, file);
            const std::vector<std::string> errors = validator.Check(session, file);
            for (const std::string &error : errors) Note(error);
            // std::max keeps the worst status so far, so a later valid file never lowers it.
            if (!errors.empty()) status = std::max<int>(status, kExitNotFound);
        } catch (const UnreadableSchema &) {
            // This handler must come before the ToolError one, since UnreadableSchema derives from
            // ToolError; otherwise a bad schema would be noted and retried for every file.
            throw;
        } catch (const ToolError &e) {
            Note(e.what());
            status = std::max<int>(status, e.status());
        }
    }
    return status;
}
