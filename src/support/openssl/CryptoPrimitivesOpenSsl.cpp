// The cryptographic primitives over OpenSSL's libcrypto.
#include "support/CryptoPrimitives.h"

#include <cstring>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace crypto {

// Holds a copy of a 16- or 32-byte key in a fixed 32-byte array, which the destructor wipes; the
// constructor copies nKey bytes, so nKey must not exceed 32, which NewAesKey ensures.
class AesKey {
public:
    AesKey(const std::uint8_t *pKey, std::size_t nKey) : m_nKey(nKey) { std::memcpy(m_abKey, pKey, nKey); }
    ~AesKey() { OPENSSL_cleanse(m_abKey, sizeof m_abKey); }
    const std::uint8_t *bytes() const { return m_abKey; }
    // A 32-byte key selects AES-256-GCM; any other length, which NewAesKey limits to 16, selects
    // AES-128-GCM.
    const EVP_CIPHER *cipher() const { return m_nKey == 32 ? EVP_aes_256_gcm() : EVP_aes_128_gcm(); }

private:
    std::uint8_t m_abKey[32];
    std::size_t m_nKey;
};

void AesKeyDelete::operator()(AesKey *pKey) const { delete pKey; }

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

}  // namespace

// Returns null for a key length other than 16 or 32, and also when allocation fails, since new is
// nothrow.
AesKeyHandle NewAesKey(const std::uint8_t *pKey, std::size_t nKey) {
    if (nKey != 16 && nKey != 32) return nullptr;
    return AesKeyHandle(new (std::nothrow) AesKey(pKey, nKey));
}

// Runs one GCM operation in one pass: the AAD goes in with no output buffer, then the whole text.
// Encryption writes the 16-byte tag to pTag; decryption reads the expected tag from pTag.
bool AesGcm(const AesKey &key, bool bEncrypt, const std::uint8_t *pNonce, const std::uint8_t *pAad,
            std::size_t nAad, const std::uint8_t *pIn, std::uint8_t *pOut, std::uint32_t nLength,
            std::uint8_t *pTag) {
    constexpr int kTagBytes = 16;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), key.cipher(), nullptr, key.bytes(), pNonce, bEncrypt ? 1 : 0) != 1)
        return false;
    if (nAad > 0 && EVP_CipherUpdate(ctx.get(), nullptr, &n, pAad, static_cast<int>(nAad)) != 1) return false;
    if (nLength > 0 && EVP_CipherUpdate(ctx.get(), pOut, &n, pIn, static_cast<int>(nLength)) != 1) return false;
    // The expected tag must be set before the final step, because that step compares it and fails
    // on a mismatch.
    if (!bEncrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, pTag) != 1) return false;
    // n holds the bytes already written, so any final output would follow them.
    if (EVP_CipherFinal_ex(ctx.get(), pOut + n, &n) != 1) return false;
    return !bEncrypt || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, pTag) == 1;
}

bool Pbkdf2HmacSha256(const std::uint8_t *pPassword, std::size_t nPassword, const std::uint8_t *pSalt,
                      std::size_t nSalt, std::uint32_t nIterations, std::uint8_t *pOut, std::size_t nOut) {
    return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(pPassword), static_cast<int>(nPassword), pSalt,
                             static_cast<int>(nSalt), static_cast<int>(nIterations), EVP_sha256(),
                             static_cast<int>(nOut), pOut) == 1;
}

bool HmacSha256(const std::uint8_t *pKey, std::size_t nKey, const std::uint8_t *pData, std::size_t nData,
                std::uint8_t *pOut) {
    unsigned int nOut = 0;
    // A result counts only when HMAC succeeds and writes exactly 32 bytes, the size of a SHA-256
    // digest.
    return HMAC(EVP_sha256(), pKey, static_cast<int>(nKey), pData, nData, pOut, &nOut) != nullptr && nOut == 32;
}

bool RandomBytes(std::uint8_t *pOut, std::size_t nOut) { return RAND_bytes(pOut, static_cast<int>(nOut)) == 1; }

void Cleanse(void *p, std::size_t n) { OPENSSL_cleanse(p, n); }

}  // namespace crypto
