// The facility's algorithms and ciphertext layout (see CKivCrypto.h), over
// the platform's primitives.
#include "CKivCrypto.h"

#include <cstring>
#include <vector>

#include "CryptoPrimitives.h"

namespace {

// The handle is the AesKey that CryptoCreate released to the caller.
const crypto::AesKey &KeyOf(KIV_HCRYPTO hCrypto) { return *static_cast<const crypto::AesKey *>(hCrypto); }

}  // namespace

int CKivCrypto::CryptoDeriveKey(LPCWSTR pszPassword, KIV_KEYTYPE iKeyType, BYTE *pKey) {
    if (!pszPassword || !pKey || iKeyType != KIV_KEYTYPE_FILE_NAME) return FALSE;
    std::vector<BYTE> password;
    // Each UTF-16 unit becomes its low byte and then its high byte, and the terminating zero is
    // left out. For example, 'A' (0x0041) gives 41 00.
    for (LPCWSTR p = pszPassword; *p; ++p) {
        password.push_back(static_cast<BYTE>(*p & 0xFF));
        password.push_back(static_cast<BYTE>(*p >> 8));
    }
    // The salt is passed without its terminating NUL.
    return crypto::Pbkdf2HmacSha256(password.data(), password.size(), reinterpret_cast<const BYTE *>(kSalt),
                                    sizeof kSalt - 1, kIterations, pKey, kKeyBytes);
}

KIV_HCRYPTO CKivCrypto::CryptoCreate(KIV_ENCRYPTION iAlgorithm, const BYTE *pKey, DWORD dwKeyBits) {
    if (iAlgorithm != KIV_ENCRYPTION_AES128_GCM || !pKey || dwKeyBits != kKeyBytes * 8) return nullptr;
    // release hands ownership to the caller, and CryptoDestroy takes it back.
    return crypto::NewAesKey(pKey, kKeyBytes).release();
}

DWORD CKivCrypto::GetDestinationBufferSize(KIV_HCRYPTO hCrypto, DWORD dwPlain) {
    // The 0x7FFFFFFF limit keeps every ciphertext size within a signed 32-bit count.
    if (!hCrypto || dwPlain > 0xFFFFFFFFu - kOverhead || dwPlain > 0x7FFFFFFFu) return 0;
    return dwPlain + kOverhead;
}

int CKivCrypto::CryptoEncryptData(KIV_HCRYPTO hCrypto, const BYTE *pSource, BYTE *pDest, DWORD dwLength) {
    // pSource may be null only when there are no bytes to encrypt.
    if (!hCrypto || !pDest || (!pSource && dwLength) || GetDestinationBufferSize(hCrypto, dwLength) == 0)
        return FALSE;
    BYTE *pNonce = pDest;
    BYTE *pBody = pDest + kNonceBytes;
    // Every call draws a fresh nonce into the first 12 bytes of pDest.
    if (!crypto::RandomBytes(pNonce, kNonceBytes)) return FALSE;
    // No additional data is authenticated here, unlike secret-keyed containers.
    return crypto::AesGcm(KeyOf(hCrypto), true, pNonce, nullptr, 0, pSource, pBody, dwLength, pBody + dwLength);
}

int CKivCrypto::CryptoDecryptData(KIV_HCRYPTO hCrypto, BYTE *pSource, DWORD dwLength, BYTE *pDest,
                                  DWORD *pdwPlain) {
    // Anything shorter than the 28-byte nonce and tag is refused before any offset is computed.
    if (!hCrypto || !pSource || dwLength < kOverhead) return FALSE;
    const DWORD dwPlain = dwLength - kOverhead;
    BYTE abNonce[kNonceBytes];
    BYTE abTag[kTagBytes];
    std::memcpy(abNonce, pSource, kNonceBytes);
    std::memcpy(abTag, pSource + kNonceBytes + dwPlain, kTagBytes);
    // In place: move the body to the front so input and output coincide.
    BYTE *pOut = pDest ? pDest : pSource;
    std::memmove(pOut, pSource + kNonceBytes, dwPlain);
    if (!crypto::AesGcm(KeyOf(hCrypto), false, abNonce, nullptr, 0, pOut, pOut, dwPlain, abTag)) {
        // A failed tag check wipes whatever plain bytes were written.
        crypto::Cleanse(pOut, dwPlain);
        return FALSE;
    }
    if (pdwPlain) *pdwPlain = dwPlain;
    return TRUE;
}

// The context goes back to the owner it left in CryptoCreate, which
// destroys it.
int CKivCrypto::CryptoDestroy(KIV_HCRYPTO hCrypto) {
    // Adopting the pointer frees the key when the handle goes out of scope.
    crypto::AesKeyHandle pKey(static_cast<crypto::AesKey *>(hCrypto));
    return TRUE;
}
