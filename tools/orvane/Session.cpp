#include "Session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "HostText.h"
#include "Output.h"
#include "host/Host.h"

namespace fs = std::filesystem;

namespace {

// Loads of a file that a save keeps out, at most, after the first.
constexpr int kLoadAttempts = 5;

// Why a file could not be loaded, from what the library reported (hr) and
// what the file's first bytes and size say. bStream: it was read from
// standard input or a pipe; keyName: the name whose key was used.
std::string LoadFailureReason(const FileMode &mode, HRESULT hr, bool bStream, const std::string &keyName,
                              bool bKeyFile) {
    switch (mode.kind) {
        case FileMode::kMissing: return "no such file";
        case FileMode::kUnreadable: return "it cannot be read: " + mode.error;
        case FileMode::kFolder: return "it is a folder";
        case FileMode::kEmpty: return "it is empty";
        case FileMode::kPlain:
            if (!mode.LooksLikeXml()) return "it is neither XML nor an Orvane container";
            [[fallthrough]];
        case FileMode::kGzip:
            if (hr == E_INVALIDARG)
                return mode.kind == FileMode::kGzip ? "it is gzip data, but not of well-formed XML"
                                                    : "it is not well-formed XML";
            // The x64 edition refuses, unparsed, a file it cannot read 8 bytes of.
            return mode.fileSize < 8 ? "it is shorter than 8 bytes, too short to load" : "it cannot be read";
        case FileMode::kShortContainer:
        case FileMode::kContainer: break;
    }
    const std::vector<std::string> problems = mode.Problems();
    if (mode.Truncated()) return "the container is truncated: " + problems.front();
    if (!mode.compressed && !mode.encrypted) return "the container is damaged: " + problems.front();
    // The library refuses a payload that its header does not account for
    // byte for byte as it refuses one that is no document.
    const std::vector<std::string> sizes = mode.SizeProblems();
    if (hr == E_INVALIDARG && !sizes.empty()) return "the container is damaged: " + sizes.front();
    if (mode.encrypted && hr == E_INVALIDARG)
        return std::string("the container decrypts, but into ") +
               (mode.compressed ? "data that is not a gzip file of well-formed XML" : "text that is not well-formed XML");
    if (mode.SecretKeyed() && bKeyFile)
        return "the container does not decrypt with the key file given (--key-file): it was saved with another "
               "key, or it was altered or damaged";
    if (mode.SecretKeyed())
        return "the container is keyed by a secret: give its key file with --key-file FILE or ORVANE_KEY_FILE";
    if (mode.encrypted && !keyName.empty())
        return "the container does not decrypt with the key of the name '" + keyName +
               "' (--key-name): it was saved under another name, or it was altered or damaged";
    if (mode.encrypted && bStream)
        return "an encrypted container takes its key from its file name, and a stream has none: give the name it "
               "was saved under with --key-name NAME";
    if (mode.encrypted)
        return "the container does not decrypt. Its key comes from the file name it was saved under: if it was "
               "renamed, open it with --key-name ORIGINAL-NAME (and 'orvane mv --key-name ORIGINAL-NAME' gives it "
               "the key of its new name); otherwise it was altered or damaged";
    if (hr == E_INVALIDARG) return "the container's compressed payload is not a gzip file of well-formed XML";
    return problems.empty() ? "the container cannot be read" : "the container is damaged: " + problems.front();
}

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

void Session::Load(const std::string &path, const std::string &name) {
    m_path = path;
    host::AwaitSave(path);
    m_mode = FileMode::Read(path);
    m_storage = StorageMode::Of(m_mode);
    const std::string shown = name.empty() ? "'" + path + "'" : name;
    // What is no file of any content is not handed to the library.
    const bool bLoadable = m_mode.kind != FileMode::kMissing && m_mode.kind != FileMode::kUnreadable &&
                           m_mode.kind != FileMode::kFolder && m_mode.kind != FileMode::kEmpty;
    HRESULT hr = bLoadable ? m_document->LoadFile(Widen(path).c_str()) : E_FAIL;
    // A save by another process may keep the library's opens out for a
    // moment (on Windows), its probe's or the reading's after it; a file
    // that opens again is loaded again.
    for (int attempt = 0; bLoadable && FAILED(hr) && attempt < kLoadAttempts; ++attempt) {
        if (!host::SaveMayHaveKeptTheLoadOut(path)) break;
        hr = m_document->LoadFile(Widen(path).c_str());
    }
    if (FAILED(hr))
        throw ToolError(kExitFile,
                        "cannot load " + shown + ": " + LoadFailureReason(m_mode, hr, !name.empty(), m_keyName, m_bKeyFile));
    BindNamespaces();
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
    if (FAILED(m_document->SaveFile(Widen(path).c_str())))
        throw ToolError(kExitFile, "cannot save '" + path + "': its folder is missing or cannot be written");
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

AttributeHandle Session::Attribute(IKivXmlNode &node, const std::string &name) {
    IKivXmlAttribute *attribute = nullptr;
    if (FAILED(node.GetAttribute(Widen(name).c_str(), &attribute))) return nullptr;
    return AttributeHandle(attribute);
}
