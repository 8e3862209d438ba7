#include "FileMode.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/Host.h"

namespace {

constexpr char kMagic[] = "!QZWQZW!";
// An AES-GCM payload is a 12-byte nonce, the ciphertext and a 16-byte tag;
// a secret-keyed one has a 16-byte salt before them.
constexpr uint32_t kCipherOverhead = 28;
constexpr uint32_t kSecretCipherOverhead = 44;

uint32_t LittleEndian(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool StartsWithMarkup(const unsigned char *p, std::streamsize n) {
    std::streamsize i = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
    // UTF-16 text starts with a byte order mark or a zero byte beside "<".
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) return true;
    if (n >= 2 && ((p[0] == '<' && p[1] == 0) || (p[0] == 0 && p[1] == '<'))) return true;
    while (i < n && std::strchr(" \t\r\n", p[i]) && p[i]) ++i;
    return i < n && p[i] == '<';
}

std::string Number(uint64_t n) { return std::to_string(n); }

void Expect(std::vector<std::string> &problems, uint32_t value, uint32_t wanted, const std::string &what) {
    if (value != wanted) problems.push_back("the " + what + " is " + Number(value) + "; it should be " + Number(wanted));
}

}  // namespace

FileMode FileMode::Read(const std::string &path) {
    FileMode mode;
    std::error_code error;
    const std::filesystem::path native = host::Path(path);
    const std::filesystem::file_status status = std::filesystem::status(native, error);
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
    // Devices and pipes have no size.
    const uintmax_t size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(native, error) : 0;
    mode.fileSize = error ? 0 : size;
    unsigned char header[kHeaderBytes] = {};
    in.read(reinterpret_cast<char *>(header), sizeof header);
    const std::streamsize n = in.gcount();
    if (n == 0) {
        mode.kind = kEmpty;
    } else if (n < 8 || std::memcmp(header, kMagic, 8) != 0) {
        mode.kind = (n >= 2 && header[0] == 0x1F && header[1] == 0x8B) ? kGzip : kPlain;
        mode.m_bMarkup = StartsWithMarkup(header, n);
    } else if (n < static_cast<std::streamsize>(kHeaderBytes)) {
        mode.kind = kShortContainer;
    } else {
        mode.kind = kContainer;
        uint32_t *fields[] = {&mode.headerSize, &mode.compressed, &mode.encrypted, &mode.compressedSize,
                              &mode.probeSize,  &mode.cipherSize, &mode.plainSize};
        for (int i = 0; i < 7; ++i) *fields[i] = LittleEndian(header + 8 + 4 * i);
    }
    return mode;
}

std::string FileMode::Describe() const {
    switch (kind) {
        case kMissing: return "missing";
        case kUnreadable: return "unreadable";
        case kFolder: return "a folder";
        case kEmpty: return "empty";
        case kPlain: return LooksLikeXml() ? "plain XML" : "neither XML nor a container";
        case kGzip: return "plain XML, gzip-compressed";
        case kShortContainer: return "damaged container (shorter than its 36-byte header)";
        case kContainer: break;
    }
    if (encrypted && compressed) return "compressed and encrypted container";
    if (encrypted) return "encrypted container";
    if (compressed) return "compressed container";
    return "damaged container (neither compressed nor encrypted)";
}

std::vector<std::string> FileMode::Problems() const {
    std::vector<std::string> problems;
    if (kind == kShortContainer) {
        problems.push_back("the file holds " + Number(fileSize) + " bytes, less than the 36-byte header");
        return problems;
    }
    if (kind != kContainer) return problems;
    Expect(problems, headerSize, kHeaderBytes, "header size");
    if (compressed > 1) problems.push_back("the compressed flag is " + Number(compressed) + ", neither 0 nor 1");
    if (encrypted > kSecretKeyed)
        problems.push_back("the encrypted flag is " + Number(encrypted) + ", neither 0, 1 nor 2");
    if (!compressed && !encrypted) {
        problems.push_back("it is marked neither compressed nor encrypted");
        return problems;
    }
    const std::vector<std::string> sizes = SizeProblems();
    problems.insert(problems.end(), sizes.begin(), sizes.end());
    if (encrypted && !compressed) {
        Expect(problems, compressedSize, 0, "compressed size of an encrypted-only container");
        Expect(problems, probeSize, 0, "probe size of an encrypted-only container");
    } else if (!encrypted) {
        Expect(problems, probeSize, compressedSize, "probe size (the compressed size)");
        Expect(problems, cipherSize, 0, "cipher size of a compressed-only container");
        Expect(problems, plainSize, 0, "plain size of a compressed-only container");
    }
    return problems;
}

std::vector<std::string> FileMode::SizeProblems() const {
    std::vector<std::string> problems;
    if (kind != kContainer || (!compressed && !encrypted)) return problems;
    if (PayloadSize() > Available()) {
        problems.push_back("it is truncated: the header announces " + Number(PayloadSize()) +
                           " bytes of payload, the file holds " + Number(Available()) + " after the header");
    } else if (PayloadSize() < Available()) {
        problems.push_back(Number(Available() - PayloadSize()) + " bytes follow the " + Number(PayloadSize()) +
                           "-byte payload the header announces");
    }
    if (!encrypted) return problems;
    const uint32_t overhead = SecretKeyed() ? kSecretCipherOverhead : kCipherOverhead;
    Expect(problems, cipherSize, plainSize + overhead,
           "cipher size (the plain size " + Number(plainSize) + " + " + Number(overhead) + ")");
    if (compressed)
        Expect(problems, compressedSize, plainSize, "compressed size (the plain size: the gzip file is what is encrypted)");
    return problems;
}
