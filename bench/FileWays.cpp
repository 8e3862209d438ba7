/*
 * Carries out the steps around serialisation for the libxml2 and pugixml ways, writing and reading
 * the same container files the library produces. SaveBytes optionally gzips the serialised XML and
 * optionally encrypts the result with AES-128-GCM under a key derived from the file's name. It
 * then writes header and payload through ReplaceFile. ContainerXml reverses this: it reads the
 * file, copies out the header, decrypts in place when flagged, and gunzips into a separate buffer
 * when needed. All files live in the run's own folder from Folder, and unrecoverable failures
 * abort the process.
 */
#include "FileWays.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BenchDocuments.h"

namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;
constexpr int kGzipLevel = 9;
constexpr int kKeyIterations = 1000;
constexpr char kKeySalt[] = "Orvane container key";

}  // namespace

// A folder of its own for the run, emptied and removed at exit (the name
// is never destroyed, so the exit handler can still use it).
const std::string &Folder() {
    // mkdtemp fills in the XXXXXX in place, hence the writable data() of a heap string. TMPDIR is
    // used when it is set, /tmp otherwise.
    static const std::string *folder = [] {
        const char *pszTemp = std::getenv("TMPDIR");
        auto *pattern = new std::string(std::string(pszTemp ? pszTemp : "/tmp") + "/orvane-bench-XXXXXX");
        if (!mkdtemp(pattern->data())) std::abort();
        // The handler is registered once, on the first call. It removes each mode's file before
        // the folder, since rmdir only removes an empty folder.
        std::atexit([] {
            for (const Mode &mode : kModes) std::remove((Folder() + "/" + mode.name + ".xml").c_str());
            rmdir(Folder().c_str());
        });
        return pattern;
    }();
    return *folder;
}

std::u16string FilePath(const Mode &mode) {
    // For the gzip mode this is <folder>/gzip.xml, converted to UTF-16 as the interface takes its
    // paths.
    std::string path = Folder() + "/" + mode.name + ".xml";
    CKivString wide;
    Utf8ToWide(path.c_str(), wide);
    return std::u16string(wide.GetString(), wide.GetLength());
}

std::string Utf8(const std::u16string &wide) {
    std::string utf8;
    // Goes through TakeString, the same UTF-8 conversion the interface applies to strings it is
    // given.
    TakeString(wide.c_str(), [&](const char *psz) { utf8 = psz; });
    return utf8;
}

namespace {

// The container key: PBKDF2-HMAC-SHA-256 over the file name's UTF-16LE
// bytes.
Bytes Key(const std::u16string &path) {
    // When there is no slash, rfind returns npos and npos + 1 wraps to 0, so the whole path is
    // used. The name's byte length is name.size() * 2.
    const std::u16string name = path.substr(path.rfind(u'/') + 1);
    // 16 bytes, the key length of AES-128.
    Bytes key(16);
    if (!PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(name.data()), static_cast<int>(name.size() * 2),
                           reinterpret_cast<const unsigned char *>(kKeySalt), sizeof kKeySalt - 1, kKeyIterations,
                           EVP_sha256(), static_cast<int>(key.size()), key.data()))
        std::abort();
    return key;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX *p) const { EVP_CIPHER_CTX_free(p); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Nonce, ciphertext, tag.
Bytes Encrypt(const Bytes &key, const unsigned char *pPlain, size_t nPlain) {
    // For nPlain = 100 the buffer is 128 bytes: the nonce at 0-11, the ciphertext at 12-111 and
    // the tag at 112-127. GCM ciphertext is as long as its plaintext.
    Bytes out(kNonce + nPlain + kTag);
    Cipher cipher(EVP_CIPHER_CTX_new());
    int n = 0;
    // The random nonce is written into the front of the output and then used as the IV, so the
    // reader finds it at the start of the payload. Because each save draws a fresh nonce, equal
    // documents give different files.
    if (RAND_bytes(out.data(), kNonce) != 1 ||
        !EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_gcm(), nullptr, key.data(), out.data()) ||
        !EVP_EncryptUpdate(cipher.get(), out.data() + kNonce, &n, pPlain, static_cast<int>(nPlain)) ||
        !EVP_EncryptFinal_ex(cipher.get(), out.data() + kNonce + n, &n) ||
        !EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + kNonce + nPlain))
        std::abort();
    return out;
}

// The plain bytes, in place at the start of the payload; false when they
// are not authentic.
bool Decrypt(const Bytes &key, unsigned char *pPayload, size_t nPayload, size_t &nPlain) {
    // Anything shorter than the nonce plus the tag is rejected. A 28-byte payload decrypts to 0
    // plain bytes.
    if (nPayload < kNonce + kTag) return false;
    nPlain = nPayload - kNonce - kTag;
    Cipher cipher(EVP_CIPHER_CTX_new());
    int n = 0;
    // The plaintext is written back over the start of the payload, 12 bytes before the ciphertext
    // it comes from. The tag must be set before the final call, which only returns a positive
    // result when the tag matches, so a wrong key or an altered file gives false.
    return EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_gcm(), nullptr, key.data(), pPayload) &&
           EVP_DecryptUpdate(cipher.get(), pPayload, &n, pPayload + kNonce, static_cast<int>(nPlain)) &&
           EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTag, pPayload + kNonce + nPlain) &&
           EVP_DecryptFinal_ex(cipher.get(), pPayload + n, &n) > 0;
}

Bytes Gzip(const unsigned char *pBytes, size_t nCount) {
    z_stream stream{};
    // Passing 16 + MAX_WBITS asks zlib for a gzip wrapper rather than a zlib or raw deflate
    // stream.
    if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    // deflateBound gives a size that a single Z_FINISH call can always fill, so any result other
    // than Z_STREAM_END is treated as fatal.
    Bytes out(deflateBound(&stream, nCount));
    stream.next_in = const_cast<unsigned char *>(pBytes);
    stream.avail_in = static_cast<uInt>(nCount);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool Gunzip(const unsigned char *pBytes, size_t nCount, Bytes &out) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
    // The first guess is four times the input plus 4096 bytes, so 1,000 bytes in gives 8,096 bytes
    // of room. The loop doubles the buffer whenever inflate has filled it.
    out.resize(nCount * 4 + 4096);
    stream.next_in = const_cast<unsigned char *>(pBytes);
    stream.avail_in = static_cast<uInt>(nCount);
    int result = Z_OK;
    // Runs until inflate reports the end of the stream or an error such as corrupt or truncated
    // input. Only Z_STREAM_END counts as success.
    while (result == Z_OK) {
        if (stream.total_out == out.size()) out.resize(out.size() * 2);
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

bool WriteAll(int fd, const void *pBytes, size_t nCount) {
    const char *p = static_cast<const char *>(pBytes);
    while (nCount > 0) {
        ssize_t n = write(fd, p, nCount);
        // A zero or negative return is a failure, while a short write continues from where it
        // stopped.
        if (n <= 0) return false;
        p += n;
        nCount -= static_cast<size_t>(n);
    }
    return true;
}

// The header (when given) and the payload replace the file at path.
void ReplaceFile(const std::string &path, const XML_FILE_HEADER *pHeader, const unsigned char *pBytes, size_t nCount) {
    // Writing to a sibling file and renaming it over the target leaves the target as either the
    // old file or the complete new one.
    const std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The header goes first when there is one. Plain mode passes none and writes bare XML.
    bool bWritten = fd >= 0 && (!pHeader || WriteAll(fd, pHeader, sizeof *pHeader)) && WriteAll(fd, pBytes, nCount) &&
                    fsync(fd) == 0;
    if (fd < 0 || close(fd) != 0 || !bWritten || rename(temporary.c_str(), path.c_str()) != 0) std::abort();
    // Syncing the folder makes the rename itself durable.
    int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0) std::abort();
    fsync(folder);
    close(folder);
}

}  // namespace

// What follows serialisation in a save, for the direct ways.
void SaveBytes(const Mode &mode, const std::u16string &path, const unsigned char *pXml, size_t nXml) {
    const std::string target = Utf8(path);
    // Plain mode writes no header at all.
    if (!mode.bCompressed && !mode.bEncrypted) return ReplaceFile(target, nullptr, pXml, nXml);
    XML_FILE_HEADER header = InitialFileHeader();
    Bytes gzip;
    if (mode.bCompressed) {
        gzip = Gzip(pXml, nXml);
        header.dwCompressed = 1;
        header.dwCompressedSize = static_cast<DWORD>(gzip.size());
        // When the file is also encrypted, the probe size is the uncompressed XML length; with
        // gzip alone it is the gzip length.
        header.dwProbeSize = static_cast<DWORD>(mode.bEncrypted ? nXml : gzip.size());
    }
    if (!mode.bEncrypted) return ReplaceFile(target, &header, gzip.data(), gzip.size());
    // When compressed, the encryption applies to the gzip output, so the file holds the ciphertext
    // of gzip.
    const unsigned char *pPlain = mode.bCompressed ? gzip.data() : pXml;
    const size_t nPlain = mode.bCompressed ? gzip.size() : nXml;
    Bytes cipher = Encrypt(Key(path), pPlain, nPlain);
    header.dwEncrypted = 1;
    header.dwCipherSize = static_cast<DWORD>(cipher.size());
    // The plain size recorded is whatever went into the cipher: the gzip length in gzip_encrypted
    // mode, and the XML length in encrypted mode.
    header.dwPlainSize = static_cast<DWORD>(nPlain);
    ReplaceFile(target, &header, cipher.data(), cipher.size());
}

namespace {

Bytes ReadFile(const std::string &path) {
    Bytes bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    // An unreadable file yields no bytes, which ContainerXml then rejects as too short for a
    // header.
    if (!file) return bytes;
    unsigned char block[64 * 1024];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
    std::fclose(file);
    return bytes;
}

}  // namespace

// The XML held in a container file, for the direct ways: false when it
// does not decrypt or decompress. xml points into file or gzip.
bool ContainerXml(const std::u16string &path, Bytes &file, Bytes &gzip, const unsigned char *&pXml, size_t &nXml) {
    file = ReadFile(Utf8(path));
    XML_FILE_HEADER header;
    if (file.size() < sizeof header) return false;
    // The header is copied out rather than cast, because the byte buffer gives no alignment
    // guarantee for the header struct.
    std::memcpy(&header, file.data(), sizeof header);
    unsigned char *pPayload = file.data() + sizeof header;
    size_t nPayload = file.size() - sizeof header;
    if (header.dwEncrypted) {
        // nPayload goes in by value as the payload length and comes back through the reference as
        // the plaintext length; for example, 128 becomes 100.
        if (!Decrypt(Key(path), pPayload, nPayload, nPayload)) return false;
    }
    if (!header.dwCompressed) {
        pXml = pPayload;
        nXml = nPayload;
        return true;
    }
    // The decompressed XML lands in gzip, so the caller must keep that buffer alive while it uses
    // pXml.
    if (!Gunzip(pPayload, nPayload, gzip)) return false;
    pXml = gzip.data();
    nXml = gzip.size();
    return true;
}

XmlDocHandle LibXmlLoad(const Mode &mode, const std::u16string &path) {
    // Plain files are read by libxml2's own file reader. Containers are decoded first and parsed
    // from memory.
    if (!mode.bCompressed && !mode.bEncrypted) return XmlDocHandle(xmlReadFile(Utf8(path).c_str(), nullptr, kParseOptions));
    Bytes file, gzip;
    const unsigned char *pXml = nullptr;
    size_t nXml = 0;
    if (!ContainerXml(path, file, gzip, pXml, nXml)) return nullptr;
    return XmlDocHandle(
        xmlReadMemory(reinterpret_cast<const char *>(pXml), static_cast<int>(nXml), nullptr, nullptr, kParseOptions));
}
