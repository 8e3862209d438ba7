/*
 * Seals and opens secret-keyed payloads. DeriveKey turns the secret and a per-container salt into
 * an AES key, and Crypt runs AES-256-GCM with the header and salt as additional data. SealWith
 * lays out salt, nonce, body and tag, while Open reads them back and decrypts in place.
 * SecretBytes cleanses its bytes when destroyed, so derived keys do not outlive the call that made
 * them. ParseKeyFile accepts a raw key or a hexadecimal one.
 */
#include "storage/SecretKeyCipher.h"

#include <cstring>

#include "support/CryptoPrimitives.h"

template <std::size_t N>
SecretBytes<N>::~SecretBytes() {
    crypto::Cleanse(ab, sizeof ab);
}

// The destructor is defined only in this file, so these two sizes are the only instantiations that
// link.
template struct SecretBytes<SecretKey::kBytes>;
template struct SecretBytes<2 * SecretKey::kBytes + 3>;

void SecretKey::Set(const BYTE *pKey) {
    // The secret is marked set only after all 32 bytes have been copied.
    std::memmove(m_key.ab, pKey, kBytes);
    m_bSet = true;
}

void SecretKey::Clear() {
    crypto::Cleanse(m_key.ab, sizeof m_key.ab);
    m_bSet = false;
}

namespace secret_container {

namespace {

// The 36 header bytes plus the 16-byte salt give 52 bytes of additional data.
constexpr DWORD kAadBytes = sizeof(XML_FILE_HEADER) + kSaltBytes;

using KeyBytes = SecretBytes<32>;

void FillAad(const XML_FILE_HEADER &header, const BYTE *pSalt, BYTE *pAad) {
    std::memcpy(pAad, &header, sizeof header);
    std::memcpy(pAad + sizeof header, pSalt, kSaltBytes);
}

// AES-256-GCM under the key of secret and salt.
bool Crypt(const SecretKey &secret, bool bEncrypt, const XML_FILE_HEADER &header, const BYTE *pSalt,
           const BYTE *pNonce, const BYTE *pIn, BYTE *pOut, DWORD dwLength, BYTE *pTag) {
    KeyBytes key;
    BYTE abAad[kAadBytes];
    if (!DeriveKey(secret, pSalt, key.ab)) return false;
    const crypto::AesKeyHandle aes = crypto::NewAesKey(key.ab, sizeof key.ab);
    FillAad(header, pSalt, abAad);
    // A null AES key fails the call before the cipher runs.
    return aes && crypto::AesGcm(*aes, bEncrypt, pNonce, abAad, sizeof abAad, pIn, pOut, dwLength, pTag);
}

int HexDigit(BYTE b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

}  // namespace

// Example: 1000 plain bytes need 1044 payload bytes. The limit keeps the sum within 32 bits.
DWORD CipherSize(DWORD dwPlain) { return dwPlain > 0x7FFFFFFFu ? 0 : dwPlain + kOverhead; }

// HKDF (RFC 5869) with SHA-256 for one block of output: extract
// PRK = HMAC(salt, secret), expand T(1) = HMAC(PRK, info | 0x01).
bool DeriveKey(const SecretKey &secret, const BYTE *pSalt, BYTE *pKey) {
    KeyBytes prk;
    BYTE abInfo[sizeof kInfo];
    // The info is copied without its terminating NUL, and the counter byte 0x01 takes that slot.
    std::memcpy(abInfo, kInfo, sizeof kInfo - 1);
    abInfo[sizeof kInfo - 1] = 0x01;
    return secret.IsSet() && crypto::HmacSha256(pSalt, kSaltBytes, secret.get(), SecretKey::kBytes, prk.ab) &&
           crypto::HmacSha256(prk.ab, sizeof prk.ab, abInfo, sizeof abInfo, pKey);
}

bool Seal(const SecretKey &secret, const XML_FILE_HEADER &header, const BYTE *pPlain, DWORD dwPlain, BYTE *pPayload) {
    // One random draw supplies both the salt and the nonce.
    BYTE abRandom[kSaltBytes + kNonceBytes];
    return crypto::RandomBytes(abRandom, sizeof abRandom) &&
           SealWith(secret, abRandom, abRandom + kSaltBytes, header, pPlain, dwPlain, pPayload);
}

bool SealWith(const SecretKey &secret, const BYTE *pSalt, const BYTE *pNonce, const XML_FILE_HEADER &header,
              const BYTE *pPlain, DWORD dwPlain, BYTE *pPayload) {
    if (CipherSize(dwPlain) == 0) return false;
    BYTE *pBody = pPayload + kSaltBytes + kNonceBytes;
    // memmove is used because a caller of SealWith may pass a salt or nonce that overlaps the
    // payload.
    std::memmove(pPayload, pSalt, kSaltBytes);
    std::memmove(pPayload + kSaltBytes, pNonce, kNonceBytes);
    // The tag lands right after the body, at offset 28 + dwPlain.
    return Crypt(secret, true, header, pPayload, pPayload + kSaltBytes, pPlain, pBody, dwPlain, pBody + dwPlain);
}

bool Open(const SecretKey &secret, const XML_FILE_HEADER &header, BYTE *pPayload, DWORD dwPayload, DWORD *pdwPlain) {
    if (dwPayload < kOverhead) return false;
    const DWORD dwPlain = dwPayload - kOverhead;
    BYTE abSalt[kSaltBytes];
    BYTE abNonce[kNonceBytes];
    BYTE abTag[kTagBytes];
    // The salt and nonce are copied out first, because moving the body to the front overwrites
    // them.
    std::memcpy(abSalt, pPayload, kSaltBytes);
    std::memcpy(abNonce, pPayload + kSaltBytes, kNonceBytes);
    std::memcpy(abTag, pPayload + kSaltBytes + kNonceBytes + dwPlain, kTagBytes);
    // The body moves to the front, so that input and output coincide.
    std::memmove(pPayload, pPayload + kSaltBytes + kNonceBytes, dwPlain);
    if (!Crypt(secret, false, header, abSalt, abNonce, pPayload, pPayload, dwPlain, abTag)) {
        // On failure the unauthenticated plain bytes are wiped from the caller's buffer.
        crypto::Cleanse(pPayload, dwPlain);
        return false;
    }
    *pdwPlain = dwPlain;
    return true;
}

bool ParseKeyFile(const BYTE *pBytes, size_t nBytes, SecretKey &secret) {
    // Exactly 32 bytes are taken as raw key bytes, without any check of what they contain.
    if (nBytes == SecretKey::kBytes) {
        secret.Set(pBytes);
        return true;
    }
    constexpr size_t kDigits = 2 * SecretKey::kBytes;
    const bool bLineEnd = (nBytes == kDigits + 1 && pBytes[kDigits] == '\n') ||
                          (nBytes == kDigits + 2 && pBytes[kDigits] == '\r' && pBytes[kDigits + 1] == '\n');
    if (nBytes != kDigits && !bLineEnd) return false;
    // Decoded into a cleansed buffer, so a file with a bad digit halfway through leaves the secret
    // unchanged.
    KeyBytes key;
    for (size_t i = 0; i < SecretKey::kBytes; ++i) {
        const int iHigh = HexDigit(pBytes[2 * i]);
        const int iLow = HexDigit(pBytes[2 * i + 1]);
        if (iHigh < 0 || iLow < 0) return false;
        // Example: the digits "a7" give iHigh 10 and iLow 7, which makes the byte 0xA7.
        key.ab[i] = static_cast<BYTE>(iHigh << 4 | iLow);
    }
    secret.Set(key.ab);
    return true;
}

}  // namespace secret_container
