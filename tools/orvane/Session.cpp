#include "Session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "HostText.h"

namespace fs = std::filesystem;

namespace {

// Why a file that exists could not be loaded, from what its first bytes say.
std::string LoadFailureReason(const FileMode &mode, const std::string &keyName) {
    switch (mode.kind) {
        case FileMode::kMissing: return "it cannot be read";
        case FileMode::kPlain:
        case FileMode::kGzip: return "it is not well-formed XML";
        case FileMode::kShortContainer: return "the container is damaged: it is shorter than its header";
        case FileMode::kContainer: break;
    }
    if (mode.encrypted && !keyName.empty())
        return "it cannot be decrypted with the key of the name '" + keyName +
               "' (--key-name): it was saved under another name, or it is damaged";
    if (mode.encrypted)
        return "it cannot be decrypted. The key of an encrypted container comes from its file name, so it opens "
               "only under the name it was saved under: if it was renamed, give that name with --key-name NAME "
               "(and 'orvane mv --key-name NAME' gives it the key of its new name). Otherwise it is damaged";
    if (mode.compressed) return "the container is damaged: its compressed payload cannot be read";
    return "the container is damaged: it is marked neither compressed nor encrypted";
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
    if (kind == 0 && session->m_bVerbose) std::fprintf(stderr, "orvane: library: %s\n", Narrow(text).c_str());
}

void Session::SetKeyName(const std::string &keyName) {
    if (FAILED(KivXmlSetKeyName(m_document.get(), keyName.empty() ? nullptr : Widen(keyName).c_str())))
        throw ToolError(kExitUsage, "--key-name '" + keyName + "' is not a file name");
    m_keyName = keyName;
}

void Session::Load(const std::string &path) {
    m_path = path;
    m_mode = FileMode::Read(path);
    m_storage = StorageMode::Of(m_mode);
    std::error_code error;
    if (!fs::exists(path, error)) throw ToolError(kExitFile, "cannot load '" + path + "': no such file");
    if (fs::is_directory(path, error)) throw ToolError(kExitFile, "cannot load '" + path + "': it is a folder");
    if (FAILED(m_document->LoadFile(Widen(path).c_str())))
        throw ToolError(kExitFile, "cannot load '" + path + "': " + LoadFailureReason(m_mode, m_keyName));
}

void Session::LoadForChange(const std::string &path) {
    Lock(path);
    Load(path);
}

void Session::Lock(const std::string &path) {
    const bool bHeld = std::any_of(m_locks.begin(), m_locks.end(), [&](const FileLock &l) { return l.Holds(path); });
    if (!bHeld) m_locks.emplace_back(path);
}

void Session::SaveAs(const std::string &path, const StorageMode &storage) {
    SetKeyName("");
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

NodeHandle Session::Node(const std::string &xpath) {
    IKivXmlNode *node = nullptr;
    if (FAILED(m_document->GetNode(Widen(xpath).c_str(), &node)))
        throw ToolError(kExitNotFound, "no element matches '" + xpath + "' in '" + m_path + "'");
    return NodeHandle(node);
}

AttributeHandle Session::Attribute(IKivXmlNode &node, const std::string &name) {
    IKivXmlAttribute *attribute = nullptr;
    if (FAILED(node.GetAttribute(Widen(name).c_str(), &attribute))) return nullptr;
    return AttributeHandle(attribute);
}
