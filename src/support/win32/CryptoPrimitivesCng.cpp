// The cryptographic primitives over Windows CNG (bcrypt).
#include "support/CryptoPrimitives.h"

#include <new>
#include <type_traits>

#include <windows.h>
#include <bcrypt.h>

namespace crypto {

namespace {

struct AlgorithmClose {
    void operator()(BCRYPT_ALG_HANDLE hAlgorithm) const { BCryptCloseAlgorithmProvider(hAlgorithm, 0); }
};
struct KeyDestroy {
    void operator()(BCRYPT_KEY_HANDLE hKey) const { BCryptDestroyKey(hKey); }
};
using Algorithm = std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, AlgorithmClose>;
using Key = std::unique_ptr<std::remove_pointer_t<BCRYPT_KEY_HANDLE>, KeyDestroy>;

Algorithm OpenAlgorithm(const wchar_t *pszAlgorithm, ULONG dwFlags) {
    BCRYPT_ALG_HANDLE hAlgorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&hAlgorithm, pszAlgorithm, nullptr, dwFlags))) return nullptr;
    return Algorithm(hAlgorithm);
}

// CNG takes its input buffers as non-const PUCHAR and does not write them.
PUCHAR Bytes(const void *p) { return static_cast<PUCHAR>(const_cast<void *>(p)); }

}  // namespace

// The AES provider in GCM mode and a key made in it; the provider outlives
// the key (members are destroyed in reverse order).
class AesKey {
public:
    Algorithm algorithm;
    Key key;
};

// The deleter is defined here, where AesKey is a complete type, so deleting it runs the member
// destructors: the key is destroyed first, then the provider is closed.
void AesKeyDelete::operator()(AesKey *pKey) const { delete pKey; }

// Only 16- or 32-byte keys (AES-128 or AES-256) are accepted; 24 bytes is refused. On any failure
// after the allocation, returning nullptr destroys aes, which releases whatever was already
// opened. Passing nullptr and 0 for the key object lets CNG allocate that object itself.
AesKeyHandle NewAesKey(const std::uint8_t *pKey, std::size_t nKey) {
    if (nKey != 16 && nKey != 32) return nullptr;
    AesKeyHandle aes(new (std::nothrow) AesKey);
    if (!aes) return nullptr;
    aes->algorithm = OpenAlgorithm(BCRYPT_AES_ALGORITHM, 0);
    if (!aes->algorithm) return nullptr;
    // The chaining mode is set on the provider before the key is generated from it. The size
    // counts the wide string's terminating null, as the property expects.
    if (!BCRYPT_SUCCESS(BCryptSetProperty(aes->algorithm.get(), BCRYPT_CHAINING_MODE, Bytes(BCRYPT_CHAIN_MODE_GCM),
                                          sizeof(BCRYPT_CHAIN_MODE_GCM), 0)))
        return nullptr;
    BCRYPT_KEY_HANDLE hKey = nullptr;
    if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(aes->algorithm.get(), &hKey, nullptr, 0, Bytes(pKey), static_cast<ULONG>(nKey), 0)))
        return nullptr;
    aes->key.reset(hKey);
    return aes;
}

// One GCM operation in a single call: the nonce is always 12 bytes and the tag always 16.
// Encryption writes the tag into pTag. Decryption reads pTag, and a tag that does not match fails
// the call. The output has exactly the input's length, so pOut needs nLength bytes.
bool AesGcm(const AesKey &key, bool bEncrypt, const std::uint8_t *pNonce, const std::uint8_t *pAad,
            std::size_t nAad, const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t nLength,
            std::uint8_t *pTag) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = Bytes(pNonce);
    info.cbNonce = 12;
    info.pbTag = pTag;
    info.cbTag = 16;
    // With no associated data, a null pointer and a length of 0 are passed.
    info.pbAuthData = nAad > 0 ? Bytes(pAad) : nullptr;
    info.cbAuthData = static_cast<ULONG>(nAad);
    ULONG cbResult = 0;
    const NTSTATUS status =
        bEncrypt ? BCryptEncrypt(key.key.get(), Bytes(pIn), nLength, &info, nullptr, 0, pOut, nLength, &cbResult, 0)
                 : BCryptDecrypt(key.key.get(), Bytes(pIn), nLength, &info, nullptr, 0, pOut, nLength, &cbResult, 0);
    // The call counts as successful only when CNG reports success and exactly nLength output
    // bytes.
    return BCRYPT_SUCCESS(status) && cbResult == nLength;
}

bool Pbkdf2HmacSha256(const std::uint8_t *pPassword, std::size_t nPassword, const std::uint8_t *pSalt,
                      std::size_t nSalt, std::uint32_t nIterations, std::uint8_t *pOut, std::size_t nOut) {
    // Opening SHA-256 with the HMAC flag gives the keyed hash that PBKDF2 iterates. pOut receives
    // nOut derived bytes, whatever that length is.
    Algorithm hmac = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!hmac) return false;
    return BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(hmac.get(), Bytes(pPassword), static_cast<ULONG>(nPassword),
                                                Bytes(pSalt), static_cast<ULONG>(nSalt), nIterations, pOut,
                                                static_cast<ULONG>(nOut), 0));
}

bool HmacSha256(const std::uint8_t *pKey, std::size_t nKey, const std::uint8_t *pData, std::size_t nData,
                std::uint8_t *pOut) {
    // The provider is opened per call. BCryptHash hashes the data with the key in one step and
    // always writes 32 bytes, so pOut must hold at least that many.
    Algorithm hmac = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!hmac) return false;
    return BCRYPT_SUCCESS(BCryptHash(hmac.get(), Bytes(pKey), static_cast<ULONG>(nKey), Bytes(pData),
                                     static_cast<ULONG>(nData), pOut, 32));
}

bool RandomBytes(std::uint8_t *pOut, std::size_t nOut) {
    // No algorithm handle is needed, because the flag selects the system's preferred generator.
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, pOut, static_cast<ULONG>(nOut), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// SecureZeroMemory writes the zeros even where the buffer is not read afterwards, so the compiler
// cannot drop the clearing.
void Cleanse(void *p, std::size_t n) { SecureZeroMemory(p, n); }

}  // namespace crypto
