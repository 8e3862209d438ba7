/*
 * Read classifies a path in stages. The file system status comes first (missing, error, folder),
 * then the first 64 bytes (empty, and whether they open markup), then KivXmlInspectFile for the
 * kind and the header fields. A failed inspection makes the file kUnreadable. A successful
 * inspection whose hrLoad fails keeps the kind and records the load's reason. Describe turns kind
 * and header flags into words, using the markup test only for plain files.
 */
#include "FileMode.h"

#include <orvane/KivOwned.h>
#include <orvane/KivXml.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "HostText.h"
#include "host/Host.h"

namespace {

// Enough of a file's start to tell XML markup from anything else.
constexpr std::streamsize kStartBytes = 64;

bool StartsWithMarkup(const unsigned char *p, std::streamsize n) {
    std::streamsize i = 0;
    // A UTF-8 byte order mark is skipped before the blanks.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
    // UTF-16 text starts with a byte order mark or a zero byte beside "<".
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) return true;
    // A '<' beside a zero byte is UTF-16 text without a byte order mark, in either byte order.
    if (n >= 2 && ((p[0] == '<' && p[1] == 0) || (p[0] == 0 && p[1] == '<'))) return true;
    while (i < n && std::strchr(" \t\r\n", p[i]) && p[i]) ++i;
    return i < n && p[i] == '<';
}

FileMode::Kind KindOf(DWORD dwKind) {
    switch (dwKind) {
        case KIV_FILE_GZIP: return FileMode::kGzip;
        case KIV_FILE_CONTAINER: return FileMode::kContainer;
        case KIV_FILE_SHORT_CONTAINER: return FileMode::kShortContainer;
        default: return FileMode::kPlain;
    }
}

}  // namespace

FileMode FileMode::Read(const std::string &path) {
    FileMode mode;
    std::error_code error;
    const std::filesystem::path native = host::Path(path);
    const std::filesystem::file_status status = std::filesystem::status(native, error);
    // Missing is returned before the error is checked, because status reports not_found through
    // error as well.
    if (status.type() == std::filesystem::file_type::not_found) return mode;
    if (error) {
        mode.kind = kUnreadable;
        mode.error = error.message();
        return mode;
    }
    if (std::filesystem::is_directory(status)) {
        mode.kind = kFolder;
        return mode;
    }
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        mode.kind = kUnreadable;
        mode.error = std::strerror(errno);
        return mode;
    }
    unsigned char start[kStartBytes] = {};
    in.read(reinterpret_cast<char *>(start), sizeof start);
    const std::streamsize n = in.gcount();
    // A zero-length file is never handed to the library.
    if (n == 0) {
        mode.kind = kEmpty;
        return mode;
    }
    mode.m_bMarkup = StartsWithMarkup(start, n);
    BSTR reason = nullptr;
    const HRESULT hr = KivXmlInspectFile(Widen(path).c_str(), &mode.info, &reason);
    // Owning the BSTR frees it on every return below.
    const KivOwnedString owned(reason);
    if (FAILED(hr)) {
        mode.kind = kUnreadable;
        mode.error = owned ? Narrow(owned.get()) : "it cannot be read";
        return mode;
    }
    mode.kind = KindOf(mode.info.dwKind);
    if (FAILED(mode.info.hrLoad)) mode.refusal = owned ? Narrow(owned.get()) : "the load refuses it";
    return mode;
}

std::string FileMode::Describe() const {
    switch (kind) {
        case kMissing: return "missing";
        case kUnreadable: return "unreadable";
        case kFolder: return "a folder";
        case kEmpty: return "empty";
        // The library calls any non-container a plain file; only the markup test separates XML
        // from other content.
        case kPlain: return LooksLikeXml() ? "plain XML" : "neither XML nor a container";
        case kGzip: return "plain XML, gzip-compressed";
        case kShortContainer: return "damaged container (shorter than its header)";
        case kContainer: break;
    }
    // A container is described by its header flags alone; one with neither flag is reported as
    // damaged.
    if (info.dwEncrypted && info.dwCompressed) return "compressed and encrypted container";
    if (info.dwEncrypted) return "encrypted container";
    if (info.dwCompressed) return "compressed container";
    return "damaged container (neither compressed nor encrypted)";
}
