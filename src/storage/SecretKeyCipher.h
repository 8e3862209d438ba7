// Containers keyed by a secret the host holds instead of by their file name.
//
// Such a container is marked by 2 in the header's encrypted field, which the
// name-keyed reader does not know. Its payload (cipher size bytes) is
//   salt (16 random bytes) | nonce (12 random bytes) | ciphertext | tag (16)
// and the cipher size is the plain size + 44. The key is
// HKDF-SHA-256(secret, salt, info "Orvane secret container key") of 32
// bytes, the cipher AES-256-GCM, and the additional authenticated data the
// 36 header bytes as stored followed by the salt: no field of the header
// can change without the tag failing. docs/format.md spells it out.
#ifndef ORVANE_SECRETKEYCIPHER_H
#define ORVANE_SECRETKEYCIPHER_H

#include <cstddef>

#include <orvane/KivTypes.h>

#include "storage/XmlFileHeader.h"

// Bytes of key material, overwritten when they go.
template <std::size_t N>
struct SecretBytes {
    SecretBytes() = default;
    ~SecretBytes();
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    BYTE ab[N] = {};
};

// A 32-byte secret, or none; the bytes are overwritten when it is cleared
// or goes.
class SecretKey {
public:
    static constexpr DWORD kBytes = 32;

    SecretKey() = default;
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;

    bool IsSet() const { return m_bSet; }
    const BYTE *get() const { return m_key.ab; }
    void Set(const BYTE *pKey);
    void Clear();

private:
    SecretBytes<kBytes> m_key;
    bool m_bSet = false;
};

namespace secret_container {

constexpr DWORD kEncryptedMark = 2;
constexpr DWORD kSaltBytes = 16;
constexpr DWORD kNonceBytes = 12;
constexpr DWORD kTagBytes = 16;
constexpr DWORD kOverhead = kSaltBytes + kNonceBytes + kTagBytes;
constexpr char kInfo[] = "Orvane secret container key";

// The cipher size for dwPlain plain bytes; 0 when it would not fit the
// header's 32 bits.
DWORD CipherSize(DWORD dwPlain);

// The 32-byte AES key of a container from the secret and its salt.
bool DeriveKey(const SecretKey &secret, const BYTE *pSalt, BYTE *pKey);

// Writes the payload for dwPlain bytes (CipherSize(dwPlain) bytes) under a
// new random salt and nonce; header is the container's final header.
bool Seal(const SecretKey &secret, const XML_FILE_HEADER &header, const BYTE *pPlain, DWORD dwPlain, BYTE *pPayload);
// The same with the salt and nonce given (known-answer tests).
bool SealWith(const SecretKey &secret, const BYTE *pSalt, const BYTE *pNonce, const XML_FILE_HEADER &header,
              const BYTE *pPlain, DWORD dwPlain, BYTE *pPayload);

// Decrypts a payload of dwPayload bytes in place: the plain bytes replace
// its start and *pdwPlain receives their count. False when the payload is
// not authentic under this secret and header (wrong secret, any byte of
// header or payload altered, too short).
bool Open(const SecretKey &secret, const XML_FILE_HEADER &header, BYTE *pPayload, DWORD dwPayload, DWORD *pdwPlain);

// Sets secret to a key file's: exactly 32 raw bytes, or 64 hexadecimal
// digits followed by at most one line end ("\n" or "\r\n"). False, secret
// unchanged, for anything else.
bool ParseKeyFile(const BYTE *pBytes, std::size_t nBytes, SecretKey &secret);

}  // namespace secret_container

#endif
