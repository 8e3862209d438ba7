/*
 * Checks a container's header against the size of its file before any payload byte is read, and
 * notes one reason through FailureReason for each refusal. ReadHeader fills the header from offset
 * 0. JudgeHeader then calls PayloadFits, PayloadEndsFile, DecryptedSize and PlainDataAsAnnounced
 * in that order. PayloadSize and KeySourceOf turn the raw fields into the payload length and the
 * key it was sealed under. E_FAIL stops a load, while E_INVALIDARG marks a header that fits its
 * file but whose sizes do not all agree.
 */
#include "Container.h"

#include <cstring>

#include "storage/SecretKeyCipher.h"
#include "support/CKivCrypto.h"
#include "support/FailureReason.h"

namespace container {

namespace {

// Shared by PayloadFits and PayloadEndsFile, so a payload that is too long and one followed by
// stray bytes are reported with the same message.
void NoteAnnounced(DWORD dwPayload, LONGLONG llAfterHeader) {
    FailureReason::Note(u"the header announces %u bytes and the file holds %I64d", dwPayload, llAfterHeader);
}

// A file shorter than the header gives a negative count. The DWORD payload size is converted to
// LONGLONG before it is compared, so no payload fits such a file.
LONGLONG AfterHeader(LONGLONG llFileSize) { return llFileSize - static_cast<LONGLONG>(sizeof(XML_FILE_HEADER)); }

}  // namespace

KeySource KeySourceOf(const XML_FILE_HEADER &header) {
    // Any nonzero value other than kEncryptedMark counts as a file-name key.
    if (!header.dwEncrypted) return KeySource::kNone;
    return header.dwEncrypted == secret_container::kEncryptedMark ? KeySource::kSecretKey : KeySource::kFileName;
}

// pMagic must hold at least sizeof kContainerMagic bytes.
bool IsContainerMagic(const BYTE *pMagic) { return std::memcmp(pMagic, kContainerMagic, sizeof kContainerMagic) == 0; }

DWORD PayloadSize(const XML_FILE_HEADER &header) {
    return header.dwEncrypted ? header.dwCipherSize : header.dwCompressedSize;
}

bool ReadHeader(CKivFile &file, XML_FILE_HEADER &header) {
    // Seeking first makes the read independent of where the file pointer was left. Read succeeds
    // only when the whole header arrives.
    if (file.SeekSimple(0, kernel32::FILE_BEGIN) && file.Read(&header, sizeof header)) return true;
    FailureReason::Note(u"the file ends inside the %u-byte container header", static_cast<DWORD>(sizeof header));
    return false;
}

bool PayloadFits(const XML_FILE_HEADER &header, LONGLONG llFileSize) {
    if (!header.dwEncrypted && !header.dwCompressed) {
        FailureReason::Note(u"the container header says neither compressed nor encrypted");
        return false;
    }
    // Example: a file of 1036 bytes leaves 1000 after the 36-byte header, so any payload of up to
    // 1000 bytes fits.
    if (PayloadSize(header) <= AfterHeader(llFileSize)) return true;
    NoteAnnounced(PayloadSize(header), AfterHeader(llFileSize));
    return false;
}

bool PayloadEndsFile(const XML_FILE_HEADER &header, LONGLONG llFileSize) {
    if (PayloadSize(header) == AfterHeader(llFileSize)) return true;
    NoteAnnounced(PayloadSize(header), AfterHeader(llFileSize));
    return false;
}

bool PlainDataAsAnnounced(const XML_FILE_HEADER &header, DWORD dwDecrypted) {
    // Compressed, the decrypted bytes are the gzip file itself, so the compressed size must equal
    // the plain size.
    return dwDecrypted == header.dwPlainSize && (!header.dwCompressed || header.dwCompressedSize == header.dwPlainSize);
}

void NoteUnannounced(const XML_FILE_HEADER &header, DWORD dwDecrypted) {
    // If the plain size matches, the mismatch can only be the compressed size, so that is the size
    // reported.
    const bool bPlain = dwDecrypted != header.dwPlainSize;
    FailureReason::Note(u"the header announces %u %s bytes and the payload decrypts to %u",
                        bPlain ? header.dwPlainSize : header.dwCompressedSize, bPlain ? u"plain" : u"compressed",
                        dwDecrypted);
}

bool DecryptedSize(const XML_FILE_HEADER &header, DWORD &dwDecrypted) {
    const DWORD dwOverhead =
        KeySourceOf(header) == KeySource::kSecretKey ? secret_container::kOverhead : CKivCrypto::kOverhead;
    // Checked before subtracting, because the DWORD subtraction would otherwise wrap around to a
    // huge size.
    if (header.dwCipherSize < dwOverhead) return false;
    dwDecrypted = header.dwCipherSize - dwOverhead;
    return true;
}

// The load's order: the payload must fit the file and end it, then be
// decrypted (a secret-keyed header is authenticated with its payload, so
// sizes altered in it make the payload fail to decrypt), then be the data
// announced.
HRESULT JudgeHeader(const XML_FILE_HEADER &header, LONGLONG llFileSize) {
    if (!PayloadFits(header, llFileSize)) return E_FAIL;
    const bool bEndsTheFile = PayloadEndsFile(header, llFileSize);
    // An unencrypted payload that fits but is followed by extra bytes yields E_INVALIDARG rather
    // than E_FAIL.
    if (!header.dwEncrypted) return bEndsTheFile ? S_OK : E_INVALIDARG;
    DWORD dwDecrypted = 0;
    if (!DecryptedSize(header, dwDecrypted)) {
        FailureReason::Note(u"the header announces %u bytes of ciphertext, too few to hold its nonce and tag",
                            header.dwCipherSize);
        return E_FAIL;
    }
    // The secret-keyed check comes before the name-keyed notes, because altered sizes in such a
    // header can never decrypt.
    if (KeySourceOf(header) == KeySource::kSecretKey && !PlainDataAsAnnounced(header, dwDecrypted)) {
        FailureReason::Note(u"the sizes in the header disagree, and a secret-keyed container's header is "
                            u"authenticated: the container was altered or damaged");
        return E_FAIL;
    }
    if (!PlainDataAsAnnounced(header, dwDecrypted)) NoteUnannounced(header, dwDecrypted);
    // Example: a name-keyed cipher size of 1000 decrypts to 972 bytes. A plain size of 980 is
    // E_FAIL, and a plain size of 900 falls through to E_INVALIDARG.
    if (header.dwPlainSize > dwDecrypted) return E_FAIL;
    return bEndsTheFile && PlainDataAsAnnounced(header, dwDecrypted) ? S_OK : E_INVALIDARG;
}

}  // namespace container
