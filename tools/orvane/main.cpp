// orvane: inspect and edit XML documents and Orvane containers.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <libxml/tree.h>

#include "DeferredSignals.h"
#include "FileCommands.h"
#include "FileMode.h"
#include "HostText.h"
#include "Input.h"
#include "Output.h"
#include "Selection.h"
#include "Session.h"
#include "StandIn.h"
#include "StorageMode.h"
#include "Usage.h"
#include "Validation.h"
#include "host/Host.h"

namespace {

// Loads FILE: standard input for "-", and a pipe such as /dev/stdin
// through a copy in memory.
void LoadSource(Session &session, const std::string &file) {
    if (file != kStandardStream && !IsStream(file)) return session.Load(file);
    const MemoryCopy copy(file);
    session.Load(copy.path(), file);
}

// Where a message finds nothing: " in FILE", or "" when the note names the
// file already (see NamedLines).
std::string InFile(const std::string &file) {
    if (NamedLines::Active()) return "";
    return file == kStandardStream ? " in standard input" : " in '" + file + "'";
}

// Whether a changing command's document comes from a stream: standard input
// ("-"), or a pipe named as the file. A stream needs no lock, and what
// becomes of it goes to standard output.
bool Streamed(const std::string &file) { return file == kStandardStream || IsStream(file); }

// The start of a change: a file is locked for the whole cycle and loaded, a
// stream is read. The storage options choose what standard output gets: a
// file keeps its mode, so they are refused for one.
void LoadToChange(Session &session, const std::string &file, const ModeOptions &output) {
    if (Streamed(file)) return LoadSource(session, file);
    if (output.Given())
        throw ToolError(kExitUsage, "--plain, --compress, --encrypt and their --no- forms choose what standard output "
                                    "gets for FILE -; '" + file + "' keeps its mode ('orvane convert' changes it)");
    session.LoadForChange(file);
}

// Saves the file back with the signals that end the tool held off: one
// received meanwhile ends it once the save is whole, with no temporary
// file left beside.
void SaveWhole(Session &session) {
    const DeferredSignals signals;
    session.SaveInPlace();
    DeferredSignals::ThrowIfPending();
}

// The end of a change: a file is saved back in its mode; a stream's
// document goes to standard output, plain XML unless the storage options
// say otherwise.
void SaveChange(Session &session, const std::string &file, const ModeOptions &output) {
    if (!Streamed(file)) return SaveWhole(session);
    PrintDocument(session, output.Apply(StorageMode{}));
}

// Runs a reading command on each file in turn. With several, every line
// printed starts with the file's name and every note names it, as grep's
// do; a file that fails is reported and the others still run, and the
// status is the worst of them.
int EachFile(const std::vector<std::string> &files, const std::function<int(const std::string &)> &command) {
    if (files.size() == 1) return command(files.front());
    int worst = kExitOk;
    for (const std::string &file : files) {
        const NamedLines named(file == kStandardStream ? "(standard input)" : file);
        try {
            worst = std::max(worst, command(file));
        } catch (const ToolError &e) {
            Note(e.what());
            worst = std::max(worst, static_cast<int>(e.status()));
        }
    }
    return worst;
}

int Show(Session &session, const std::string &file) {
    LoadSource(session, file);
    Print(session.Text());
    return kExitOk;
}

int Info(Session &session, const std::string &file) {
    const FileMode mode = FileMode::Read(file);
    switch (mode.kind) {
        case FileMode::kMissing: throw ToolError(kExitFile, "cannot read '" + file + "': no such file");
        case FileMode::kUnreadable: throw ToolError(kExitFile, "cannot read '" + file + "': " + mode.error);
        case FileMode::kFolder: throw ToolError(kExitFile, "'" + file + "' is a folder, not a document");
        case FileMode::kEmpty: throw ToolError(kExitFile, "'" + file + "' is empty: neither XML nor a container");
        default: break;
    }
    // Named lines start with the file's name already.
    Print((NamedLines::Active() ? "" : file + ":") + " " + mode.Describe() + "\n");
    if (mode.kind == FileMode::kContainer) {
        const KIV_FILE_INFO &header = mode.info;
        const std::pair<const char *, DWORD> fields[] = {
            {"header size", header.dwHeaderSize},         {"compressed", header.dwCompressed},
            {"encrypted", header.dwEncrypted},            {"compressed size", header.dwCompressedSize},
            {"probe size", header.dwProbeSize},           {"cipher size", header.dwCipherSize},
            {"plain size", header.dwPlainSize}};
        for (const auto &[name, value] : fields) Print("  " + std::string(name) + ": " + std::to_string(value) + "\n");
        if (header.dwEncrypted)
            Print(mode.SecretKeyed() ? "  key: a secret key file (--key-file FILE or ORVANE_KEY_FILE)\n"
                                     : "  key: its file name (--key-name NAME when it was renamed)\n");
    }
    // The library's own verdict on the header: a container it refuses on
    // what the header says, in the load's words.
    const bool bContainer = mode.kind == FileMode::kContainer || mode.kind == FileMode::kShortContainer;
    if (bContainer && !mode.refusal.empty()) {
        Print("  refused: " + mode.refusal + "\n");
        throw ToolError(kExitFile, "'" + file + "' is a damaged container: " + mode.refusal);
    }
    // The header accounts for the file: whether the document itself loads
    // is the rest of the verdict.
    session.Load(file);
    if (!session.documentNamespaces().empty()) Print("  namespaces: " + session.documentNamespaces() + "\n");
    return kExitOk;
}

// The key file in its text form: 64 hexadecimal digits and a line end.
int KeyGen(const std::string &file, bool bForce) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : host::NewSecretKey()) {
        const auto byte = static_cast<unsigned char>(c);
        text += {kDigits[byte >> 4], kDigits[byte & 15]};
    }
    host::WriteKeyFile(file, text + "\n", bForce);
    return kExitOk;
}

// Each container is opened with the keys given (--key-file or the
// environment, --key-name or its name) and saved in place, atomically and
// keeping its permissions, under the new key file, or under the key of its
// own name. A signal during a save waits for it to end, so that it leaves
// no temporary file beside the container; the tool then ends by it.
int Rekey(Session &session, const std::vector<std::string> &files, const std::string &keyFile,
          const std::string &keyName, const std::string &toKeyFile, bool bToName) {
    if (toKeyFile.empty() == !bToName) throw ToolError(kExitUsage, "rekey needs --to-key-file NEW or --to-name");
    for (const std::string &file : files) {
        session.SetKeyName(keyName);
        session.SetKeyFile(keyFile);
        session.LoadForChange(file);
        if (!session.storage().bEncrypt)
            throw ToolError(kExitUsage, "'" + file + "' is no encrypted container: it has no key to change");
        session.SetKeyName("");
        session.SetKeyFile(toKeyFile);
        SaveWhole(session);
    }
    return kExitOk;
}

// Why nothing has the attribute name: the element path names, or none of
// the several elements it matches.
std::string NoAttribute(const std::string &path, bool bSeveral, const std::string &name) {
    return bSeveral ? "no match of '" + path + "' has an attribute '" + name + "'"
                    : "'" + path + "' has no attribute '" + name + "'";
}

// What get prints of one selected node: its string value, as XPath's
// string() gives it (all the text inside an element), or the attribute attr
// of an element; nothing when the element has no such attribute.
std::optional<std::string> ValueOf(const Selection &selection, LONG index, const std::string &attr, Session &session) {
    if (attr.empty() || !selection.IsElement(index)) return selection.String(index);
    AttributeHandle attribute = session.Attribute(*selection.ReachableElement(index), attr);
    if (!attribute) return std::nullopt;
    return TakeString(attribute->GetStringValue());
}

// The string values of the relative paths for the match at index, a tab
// between them: each path is evaluated below that match.
std::string FieldsOf(Session &session, const std::string &xpath, LONG index, const std::vector<std::string> &fields) {
    std::string line;
    for (const std::string &field : fields) {
        session.CheckPrefixes(field);
        const std::string expression = "string((" + xpath + ")[" + std::to_string(index + 1) + "]/" + field + ")";
        std::optional<Selection> value;
        try {
            value.emplace(session, expression);
        } catch (const ToolError &) {
            throw ToolError(kExitUsage, "--value '" + field +
                                            "' is no relative location path (such as @id, name or item[1]/@key)");
        }
        if (&field != &fields.front()) line += '\t';
        line += value->String(0);
    }
    return line;
}

int Get(Session &session, const std::string &file, const std::string &xpath, const std::string &attr,
        const std::vector<std::string> &fields, bool bAll) {
    LoadSource(session, file);
    const Selection selection(session, xpath);
    if (!selection.IsNodeSet() || (!attr.empty() && !selection.OnlyElements())) {
        if (!attr.empty())
            throw ToolError(kExitUsage, "'" + xpath + "' selects " + selection.NonElements() +
                                            ", not elements: --attr names an attribute of an element");
        if (!fields.empty())
            throw ToolError(kExitUsage, "'" + xpath + "' selects " + selection.NonElements() +
                                            ", not nodes: --value reads below each node");
        Print(selection.String(0) + "\n");
        return kExitOk;
    }
    const LONG count = selection.Count();
    if (count == 0) throw ToolError(kExitNotFound, "nothing matches '" + xpath + "'" + InFile(file));
    // With --all, a match without the attribute is passed over.
    LONG printed = 0;
    for (LONG i = 0; i < (bAll ? count : 1); ++i) {
        const std::optional<std::string> value =
            fields.empty() ? ValueOf(selection, i, attr, session) : FieldsOf(session, xpath, i, fields);
        if (value) Print(*value + "\n");
        printed += value.has_value();
    }
    if (printed == 0)
        throw ToolError(kExitNotFound, NoAttribute(xpath, bAll && count > 1, attr));
    if (count > 1 && !bAll)
        Note("'" + xpath + "' matches " + std::to_string(count) + " nodes; printed the first (--all prints each)");
    return kExitOk;
}

// How many of a command's matches it changes: the only one, each (--all)
// or the first (--first); more than one without either is refused before
// anything changes. what names the matches ("elements", "attributes").
LONG CountToChange(LONG matches, const std::string &xpath, bool bAll, bool bFirst, const std::string &verb,
                   const std::string &what) {
    if (matches > 1 && !bAll && !bFirst)
        throw ToolError(kExitNotFound, "'" + xpath + "' matches " + std::to_string(matches) + " " + what +
                                           "; nothing was changed. Give --all to " + verb +
                                           " each, or --first for the first");
    return bAll ? matches : 1;
}

// The elements of a selection that set, rm, add and rename change.
struct Targets {
    std::vector<NodeHandle> nodes;
    LONG matches = 0;
};

Targets ChooseTargets(const Selection &selection, const std::string &xpath, const std::string &file, bool bAll,
                      bool bFirst, const std::string &verb) {
    if (!selection.OnlyElements())
        throw ToolError(kExitUsage, "'" + xpath + "' selects " + selection.NonElements() + ", not elements: " +
                                        verb + " works on elements (--attr names an attribute)");
    Targets targets;
    targets.matches = selection.Count();
    if (targets.matches == 0) throw ToolError(kExitNotFound, "no element matches '" + xpath + "'" + InFile(file));
    const LONG chosen = CountToChange(targets.matches, xpath, bAll, bFirst, verb, "elements");
    for (LONG i = 0; i < chosen; ++i) targets.nodes.push_back(selection.ReachableElement(i));
    return targets;
}

void NoteTargets(LONG matches, size_t changed, const std::string &xpath, const std::string &done,
                 const std::string &what = "elements") {
    if (matches > 1)
        Note("'" + xpath + "' matches " + std::to_string(matches) + " " + what + "; " + done +
             (changed > 1 ? " each" : " the first"));
}

// What is wrong with a name for a new element or attribute, or "": an XML
// name with one colon at most, which then follows a namespace prefix.
std::string XmlNameFault(const std::string &name) {
    if (xmlValidateQName(reinterpret_cast<const xmlChar *>(name.c_str()), 0) == 0) return "";
    return "'" + name + "' is no XML name: a name starts with a letter or '_' and holds letters, digits, '.', '-' "
                        "and '_', and one ':' at most, after a namespace prefix";
}

void SetText(IKivXmlNode &node, const std::string &text, const std::string &xpath) {
    const HRESULT hr = node.SetText(Widen(text).c_str());
    if (hr == E_INVALIDARG) throw ToolError(kExitUsage, "the text for '" + xpath + "' holds a character XML cannot carry");
    if (FAILED(hr)) throw ToolError(kExitNotFound, "'" + xpath + "' has child elements and no text to replace");
}

// Sets an element's attribute, adding it when the element has none of that
// name.
void SetAttribute(Session &session, IKivXmlNode &node, const std::string &name, const std::string &value,
                  const std::string &xpath) {
    AttributeHandle attribute = session.Attribute(node, name);
    IKivXmlAttribute *added = nullptr;
    if (!attribute && SUCCEEDED(node.AddAttribute(Widen(name).c_str(), &added))) attribute.reset(added);
    if (!attribute || FAILED(attribute->SetStringValue(Widen(value).c_str())))
        throw ToolError(kExitUsage, "cannot set attribute '" + name + "' on '" + xpath + "'");
}

int Set(Session &session, const std::string &file, const ModeOptions &output, const std::string &xpath,
        const std::vector<std::string> &texts, const std::vector<std::pair<std::string, std::string>> &attrs, bool bAll,
        bool bFirst) {
    LoadToChange(session, file, output);
    Targets targets = ChooseTargets(Selection(session, xpath), xpath, file, bAll, bFirst, "set");
    for (NodeHandle &node : targets.nodes) {
        for (const std::string &text : texts) SetText(*node, text, xpath);
        for (const auto &[name, value] : attrs) SetAttribute(session, *node, name, value, xpath);
    }
    SaveChange(session, file, output);
    NoteTargets(targets.matches, targets.nodes.size(), xpath, "set");
    return kExitOk;
}

// Appends an element named name, with its text and attributes, to each
// element chosen.
int Add(Session &session, const std::string &file, const ModeOptions &output, const std::string &xpath,
        const std::string &name, const std::vector<std::string> &texts,
        const std::vector<std::pair<std::string, std::string>> &attrs, bool bAll, bool bFirst) {
    LoadToChange(session, file, output);
    session.CheckPrefixes(name);
    Targets targets = ChooseTargets(Selection(session, xpath), xpath, file, bAll, bFirst, "add to");
    const std::string added = xpath + "/" + name;
    for (NodeHandle &node : targets.nodes) {
        IKivXmlNode *child = nullptr;
        const HRESULT hr = node->AddChild(Widen(name).c_str(), &child);
        if (hr == E_INVALIDARG)
            throw ToolError(kExitUsage, "cannot add '" + name + "' to '" + TakeString(node->GetXPath()) +
                                            "': it would be deeper than the 257 levels of elements a load takes");
        if (FAILED(hr))
            throw ToolError(kExitNotFound, "cannot add '" + name + "' to '" + TakeString(node->GetXPath()) +
                                               "': " + Selection::kUnreachable);
        const NodeHandle owned(child);
        for (const std::string &text : texts) SetText(*owned, text, added);
        for (const auto &[attribute, value] : attrs) SetAttribute(session, *owned, attribute, value, added);
    }
    SaveChange(session, file, output);
    NoteTargets(targets.matches, targets.nodes.size(), xpath, "added to");
    return kExitOk;
}

// The prefix of a qualified name, or "".
std::string PrefixOf(const std::string &name) {
    const size_t colon = name.find(':');
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

// Renames the elements chosen. An element keeps its namespace, and with it
// its prefix: a new name given with a prefix must have the element's own.
int RenameElements(Session &session, const std::string &file, const ModeOptions &output, const std::string &xpath,
                   const std::string &newName, bool bAll, bool bFirst) {
    LoadToChange(session, file, output);
    Targets targets = ChooseTargets(Selection(session, xpath), xpath, file, bAll, bFirst, "rename");
    const std::string prefix = PrefixOf(newName);
    const std::string local = prefix.empty() ? newName : newName.substr(prefix.size() + 1);
    for (NodeHandle &node : targets.nodes) {
        const std::string name = TakeString(node->GetName());
        if (!prefix.empty() && PrefixOf(name) != prefix)
            throw ToolError(kExitUsage, "cannot rename '" + name + "' to '" + newName +
                                            "': an element keeps its namespace, and with it its prefix; give the "
                                            "new name without one");
    }
    for (NodeHandle &node : targets.nodes) {
        if (FAILED(node->SetName(Widen(local).c_str())))
            throw ToolError(kExitUsage, "cannot rename '" + xpath + "' to '" + newName + "'");
    }
    SaveChange(session, file, output);
    NoteTargets(targets.matches, targets.nodes.size(), xpath, "renamed");
    return kExitOk;
}

// Gives the attribute from of the elements chosen the name to, keeping its
// value. With --all, elements without it are passed over; an element that
// has both names is refused before anything changes.
int RenameAttributes(Session &session, const std::string &file, const ModeOptions &output, const std::string &xpath,
                     const std::string &from, const std::string &to, bool bAll, bool bFirst) {
    LoadToChange(session, file, output);
    session.CheckPrefixes(to);
    Targets targets = ChooseTargets(Selection(session, xpath), xpath, file, bAll, bFirst, "rename");
    std::vector<AttributeHandle> attributes;
    for (NodeHandle &node : targets.nodes) {
        AttributeHandle attribute = session.Attribute(*node, from);
        if (!attribute) continue;
        if (session.Attribute(*node, to))
            throw ToolError(kExitNotFound, "'" + TakeString(node->GetXPath()) + "' has an attribute '" + to +
                                               "' already; nothing was changed");
        attributes.push_back(std::move(attribute));
    }
    if (attributes.empty())
        throw ToolError(kExitNotFound, NoAttribute(xpath, targets.nodes.size() > 1, from));
    for (AttributeHandle &attribute : attributes) {
        if (FAILED(attribute->SetName(Widen(to).c_str())))
            throw ToolError(kExitUsage, "cannot rename attribute '" + from + "' of '" + xpath + "' to '" + to + "'");
    }
    SaveChange(session, file, output);
    NoteTargets(targets.matches, targets.nodes.size(), xpath, "renamed the attribute of");
    return kExitOk;
}

// Removes the attributes an expression selects (//a/@k): each element and
// attribute name is found through the expression before anything changes.
// The library removes an attribute by its local name, so an element with
// two of that local name (lang and xml:lang) is refused.
int RemoveSelectedAttributes(Session &session, const std::string &file, const ModeOptions &output,
                             const std::string &xpath, LONG matches, bool bAll, bool bFirst) {
    struct Owned {
        NodeHandle element;
        std::string name;
    };
    std::vector<Owned> chosen;
    const LONG count = CountToChange(matches, xpath, bAll, bFirst, "remove", "attributes");
    for (LONG i = 0; i < count; ++i) {
        const std::string item = "(" + xpath + ")[" + std::to_string(i + 1) + "]";
        Owned owned{Selection(session, item + "/..").ReachableElement(0),
                    Selection(session, "local-name(" + item + ")").String(0)};
        if (Selection(session, "count(" + item + "/../@*[local-name()='" + owned.name + "'])").String(0) != "1")
            throw ToolError(kExitUsage, "cannot remove '" + Selection(session, "name(" + item + ")").String(0) +
                                            "' of '" + TakeString(owned.element->GetXPath()) +
                                            "': attributes go by their local name, and it has two named '" +
                                            owned.name + "'; nothing was changed");
        chosen.push_back(std::move(owned));
    }
    for (Owned &owned : chosen) {
        if (FAILED(owned.element->RemoveAttribute(Widen(owned.name).c_str())))
            throw ToolError(kExitNotFound, "cannot remove '" + owned.name + "' of '" +
                                               TakeString(owned.element->GetXPath()) + "'");
    }
    SaveChange(session, file, output);
    NoteTargets(matches, chosen.size(), xpath, "removed", "attributes");
    return kExitOk;
}

int Remove(Session &session, const std::string &file, const ModeOptions &output, const std::string &xpath,
           const std::string &attr, bool bAll, bool bFirst) {
    LoadToChange(session, file, output);
    // Where each element sits is taken before anything changes; the
    // elements then go last first, so that every index still holds when its
    // turn comes and no element goes before one inside it. Matches in a row
    // under one parent share its object: removing from the end of its
    // children, it steps back one child at a time instead of walking from
    // the first.
    struct Place {
        size_t parent;
        LONG index;
    };
    std::vector<NodeHandle> parents;
    std::vector<Place> places;
    Targets targets;
    LONG attributes = 0;
    {
        const Selection selection(session, xpath);
        attributes = selection.OnlyAttributes() ? selection.Count() : 0;
        if (attributes > 0 && !attr.empty())
            throw ToolError(kExitUsage, "'" + xpath + "' selects attributes: --attr names an attribute of the "
                                                      "elements an expression selects");
        if (attributes == 0) targets = ChooseTargets(selection, xpath, file, bAll, bFirst, "remove");
        std::string lastParentPath;
        for (LONG i = 0; attr.empty() && i < static_cast<LONG>(targets.nodes.size()); ++i) {
            LONG index = -1;
            NodeHandle parent = selection.Parent(i, index);
            std::string path = TakeString(parent->GetXPath());
            if (parents.empty() || path != lastParentPath) {
                parents.push_back(std::move(parent));
                lastParentPath = std::move(path);
            }
            places.push_back({parents.size() - 1, index});
        }
    }
    if (attributes > 0) return RemoveSelectedAttributes(session, file, output, xpath, attributes, bAll, bFirst);
    // With --all, elements without the attribute are passed over.
    size_t removed = 0;
    for (NodeHandle &node : targets.nodes) removed += !attr.empty() && SUCCEEDED(node->RemoveAttribute(Widen(attr).c_str()));
    if (!attr.empty() && removed == 0)
        throw ToolError(kExitNotFound, NoAttribute(targets.nodes.size() > 1 ? xpath
                                                                            : TakeString(targets.nodes[0]->GetXPath()),
                                                   targets.nodes.size() > 1, attr));
    const size_t changed = targets.nodes.size();
    targets.nodes.clear();
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
        if (FAILED(parents[place->parent]->RemoveChild(place->index)))
            throw ToolError(kExitNotFound, "cannot remove a match of '" + xpath + "': its element cannot be addressed");
    }
    SaveChange(session, file, output);
    NoteTargets(targets.matches, changed, xpath, "removed");
    return kExitOk;
}

// The path of node's child at index, which has no object, by its name; by
// its position where the parent's path cannot be evaluated either.
std::string SkippedChild(Session &session, IKivXmlNode &node, LONG index) {
    const std::string path = TakeString(node.GetXPath());
    const std::string position = "*[" + std::to_string(index + 1) + "]";
    try {
        return path + "/" + Selection(session, "name(" + path + "/" + position + ")").String(0);
    } catch (const ToolError &) {
        return path + "/" + position;
    }
}

// Prints node and what it holds, names with the prefixes they are written
// with; elements the interfaces cannot reach are added to skipped by path.
void PrintTree(Session &session, IKivXmlNode &node, int depth, std::vector<std::string> &skipped) {
    std::string line(2 * depth, ' ');
    line += TakeString(node.GetName());
    IKivXmlAttribute *attribute = nullptr;
    for (HRESULT hr = node.GetFirstAttribute(&attribute); SUCCEEDED(hr); hr = node.GetNextAttribute(&attribute)) {
        AttributeHandle owned(attribute);
        line += " " + TakeString(owned->GetName()) + "=\"" + TakeString(owned->GetStringValue()) + "\"";
    }
    const std::string text = TakeString(node.GetText());
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) line += ": " + text;
    Print(line + "\n");
    // A child the library cannot make an object for is named by XPath,
    // which only such children cost.
    const LONG count = node.GetChildCount();
    for (LONG i = 0; i < count; ++i) {
        IKivXmlNode *child = nullptr;
        if (SUCCEEDED(node.GetChildAt(i, &child))) {
            PrintTree(session, *NodeHandle(child), depth + 1, skipped);
            continue;
        }
        skipped.push_back(SkippedChild(session, node, i));
    }
}

int Tree(Session &session, const std::string &file, const std::string &xpath, bool bAll) {
    LoadSource(session, file);
    const std::string top = xpath.empty() ? "/*" : xpath;
    const Selection selection(session, top);
    if (!selection.OnlyElements())
        throw ToolError(kExitUsage, "'" + top + "' selects " + selection.NonElements() + ", not elements");
    const LONG count = selection.Count();
    if (count == 0) throw ToolError(kExitNotFound, "no element matches '" + top + "'" + InFile(file));
    std::vector<std::string> skipped;
    for (LONG i = 0; i < (bAll ? count : 1); ++i) PrintTree(session, *selection.ReachableElement(i), 0, skipped);
    if (count > 1 && !bAll)
        Note("'" + top + "' matches " + std::to_string(count) + " elements; printed the first (--all prints each)");
    for (const std::string &path : skipped) Note("skipped " + path + " and what it holds: " + Selection::kUnreachable);
    return skipped.empty() ? kExitOk : kExitNotFound;
}

// OUT keeps IN's mode unless an option changes it. A new OUT is made under
// a temporary name and takes its own only when it is whole and the name is
// still free; with --force an existing one is saved over in place.
int Convert(Session &session, const std::string &in, const std::string &out, const ModeOptions &options,
            bool bForce) {
    if (out == kStandardStream) {
        LoadSource(session, in);
        PrintDocument(session, options.Apply(session.storage()));
        return kExitOk;
    }
    if (bForce) {
        session.Lock(out);
        LoadSource(session, in);
        session.SaveAs(out, options.Apply(session.storage()));
        return kExitOk;
    }
    const DeferredSignals signals;
    StandIn standIn(out);
    LoadSource(session, in);
    session.SaveAs(standIn.path(), options.Apply(session.storage()), host::Utf8(host::Path(out).filename()));
    DeferredSignals::ThrowIfPending();
    standIn.TakeName(false);
    return kExitOk;
}

// A new file is made under a temporary name and takes its own only when it
// is whole and the name is still free; with --force the file is saved over
// in place, keeping what it is set up with.
int Create(Session &session, const std::string &file, const std::string &root, bool bCompress, bool bEncrypt,
           bool bForce) {
    const DeferredSignals signals;
    std::optional<StandIn> standIn;
    if (bForce)
        session.Lock(file);
    else
        standIn.emplace(file);
    const std::string written = standIn ? standIn->path() : file;
    session.SetKeyName(host::Utf8(host::Path(file).filename()));
    IKivXml &doc = session.document();
    // Settings apply to an open document: open a scratch one to carry them
    // into Create.
    doc.LoadFromText(Widen("<scratch/>").c_str());
    doc.SetCompression(bCompress ? TRUE : FALSE);
    if (bEncrypt) doc.SetEncryption(TRUE);
    IKivXmlNode *node = nullptr;
    if (FAILED(doc.Create(Widen(written).c_str(), Widen(root).c_str(), &node)))
        throw ToolError(kExitFile, "cannot create '" + file + "': '" + root +
                                       "' is not an XML name, or the folder is missing or cannot be written");
    NodeHandle owned(node);
    DeferredSignals::ThrowIfPending();
    if (standIn) standIn->TakeName(false);
    return kExitOk;
}


// What set writes: texts and NAME=VALUE assignments from the command line,
// and values read from files or standard input.
struct SetValues {
    std::vector<std::string> texts, attrs, textFiles, attrFiles;

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const std::string &text : texts) out.push_back(Checked(text, "the text given"));
        for (const std::string &source : textFiles) out.push_back(ReadValue(source, "the text"));
        return out;
    }
    std::vector<std::pair<std::string, std::string>> Attributes() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string &assignment : attrs) {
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
    static const std::string &Checked(const std::string &value, const std::string &what) {
        if (!IsUtf8(value)) throw ToolError(kExitUsage, what + " is not UTF-8 text");
        return value;
    }
};

// What is wrong with a -N PREFIX=URI, or "".
std::string NamespaceBindingFault(const std::string &binding) {
    const size_t equals = binding.find('=');
    if (equals == std::string::npos) return "expected PREFIX=URI";
    const std::string prefix = binding.substr(0, equals), uri = binding.substr(equals + 1);
    const auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; };
    if (prefix.empty() || !(std::isalpha(static_cast<unsigned char>(prefix[0])) || prefix[0] == '_') ||
        !std::all_of(prefix.begin(), prefix.end(), nameChar))
        return "'" + prefix + "' is no namespace prefix: letters, digits, '_', '.' and '-', not first a digit";
    if (prefix == "xml" || prefix == "xmlns") return "the prefix " + prefix + " cannot be bound";
    if (uri.empty()) return "a namespace URI is expected after '='";
    if (uri.find('\'') != std::string::npos && uri.find('"') != std::string::npos)
        return "a namespace URI cannot hold both kinds of quote";
    return "";
}

std::vector<std::pair<std::string, std::string>> NamespaceBindings(const std::vector<std::string> &given) {
    std::vector<std::pair<std::string, std::string>> bindings;
    for (const std::string &binding : given) {
        const size_t equals = binding.find('=');
        bindings.emplace_back(binding.substr(0, equals), binding.substr(equals + 1));
    }
    return bindings;
}

// Whether an argument names a file: standard input ("-"), or anything on
// the disk (a folder is then refused as one).
bool NamesAFile(const std::string &argument) {
    std::error_code error;
    return argument == kStandardStream || std::filesystem::exists(host::Path(argument), error);
}

std::string VersionText() {
    return std::string("orvane ") + ORVANE_VERSION + " (library " + KivXmlVersion() + ")";
}

}  // namespace

int host::RunTool(int argc, char **argv) {
    CLI::App app;
    app.name("orvane");
    app.formatter(std::make_shared<HelpFormatter>());
    app.require_subcommand(1);
    // Paths and XPath expressions start with "/": never options, not even
    // on Windows.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", VersionText(), "Print the tool's and the library's version");
    app.set_help_all_flag("--help-all", "Print the help of every command");
    bool bVerbose = false;
    app.add_flag("-v,--verbose", bVerbose, "Show the library's own messages on standard error");
    // Options of the tool itself may also follow the command.
    app.fallthrough();
    std::vector<std::string> namespaces;
    app.add_option("-N,--namespace", namespaces,
                   "Bind PREFIX to the namespace URI in XPath expressions, over the document's own prefixes; "
                   "may be repeated")
        ->type_name("PREFIX=URI")
        ->allow_extra_args(false)
        ->check([](const std::string &binding) { return NamespaceBindingFault(binding); });

    std::string keyFile;
    app.add_option("--key-file", keyFile,
                   "Secret key file (32 bytes, or 64 hexadecimal digits, private to its owner): opens containers "
                   "saved with it, and every encrypted save is keyed by it instead of the file name")
        ->type_name("FILE")
        ->envname("ORVANE_KEY_FILE");
    std::string file, out, xpath, attr, root, keyName, name;
    std::vector<std::string> files, fields;
    SetValues values;
    bool bCompress = false, bEncrypt = false, bForce = false, bAll = false, bFirst = false;
    ModeOptions modeOptions;
    std::function<int(Session &)> run;
    // The library takes file names as UTF-16: bytes that are no UTF-8 would
    // reach another file, so such a name is refused before anything opens.
    const auto utf8Name = [](const std::string &name) {
        return IsUtf8(name) ? std::string() : "not UTF-8: a file name must be UTF-8 text to reach that file";
    };
    const auto addKeyName = [&keyName, utf8Name](CLI::App *command) {
        command->add_option("--key-name", keyName,
                            "Open an encrypted container with the key of this file name, the one it was saved "
                            "under, instead of its own; saved in place, it keeps that key")
            ->type_name("NAME")
            ->check(utf8Name);
    };
    const char *const kXPathHelp =
        "XPath 1.0 expression, evaluated from the document node. The document's own namespace prefixes are bound, "
        "and its root's default namespace both to plain element names and to the prefix _; -N binds more";
    // --all and --first of set and rm.
    auto addChoice = [&](CLI::App *command, const std::string &verb) {
        CLI::Option *all = command->add_flag("--all", bAll, "When XPATH matches several elements, " + verb + " each");
        command->add_flag("--first", bFirst, "When XPATH matches several elements, " + verb + " the first only")
            ->excludes(all);
    };
    // FILE of a changing command, and the storage options of what it
    // writes to standard output for FILE -.
    auto addChanged = [&](CLI::App *command) {
        command->add_option("FILE", file, "Document or container; - reads standard input and writes the result to "
                                          "standard output")
            ->check(utf8Name)
            ->required();
        modeOptions.AddTo(*command, "Encrypt with the secret key of --key-file (standard output has no file name "
                                    "to key it)",
                          "Standard output (FILE -), plain XML unless told");
    };
    // FILE... and XPATH of a reading command. CLI11 gives every argument to
    // the list of files: the last of several is then taken as XPATH (where
    // XPATH is optional, only when it names no file).
    auto addFilesAndPath = [&](CLI::App *command, const std::string &pathHelp, bool bPathRequired) {
        command
            ->add_option_function<std::vector<std::string>>(
                "FILE",
                [&files, command, bPathRequired](const std::vector<std::string> &given) {
                    files = given;
                    if (files.size() < 2 || (!bPathRequired && NamesAFile(files.back()))) return;
                    command->get_option("XPATH")->add_result(files.back());
                    files.pop_back();
                },
                "Documents or containers; - reads standard input. With several, each line printed starts with "
                "FILE:, and the status is the worst of them")
            ->check(utf8Name)
            ->required();
        CLI::Option *path = command->add_option("XPATH", xpath, pathHelp);
        if (bPathRequired) path->required();
    };
    // Runs command on each file of the list.
    const auto onEach = [&files](const std::function<int(Session &, const std::string &)> &command) {
        return [&files, command](Session &s) {
            return EachFile(files, [&s, &command](const std::string &f) { return command(s, f); });
        };
    };

    CLI::App *show = app.add_subcommand("show", "Print the document as XML, whatever the file's mode.");
    show->add_option("FILE", files,
                     "Documents or containers; - reads standard input. With several, each line starts with FILE:")
        ->check(utf8Name)
        ->required();
    addKeyName(show);
    show->callback([&] { run = onEach(Show); });

    CLI::App *info = app.add_subcommand(
        "info", "Tell the storage mode and every header field of a container, and the namespaces the document "
                "declares, and check the file: a header that disagrees with the file or the format, a file that is "
                "no document, or a document that does not load exits with status 3.");
    info->add_option("FILE", files, "Documents or containers; the status is the worst of them")
        ->check(utf8Name)
        ->required();
    addKeyName(info);
    info->callback([&] { run = onEach(Info); });

    CLI::App *get = app.add_subcommand(
        "get", "Print what XPATH selects: an element's string value (all the text inside it, as XPath's string() "
               "gives it) or its attribute with --attr, an attribute's value, a text node, or a number, string or "
               "boolean such as count(//item). With several matches the first is printed and their count noted on "
               "standard error.");
    addFilesAndPath(get, kXPathHelp, true);
    CLI::Option *getAttr =
        get->add_option("--attr", attr, "Attribute of the element to print instead of its text; with --all, "
                                        "elements without it are passed over")
            ->type_name("NAME");
    get->add_flag("--all", bAll, "Print every match, one a line");
    get->add_option("--value", fields,
                    "Print the string value of this path below each match instead, such as @id or name; repeated, "
                    "the values of a match go on one line, a tab between them")
        ->type_name("REL")
        ->excludes(getAttr);
    addKeyName(get);
    get->callback([&] {
        run = onEach([&](Session &s, const std::string &f) { return Get(s, f, xpath, attr, fields, bAll); });
    });

    CLI::App *set = app.add_subcommand(
        "set", "Change the text and attributes of the element XPATH matches; the file keeps its mode. Several "
               "matches are refused (status 1) unless --all or --first.");
    addChanged(set);
    set->add_option("XPATH", xpath, kXPathHelp)->required();
    CLI::Option *text = set->add_option("--text", values.texts, "New text of the element")->type_name("TEXT")->take_last();
    set->add_option("--text-file", values.textFiles,
                    "The new text is FILE's whole content (- : standard input), kept out of the process list")
        ->type_name("FILE")
        ->check(utf8Name)
        ->take_last()
        ->excludes(text);
    auto assignment = [](const std::string &v) { return v.find('=') == std::string::npos ? "expected NAME=..." : ""; };
    set->add_option("--attr", values.attrs, "Set (or add) an attribute; may be repeated")
        ->type_name("NAME=VALUE")
        ->check(assignment);
    set->add_option("--attr-file", values.attrFiles,
                    "Set (or add) an attribute to FILE's whole content (- : standard input); may be repeated")
        ->type_name("NAME=FILE")
        ->check(assignment)
        ->check([utf8Name](const std::string &v) { return utf8Name(v.substr(v.find('=') + 1)); });
    addChoice(set, "set");
    addKeyName(set);
    set->callback([&] {
        if (values.texts.empty() && values.textFiles.empty() && values.attrs.empty() && values.attrFiles.empty())
            throw CLI::ValidationError("set", "give --text, --text-file, --attr or --attr-file");
        size_t fromInput = std::count(values.textFiles.begin(), values.textFiles.end(), kStandardStream);
        for (const std::string &a : values.attrFiles) fromInput += a.substr(a.find('=') + 1) == kStandardStream;
        if (fromInput > 1) throw CLI::ValidationError("set", "standard input (-) can give one value only");
        if (fromInput > 0 && file == kStandardStream)
            throw CLI::ValidationError("set", "standard input (-) gives the document: a value cannot come from it too");
        run = [&](Session &s) {
            return Set(s, file, modeOptions, xpath, values.Texts(), values.Attributes(), bAll, bFirst);
        };
    });

    CLI::App *rm = app.add_subcommand(
        "rm", "Remove the element XPATH matches, one of its attributes (--attr), or the attribute XPATH selects "
              "(//a/@k). Several matches are refused (status 1) unless --all or --first.");
    addChanged(rm);
    rm->add_option("XPATH", xpath, kXPathHelp)->required();
    rm->add_option("--attr", attr,
                   "Remove this attribute instead of the element; with --all, elements without it are passed over")
        ->type_name("NAME");
    addChoice(rm, "remove");
    addKeyName(rm);
    rm->callback([&] { run = [&](Session &s) { return Remove(s, file, modeOptions, xpath, attr, bAll, bFirst); }; });

    const auto xmlName = [](const std::string &v) { return XmlNameFault(v); };
    CLI::App *add = app.add_subcommand(
        "add", "Append a new element, with its attributes and text, to the element XPATH matches; the file keeps "
               "its mode. Several matches are refused (status 1) unless --all or --first.");
    addChanged(add);
    add->add_option("XPATH", xpath, kXPathHelp)->required();
    add->add_option("NAME", name, "Name of the new element; in the root's default namespace when it has one")
        ->check(xmlName)
        ->required();
    add->add_option("--text", values.texts, "Text of the new element")->type_name("TEXT")->take_last();
    add->add_option("--attr", values.attrs, "An attribute of the new element; may be repeated")
        ->type_name("NAME=VALUE")
        ->check(assignment)
        ->check([xmlName](const std::string &v) { return xmlName(v.substr(0, v.find('='))); });
    addChoice(add, "add to");
    addKeyName(add);
    add->callback([&] {
        run = [&](Session &s) {
            return Add(s, file, modeOptions, xpath, name, values.Texts(), values.Attributes(), bAll, bFirst);
        };
    });

    CLI::App *rename = app.add_subcommand(
        "rename", "Rename the element XPATH matches, or with --attr one of its attributes (which keeps its value); "
                  "an element keeps its namespace. Several matches are refused (status 1) unless --all or "
                  "--first.");
    addChanged(rename);
    rename->add_option("XPATH", xpath, kXPathHelp)->required();
    CLI::Option *newName = rename->add_option("NEWNAME", name, "New name of the element")->check(xmlName);
    rename->add_option("--attr", attr,
                       "Rename the attribute OLD to NEW instead; an element that has NEW already is refused, and "
                       "with --all elements without OLD are passed over")
        ->type_name("OLD=NEW")
        ->check(assignment)
        ->check([xmlName](const std::string &v) { return xmlName(v.substr(v.find('=') + 1)); })
        ->excludes(newName);
    addChoice(rename, "rename");
    addKeyName(rename);
    rename->callback([&] {
        if (name.empty() && attr.empty()) throw CLI::ValidationError("rename", "give NEWNAME or --attr OLD=NEW");
        run = [&](Session &s) {
            if (attr.empty()) return RenameElements(s, file, modeOptions, xpath, name, bAll, bFirst);
            const size_t equals = attr.find('=');
            return RenameAttributes(s, file, modeOptions, xpath, attr.substr(0, equals), attr.substr(equals + 1), bAll,
                                    bFirst);
        };
    });

    CLI::App *tree = app.add_subcommand(
        "tree", "Print the element tree below an element, with attributes and text; names are shown with their "
                "prefixes as written. Elements the library cannot reach are named on standard error, and the "
                "status is 1.");
    addFilesAndPath(tree, "XPath of the top element (default: the root); after several files, the last is the "
                          "XPath unless it is a file", false);
    tree->add_flag("--all", bAll, "Print the tree of every match");
    addKeyName(tree);
    tree->callback([&] { run = onEach([&](Session &s, const std::string &f) { return Tree(s, f, xpath, bAll); }); });

    CLI::App *convert = app.add_subcommand(
        "convert", "Write a document to another file, in IN's mode unless an option changes it. The key of an "
                   "encrypted container comes from OUT's file name: the container opens only under that name.");
    convert->add_option("IN", file, "Document or container to read; - reads standard input")->check(utf8Name)->required();
    convert->add_option("OUT", out,
                        "File to write; - writes standard output (plain XML, or a compressed container when "
                        "standard output is no terminal)")->check(utf8Name)
        ->required();
    modeOptions.AddTo(*convert, "Encrypt with the key of OUT's file name (or of --key-file)");
    convert->add_flag("--force", bForce, "Replace OUT if it exists");
    addKeyName(convert);
    convert->callback([&] { run = [&](Session &s) { return Convert(s, file, out, modeOptions, bForce); }; });

    CLI::App *edit = app.add_subcommand(
        "edit", std::string("Edit the document's text in ") + host::kEditorHelp +
                    " and save it back in the file's mode. " + host::kPrivateTextHelp);
    edit->add_option("FILE", file, "Document or container")->check(utf8Name)->required();
    addKeyName(edit);
    edit->callback([&] { run = [&](Session &s) { return Edit(s, file); }; });

    CLI::App *mv = app.add_subcommand(
        "mv", "Rename or move a file. An encrypted container gets the key of its new name and keeps its mode and "
              "permissions; the old file goes once the new one is on the disk. With --key-name, OLD may be NEW: "
              "a container renamed elsewhere gets the key of its name.");
    mv->add_option("OLD", file, "Document or container")->check(utf8Name)->required();
    mv->add_option("NEW", out, "New name, or a folder to move it into")->check(utf8Name)->required();
    mv->add_flag("--force", bForce, "Replace NEW if it exists");
    addKeyName(mv);
    mv->callback([&] { run = [&](Session &s) { return Move(s, file, out, bForce); }; });

    CLI::App *create = app.add_subcommand(
        "create", "Create a document holding an empty root element. The key of an encrypted container comes from "
                  "FILE's file name.");
    create->add_option("FILE", file, "File to write")->check(utf8Name)->required();
    create->add_option("ROOT", root, "Name of the root element")->required();
    create->add_flag("--compress", bCompress, "Store gzip-compressed in a container");
    create->add_flag("--encrypt", bEncrypt, "Encrypt with the key of FILE's file name");
    create->add_flag("--force", bForce, "Replace FILE if it exists");
    create->callback([&] { run = [&](Session &s) { return Create(s, file, root, bCompress, bEncrypt, bForce); }; });

    std::string toKeyFile;
    bool bToName = false;
    CLI::App *rekey = app.add_subcommand(
        "rekey", "Move encrypted containers to another key: a secret key file, or the key of each file's own name. "
                 "Each is opened with --key-file (or ORVANE_KEY_FILE) or its name (or --key-name) and saved in "
                 "place, keeping its mode and permissions.");
    rekey->add_option("FILE", files, "Encrypted containers")->check(utf8Name)->required();
    CLI::Option *toKey =
        rekey->add_option("--to-key-file", toKeyFile, "The secret key file that keys them from now on")
            ->type_name("NEW")
            ->check(utf8Name);
    rekey->add_flag("--to-name", bToName, "Key them by their own file names again")->excludes(toKey);
    addKeyName(rekey);
    rekey->callback([&] {
        run = [&](Session &s) { return Rekey(s, files, keyFile, keyName, toKeyFile, bToName); };
    });

    std::vector<std::string> validated;
    std::string dtd, xmlSchema, relaxNg;
    CLI::App *validate = app.add_subcommand(
        "validate", "Check documents, whatever their mode, against their own DTD, or the DTD or schema given. "
                    "Each error is printed on standard error as FILE:LINE: and libxml2's words, LINE being "
                    "the line of the file (of a container's payload); status 1 when one is invalid, 3 when one cannot "
                    "be read. "
                    "Nothing is fetched over the network: DTDs and schemas come from files and XML catalogs.");
    validate->add_option("FILE", validated, "Documents or containers; - reads standard input")
        ->check(utf8Name)
        ->required();
    CLI::Option *dtdOption =
        validate->add_option("--dtd", dtd, "Validate against this DTD instead of the document's own")
            ->type_name("FILE")
            ->check(utf8Name);
    CLI::Option *xmlSchemaOption = validate->add_option("--schema", xmlSchema, "Validate against this XML Schema")
                                       ->type_name("FILE.xsd")
                                       ->check(utf8Name)
                                       ->excludes(dtdOption);
    validate->add_option("--relaxng", relaxNg, "Validate against this RELAX NG schema (XML syntax)")
        ->type_name("FILE.rng")
        ->check(utf8Name)
        ->excludes(dtdOption)
        ->excludes(xmlSchemaOption);
    addKeyName(validate);
    validate->callback([&] {
        run = [&](Session &s) {
            const Validator validator(!dtd.empty()         ? Validator::kDtd
                                      : !xmlSchema.empty() ? Validator::kXmlSchema
                                      : !relaxNg.empty()   ? Validator::kRelaxNg
                                                           : Validator::kOwnDtd,
                                      dtd + xmlSchema + relaxNg);
            return Validate(s, validated, validator, LoadSource);
        };
    });

    CLI::App *keygen = app.add_subcommand(
        "keygen", "Write a new random secret key file, private to you, for --key-file and ORVANE_KEY_FILE.");
    keygen->add_option("FILE", file, "Key file to write")->check(utf8Name)->required();
    keygen->add_flag("--force", bForce, "Replace FILE if it exists");
    keygen->callback([&] { run = [&](Session &) { return KeyGen(file, bForce); }; });

    // Which commands read standard input comes from their own help.
    const std::vector<std::string> commands = StandardInputCommands(app);
    std::string readers;
    for (const std::string &command : commands)
        readers += (readers.empty() ? "" : &command == &commands.back() ? " and " : ", ") + command;
    app.description("Inspect and edit XML documents and Orvane containers (plain, gzip, compressed and/or "
                    "encrypted). Paths, values and text are UTF-8; FILE - reads standard input for " + readers +
                    ", and OUT - writes standard output for convert; set, rm, add and rename with FILE - write "
                    "the result to standard output.");
    const std::string unknown = UnknownCommand(app, std::vector<std::string>(argv + 1, argv + argc));
    if (!unknown.empty()) {
        Note(unknown);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return kExitUsage;
    }
    try {
        Session session(bVerbose);
        session.SetKeyName(keyName);
        if (!keygen->parsed()) session.SetKeyFile(keyFile);
        session.SetNamespaces(NamespaceBindings(namespaces));
        return run(session);
    } catch (const ToolError &e) {
        Note(e.what());
        return e.status();
    } catch (const Interrupted &e) {
        // Everything the tool made is gone: end as the signal would have.
        return host::EndBySignal(e.signal);
    }
}
