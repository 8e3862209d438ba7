#include "Session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "HostText.h"
#include "Output.h"
#include "host/Host.h"

namespace fs = std::filesystem;

namespace {

// Why a file could not be loaded, from what the library reported (hr) and
// what the file's first bytes and size say. bStream: it was read from
// standard input or a pipe; keyName: the name whose key was used.
std::string LoadFailureReason(const FileMode &mode, HRESULT hr, bool bStream, const std::string &keyName) {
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

void Session::Load(const std::string &path, const std::string &name) {
    m_path = path;
    host::AwaitSave(path);
    m_mode = FileMode::Read(path);
    m_storage = StorageMode::Of(m_mode);
    const std::string shown = name.empty() ? "'" + path + "'" : name;
    // What is no file of any content is not handed to the library.
    const bool bLoadable = m_mode.kind != FileMode::kMissing && m_mode.kind != FileMode::kUnreadable &&
                           m_mode.kind != FileMode::kFolder && m_mode.kind != FileMode::kEmpty;
    const HRESULT hr = bLoadable ? m_document->LoadFile(Widen(path).c_str()) : E_FAIL;
    if (FAILED(hr))
        throw ToolError(kExitFile,
                        "cannot load " + shown + ": " + LoadFailureReason(m_mode, hr, !name.empty(), m_keyName));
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

bool Session::Replace(const std::string &text) { return SUCCEEDED(m_document->LoadFromText(Widen(text).c_str())); }

AttributeHandle Session::Attribute(IKivXmlNode &node, const std::string &name) {
    IKivXmlAttribute *attribute = nullptr;
    if (FAILED(node.GetAttribute(Widen(name).c_str(), &attribute))) return nullptr;
    return AttributeHandle(attribute);
}
