// Any bytes as a file through LoadFile: plain XML, gzip, or a container
// whose header, ciphertext and compressed payload are all fuzzed. A file
// that loads must hold what libxml2 reads from the same bytes on its own
// (a container's payload taken out by the format), and is walked like a
// loaded text.
#include <cstring>
#include <fstream>

#include "FuzzReference.h"
#include "storage/XmlFileHeader.h"
#include "support/CKivCrypto.h"

namespace {

// The plain data of an encrypted payload, decrypted under the key of the
// file's name; empty when it does not decrypt.
std::string Decrypted(std::string cipher, DWORD dwPlainSize) {
    CKivCrypto crypto;
    BYTE key[16];
    const std::u16string name = std::filesystem::path(fuzz::kFileName).u16string();
    if (!crypto.CryptoDeriveKey(name.c_str(), KIV_KEYTYPE_FILE_NAME, key)) return {};
    const KIV_HCRYPTO hCrypto = crypto.CryptoCreate(KIV_ENCRYPTION_AES128_GCM, key, 128);
    DWORD dwPlain = 0;
    const bool bDecrypted = hCrypto && crypto.CryptoDecryptData(hCrypto, reinterpret_cast<BYTE *>(&cipher[0]),
                                                                 static_cast<DWORD>(cipher.size()), nullptr, &dwPlain);
    if (hCrypto) crypto.CryptoDestroy(hCrypto);
    return bDecrypted && dwPlainSize <= dwPlain ? cipher.substr(0, dwPlainSize) : std::string();
}

// libxml2's reading of gzip bytes: through its file reader.
XmlDocHandle ReferenceOfGzip(const std::string &gzip) {
    const std::filesystem::path file = fuzz::WorkFolder() / "reference.gz";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << gzip;
    return fuzz::ReferenceFromFile(file);
}

// libxml2's reading of the file: a plain (or gzip) file as it is, a
// container's payload as the format describes it. Only files that loaded
// come here, so the header and payload are there.
XmlDocHandle Reference(const std::filesystem::path &file) {
    const std::string bytes = fuzz::ReadFile(file);
    XML_FILE_HEADER header;
    if (bytes.size() < sizeof header || std::memcmp(bytes.data(), kContainerMagic, sizeof kContainerMagic) != 0)
        return fuzz::ReferenceFromFile(file);
    std::memcpy(&header, bytes.data(), sizeof header);
    if (!header.dwEncrypted) return ReferenceOfGzip(bytes.substr(sizeof header, header.dwCompressedSize));
    const std::string plain = Decrypted(bytes.substr(sizeof header, header.dwCipherSize), header.dwPlainSize);
    return header.dwCompressed ? ReferenceOfGzip(plain) : fuzz::ReferenceFromMemory(plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    fuzz::SilenceLog();
    static const std::filesystem::path file = fuzz::WorkFolder() / fuzz::kFileName;
    static const std::u16string path = file.u16string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(pData), static_cast<std::streamsize>(nSize));
    }
    Document doc(GetLibXmlInterface());
    if (doc->LoadFile(path.c_str()) != S_OK) return 0;
    fuzz::RequireSameDocument(doc.get(), Reference(file).get());
    fuzz::TreeWalk(500).Describe(doc.get());
    return 0;
}
