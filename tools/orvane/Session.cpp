#include "Session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "HostText.h"
#include "Input.h"
#include "Output.h"
#include "host/Host.h"

namespace fs = std::filesystem;

namespace {

// Loads of a file that a save keeps out, at most, after the first.
constexpr int kLoadAttempts = 5;

// What the tool says when an encrypted container does not decrypt: the
// library's reason, and where the key comes from and how to give another.
// A stream's copy has a name of the tool's making, which the library's
// reason would name: the tool says it in its own words.
std::string NoDecryption(const std::string &reason, bool bStream, const std::string &keyName) {
    if (!keyName.empty()) return reason + " (--key-name): it was saved under another name, or it was altered or damaged";
    if (bStream)
        return "an encrypted container takes its key from its file name, and a stream has none: give the name it "
               "was saved under with --key-name NAME";
    return reason + ". Its key comes from the file name it was saved under: if it was renamed, open it with "
                    "--key-name ORIGINAL-NAME (and 'orvane mv --key-name ORIGINAL-NAME' gives it the key of its new "
                    "name); otherwise it was altered or damaged";
}

bool StartsWith(const std::string &text, const std::string &start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace

Session::Session(bool bVerbose) : m_bVerbose(bVerbose) {
    KivLogSetSink(&Session::Collect, this);
    m_document.reset(GetLibXmlInterface());
    if (!m_document) throw ToolError(kExitFile, "cannot create a document: out of memory");
    KivXmlUseDocumentNamespaces(m_document.get(), TRUE);
}

Session::~Session() {
    m_document.reset();
    KivLogSetSink(nullptr, nullptr);
}

void Session::Collect(void *context, int kind, const char16_t *text) {
    auto *session = static_cast<Session *>(context);
    if (kind == 0 && session->m_bVerbose) Note("library: " + Narrow(text));
}

void Session::SetKeyName(const std::string &keyName) {
    if (FAILED(KivXmlSetKeyName(m_document.get(), keyName.empty() ? nullptr : Widen(keyName).c_str())))
        throw ToolError(kExitUsage, "--key-name '" + keyName + "' is not a file name");
    m_keyName = keyName;
}

void Session::SetKeyFile(const std::string &keyFile) {
    m_bKeyFile = false;
    KivXmlSetSecretKey(m_document.get(), nullptr, 0);
    if (keyFile.empty()) return;
    if (FAILED(KivXmlSetSecretKeyFile(m_document.get(), Widen(keyFile).c_str()))) {
        BSTR reason = nullptr;
        KivXmlGetLastError(m_document.get(), &reason, nullptr, nullptr);
        const KivOwnedString owned(reason);
        const std::string words = owned ? Narrow(owned.get()) : "it cannot be read";
        throw ToolError(kExitUsage, "--key-file '" + keyFile + "': " + words);
    }
    m_bKeyFile = true;
}

void Session::Load(const std::string &path, const std::string &source) {
    m_path = path;
    host::AwaitSave(path);
    const FileMode mode = FileMode::Read(path);
    m_storage = StorageMode::Of(mode);
    HRESULT hr = m_document->LoadFile(Widen(path).c_str());
    // A save by another process may keep the library's opens out for a
    // moment (on Windows), its probe's or the reading's after it; a file
    // that the library could not open and that opens now is loaded again.
    for (int attempt = 0; FAILED(hr) && attempt < kLoadAttempts; ++attempt) {
        if (!host::SaveMayHaveKeptTheLoadOut(path, LastFailure().reason)) break;
        hr = m_document->LoadFile(Widen(path).c_str());
    }
    if (SUCCEEDED(hr)) return BindNamespaces();
    const LibraryFailure failure = LastFailure();
    const bool bStream = !source.empty();
    const bool bStandardInput = source == kStandardStream;
    const std::string name = bStandardInput ? "standard input" : bStream ? source : path;
    const std::string shown = bStandardInput ? name : "'" + name + "'";
    // libxml2 finds a binary file "empty" at 1:1, and the editions refuse
    // an empty file in different words (one of them reads it as XML).
    if (mode.kind == FileMode::kEmpty) throw ToolError(kExitFile, "cannot load " + shown + ": it is empty");
    if (mode.kind == FileMode::kPlain && !mode.LooksLikeXml())
        throw ToolError(kExitFile, "cannot load " + shown + ": it is neither XML nor an Orvane container");
    if (failure.line > 0) throw ToolError(kExitFile, failure.Located(name));
    const bool bNoDecryption = StartsWith(failure.reason, "the container does not decrypt under the name");
    const bool bNeedsKeyFile = !m_bKeyFile && StartsWith(failure.reason, "the container was saved with a secret key");
    const std::string words = bNoDecryption  ? NoDecryption(failure.reason, bStream, m_keyName)
                              : bNeedsKeyFile ? failure.reason + ": give its key file with --key-file FILE or ORVANE_KEY_FILE"
                                              : failure.reason;
    throw ToolError(kExitFile, "cannot load " + shown + ": " + words);
}

void Session::SetNamespaces(const std::vector<std::pair<std::string, std::string>> &bindings) {
    m_namespaces = bindings;
}

void Session::BindNamespaces() {
    BSTR declared = KivXmlGetDocumentNamespaces(m_document.get());
    if (!declared) throw ToolError(kExitFile, "cannot read the namespaces of '" + m_path + "': out of memory");
    m_documentNamespaces = TakeString(declared);
    const bool bOwnUnderscore = std::any_of(m_namespaces.begin(), m_namespaces.end(),
                                            [](const auto &binding) { return binding.first == "_"; });
    std::string given;
    // The default namespace comes first, as xmlns='URI': "_" stands for it.
    const std::string kDefault = "xmlns=";
    if (!bOwnUnderscore && m_documentNamespaces.compare(0, kDefault.size(), kDefault) == 0) {
        const char quote = m_documentNamespaces[kDefault.size()];
        const size_t end = m_documentNamespaces.find(quote, kDefault.size() + 1);
        given = "xmlns:_" + m_documentNamespaces.substr(kDefault.size() - 1, end - kDefault.size() + 2);
    }
    for (const auto &[prefix, uri] : m_namespaces) {
        const char quote = uri.find('\'') == std::string::npos ? '\'' : '"';
        given += (given.empty() ? "" : " ") + ("xmlns:" + prefix + "=" + quote + uri + quote);
    }
    if (FAILED(KivXmlSetSelectionNamespaces(m_document.get(), Widen(given).c_str())))
        throw ToolError(kExitUsage, "the namespaces given with -N cannot be bound: " + given);
    m_bindings = m_documentNamespaces + (m_documentNamespaces.empty() || given.empty() ? "" : " ") + given;
}

namespace {

bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// The prefixes of an expression's names: a name followed by one colon and
// another name or "*", outside literals.
std::vector<std::string> PrefixesIn(const std::string &xpath) {
    std::vector<std::string> prefixes;
    for (size_t i = 0; i < xpath.size();) {
        const char c = xpath[i];
        if (c == '\'' || c == '"') {
            const size_t end = xpath.find(c, i + 1);
            if (end == std::string::npos) break;
            i = end + 1;
            continue;
        }
        if (!IsNameStart(c) || (i > 0 && (IsNameChar(xpath[i - 1]) || xpath[i - 1] == ':'))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < xpath.size() && IsNameChar(xpath[end])) ++end;
        if (end + 1 < xpath.size() && xpath[end] == ':' && (IsNameStart(xpath[end + 1]) || xpath[end + 1] == '*'))
            prefixes.push_back(xpath.substr(i, end - i));
        i = end;
    }
    return prefixes;
}

}  // namespace

void Session::CheckPrefixes(const std::string &xpath) const {
    for (const std::string &prefix : PrefixesIn(xpath)) {
        if (prefix == "xml" || m_bindings.find("xmlns:" + prefix + "=") != std::string::npos) continue;
        throw ToolError(kExitUsage, "'" + xpath + "' uses the prefix '" + prefix + "', which is bound to no namespace. " +
                                        (m_bindings.empty() ? std::string("The document declares no namespaces")
                                                            : "Bound: " + m_bindings) +
                                        "; bind it with -N " + prefix + "=URI");
    }
}

void Session::LoadForChange(const std::string &path) {
    Lock(path);
    Load(path);
}

void Session::Lock(const std::string &path) {
    const bool bHeld = std::any_of(m_locks.begin(), m_locks.end(), [&](const FileLock &l) { return l.Holds(path); });
    if (!bHeld) m_locks.emplace_back(path);
}

void Session::SaveAs(const std::string &path, const StorageMode &storage, const std::string &keyName) {
    SetKeyName(keyName);
    Save(path, storage);
}

void Session::SaveInPlace() { Save(m_path, m_storage); }

// Loading a compressed-and-encrypted container leaves the compression
// setting as it was, and a document replaced from text has neither: both
// are set for every save. A gzip file keeps the compression it was read
// with, which only a plain save writes.
void Session::Save(const std::string &path, const StorageMode &storage) {
    if (!storage.bGzipFile) m_document->SetCompression(storage.bCompress ? TRUE : FALSE);
    m_document->SetEncryption(storage.bEncrypt ? TRUE : FALSE);
    if (SUCCEEDED(m_document->SaveFile(Widen(path).c_str()))) return;
    const std::string reason = LastFailure().reason;
    // The library's reasons for a file name it mostly.
    const bool bNamed = reason.find("'" + path + "'") != std::string::npos;
    throw ToolError(kExitFile, "cannot save" + (bNamed ? "" : " '" + path + "'") + ": " + reason);
}

std::string Session::Text() {
    BSTR text = KivXmlGetText(m_document.get());
    if (!text) throw ToolError(kExitFile, "cannot serialise '" + m_path + "': out of memory");
    return TakeString(text);
}

bool Session::Replace(const std::string &text) {
    if (FAILED(m_document->LoadFromText(Widen(text).c_str()))) return false;
    BindNamespaces();
    return true;
}

bool Session::ReplaceFromFile(const std::string &path) {
    if (FAILED(m_document->LoadFile(Widen(path).c_str()))) return false;
    BindNamespaces();
    return true;
}

LibraryFailure Session::LastFailure() {
    BSTR reason = nullptr;
    LONG line = 0, column = 0;
    const HRESULT hr = KivXmlGetLastError(m_document.get(), &reason, &line, &column);
    if (hr == E_OUTOFMEMORY) return {"out of memory"};
    // A failure the library kept no reason for (it has one for each).
    if (hr != S_OK) return {"the library gave no reason"};
    return {TakeString(reason), line, column};
}

std::string LibraryFailure::Located(const std::string &name) const {
    if (line <= 0) return "";
    return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
}

AttributeHandle Session::Attribute(IKivXmlNode &node, const std::string &name) {
    IKivXmlAttribute *attribute = nullptr;
    if (FAILED(node.GetAttribute(Widen(name).c_str(), &attribute))) return nullptr;
    return AttributeHandle(attribute);
}
