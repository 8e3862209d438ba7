/*
 * Loads, checks and saves the document that a changing command works on, and chooses the elements
 * and values it changes. A file that is a stream is read from its source and printed to standard
 * output in the mode the output options pick. Any other file is loaded for change and saved in
 * place in its own mode. ChooseTargets, CountToChange and NoteTargets agree on the same rule for
 * several matches: refuse without --all or --first. SetValues gathers the texts and attribute
 * assignments, given inline or read from named sources.
 */
#include "Change.h"

#include <libxml/tree.h>

#include "Command.h"
#include "DeferredSignals.h"
#include "HostText.h"
#include "Input.h"
#include "Output.h"

namespace {

// Whether a changing command's document comes from a stream: standard input
// ("-"), or a pipe named as the file. A stream needs no lock, and what
// becomes of it goes to standard output.
bool Streamed(const std::string &file) { return file == kStandardStream || IsStream(file); }

// Hands back the same value so that callers can check it and use it in one expression; text that
// is not UTF-8 is a usage error.
const std::string &Checked(const std::string &value, const std::string &what) {
    if (!IsUtf8(value)) throw ToolError(kExitUsage, what + " is not UTF-8 text");
    return value;
}

}  // namespace

void LoadToChange(Session &session, const std::string &file, const ModeOptions &output) {
    // A stream goes through LoadSource and takes no lock.
    if (Streamed(file)) return LoadSource(session, file);
    // Mode options only shape standard output, so with a named file they are refused rather than
    // silently ignored.
    if (output.Given())
        throw ToolError(kExitUsage, "--plain, --compress, --encrypt and their --no- forms choose what standard output "
                                    "gets for FILE -; '" + file + "' keeps its mode ('orvane convert' changes it)");
    session.LoadForChange(file);
}

void SaveWhole(Session &session) {
    // The save runs for the whole lifetime of signals, and pending signals are raised only after
    // SaveInPlace has returned.
    const DeferredSignals signals;
    session.SaveInPlace();
    DeferredSignals::ThrowIfPending();
}

void SaveChange(Session &session, const std::string &file, const ModeOptions &output) {
    if (!Streamed(file)) return SaveWhole(session);
    // The output options are applied to a default StorageMode, so anything they leave unset keeps
    // its default.
    PrintDocument(session, output.Apply(StorageMode{}));
}

std::string NoAttribute(const std::string &path, bool bSeveral, const std::string &name) {
    return bSeveral ? "no match of '" + path + "' has an attribute '" + name + "'"
                    : "'" + path + "' has no attribute '" + name + "'";
}

LONG CountToChange(LONG matches, const std::string &xpath, bool bAll, bool bFirst, const std::string &verb,
                   const std::string &what) {
    // Example: 3 matches with neither flag throws and changes nothing; with --first the count is
    // 1, with --all it is 3.
    if (matches > 1 && !bAll && !bFirst)
        throw ToolError(kExitNotFound, "'" + xpath + "' matches " + std::to_string(matches) + " " + what +
                                           "; nothing was changed. Give --all to " + verb +
                                           " each, or --first for the first");
    return bAll ? matches : 1;
}

Targets ChooseTargets(const Selection &selection, const std::string &xpath, const std::string &file, bool bAll,
                      bool bFirst, const std::string &verb) {
    if (!selection.OnlyElements())
        throw ToolError(kExitUsage, "'" + xpath + "' selects " + selection.NonElements() + ", not elements: " +
                                        verb + " works on elements (--attr names an attribute)");
    Targets targets;
    targets.matches = selection.Count();
    // Zero matches is reported before the count check, so CountToChange never sees 0 here.
    if (targets.matches == 0) throw ToolError(kExitNotFound, "no element matches '" + xpath + "'" + InFile(file));
    const LONG chosen = CountToChange(targets.matches, xpath, bAll, bFirst, verb, "elements");
    // The first chosen matches are taken in selection order, so --first takes index 0.
    for (LONG i = 0; i < chosen; ++i) targets.nodes.push_back(selection.ReachableElement(i));
    return targets;
}

void NoteTargets(LONG matches, size_t changed, const std::string &xpath, const std::string &done,
                 const std::string &what) {
    // A single match needs no note; with several, the note says whether each one or only the first
    // was changed.
    if (matches > 1)
        Note("'" + xpath + "' matches " + std::to_string(matches) + " " + what + "; " + done +
             (changed > 1 ? " each" : " the first"));
}

std::string XmlNameFault(const std::string &name) {
    // xmlValidateQName returns 0 for a valid name, and the empty string means no fault.
    if (xmlValidateQName(reinterpret_cast<const xmlChar *>(name.c_str()), 0) == 0) return "";
    return "'" + name + "' is no XML name: a name starts with a letter or '_' and holds letters, digits, '.', '-' "
                        "and '_', and one ':' at most, after a namespace prefix";
}

void SetText(IKivXmlNode &node, const std::string &text, const std::string &xpath) {
    const HRESULT hr = node.SetText(Widen(text).c_str());
    // An invalid character is the caller's fault; any other failure is reported as an element that
    // has child elements.
    if (hr == E_INVALIDARG)
        throw ToolError(kExitUsage, "the text for '" + xpath + "' holds a character XML cannot carry");
    if (FAILED(hr)) throw ToolError(kExitNotFound, "'" + xpath + "' has child elements and no text to replace");
}

void SetAttribute(Session &session, IKivXmlNode &node, const std::string &name, const std::string &value,
                  const std::string &xpath) {
    AttributeHandle attribute = session.Attribute(node, name);
    IKivXmlAttribute *added = nullptr;
    // An existing attribute is reused; otherwise a new one is added, and the handle takes
    // ownership of it.
    if (!attribute && SUCCEEDED(node.AddAttribute(Widen(name).c_str(), &added))) attribute.reset(added);
    if (!attribute || FAILED(attribute->SetStringValue(Widen(value).c_str())))
        throw ToolError(kExitUsage, "cannot set attribute '" + name + "' on '" + xpath + "'");
}

std::vector<std::string> SetValues::Texts() const {
    std::vector<std::string> out;
    for (const std::string &text : texts) out.push_back(Checked(text, "the text given"));
    // Texts read from sources follow all inline texts, whatever order the options came in.
    for (const std::string &source : textFiles) out.push_back(ReadValue(source, "the text"));
    return out;
}

std::vector<std::pair<std::string, std::string>> SetValues::Attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &assignment : attrs) {
        // The split is at the first '=', so a value may hold '=': "a=b=c" gives name "a" and value
        // "b=c".
        const size_t equals = assignment.find('=');
        out.emplace_back(assignment.substr(0, equals), Checked(assignment.substr(equals + 1), "the value given"));
    }
    for (const std::string &assignment : attrFiles) {
        const size_t equals = assignment.find('=');
        const std::string name = assignment.substr(0, equals);
        out.emplace_back(name, ReadValue(assignment.substr(equals + 1), "the value of '" + name + "'"));
    }
    return out;
}
