// The document's compression and encryption settings and its key state.
#include <new>

#include "CKivXml.h"
#include "storage/StorageConstants.h"
#include "support/CKivFile.h"
#include "support/CKivLog.h"
#include "support/ExceptionBoundary.h"
#include "support/FailureReason.h"
#include "support/Operation.h"

void ORVANE_CALL CKivXml::SetCompression(BOOL bCompression) try {
    Operation op(u"CKivXml::SetCompression(BOOL bCompression)");
    // On a closed document nothing changes.
    if (!m_bOpen) return op.Abort(u"CKivXml::SetCompression(...) m_bOpen=FALSE No File Open ?");
    // m_bCompression makes SaveFile choose a compressed container, and the document's compress
    // mode makes SavePlain write gzip. Turning compression off sets the mode to 0, so an
    // unencrypted save then writes plain XML.
    m_bCompression = bCompression;
    xmlSetDocCompressMode(m_pXMLDoc.get(), bCompression ? storage::kCompressionLevel : 0);
    op.Finish();
} ORVANE_CATCH_RETURN()

void ORVANE_CALL CKivXml::SetEncryption(BOOL bEncryption) try {
    Operation op(u"CKivXml::SetEncryption(BOOL bEncryption)");
    if (!m_bOpen) return op.Abort(u"CKivXml::SetEncryption(...) m_bOpen=FALSE No File Open ?");
    // Turning encryption on only marks the header; the key is derived at save time through
    // SetCryptoFor. Turning it off clears the mark and releases the key material only when
    // SetCrypto has set up a key.
    if (bEncryption) {
        m_Header.dwEncrypted = 1;
    } else if (m_bCrypto) {
        ReleaseCrypto();
        m_bCrypto = FALSE;
        m_Header.dwEncrypted = 0;
    }
    op.Finish();
} ORVANE_CATCH_RETURN()

HRESULT CKivXml::SetCrypto(KIV_ENCRYPTION iCryptoAlgo, LPCWSTR pszPassword, KIV_KEYTYPE iKeyType) {
    Operation op(u"CKivXml::SetCrypto(KIV_ENCRYPTION iCryptoAlgo=%d,LPCTSTR pszPassword=%s,KIV_KEYTYPE iKeyType=%d)",
                static_cast<int32_t>(iCryptoAlgo), pszPassword, static_cast<int32_t>(iKeyType));
    // The null check comes before the old handle is dropped; after it, a failure below leaves no
    // cipher handle.
    if (!pszPassword) return op.Fail(E_INVALIDARG, u"CKivXml::SetCrypto(...) pszPassword=NULL");
    m_hCrypto.reset();
    // The key buffer is zero-filled, and nothrow turns a failed allocation into the E_FAIL below
    // rather than an exception.
    m_pKey.reset(new (std::nothrow) BYTE[CKivCrypto::kKeyBytes]());
    if (!m_pKey || !m_Crypto.CryptoDeriveKey(pszPassword, iKeyType, m_pKey.get()))
        return op.Fail(E_FAIL, u"CKivXml::SetCrypto(...) CryptoDeriveKey FAILED ");
    // The key length is passed in bits: the byte count times eight.
    m_hCrypto.reset(m_Crypto.CryptoCreate(iCryptoAlgo, m_pKey.get(), CKivCrypto::kKeyBytes * 8));
    if (!m_hCrypto) return op.Fail(E_FAIL, u"CKivXml::SetCrypto(...) CryptoCreate FAILED ");
    m_bCrypto = TRUE;
    return op.Return(S_OK);
}

// Drops everything an encrypted save or SetCrypto leaves behind: the serialised dump, the
// ciphertext, the cipher handle and the derived key.
void CKivXml::ReleaseCrypto() {
    m_pDumpBuffer.reset();
    m_cipher = ByteBuffer();
    m_hCrypto.reset();
    m_pKey.reset();
}

// The key of a container is that of its file name, wherever the file lies,
// unless the host named another file name for it.
HRESULT CKivXml::SetCryptoFor(LPCWSTR pstrPath) {
    // Only the file-name part is the password, so "C:\a\doc.xml" and "D:\b\doc.xml" share the key
    // derived from "doc.xml".
    const CKivPathString strPath(m_strKeyName.IsEmpty() ? pstrPath : m_strKeyName.GetString());
    return SetCrypto(KIV_ENCRYPTION_AES128_GCM, strPath.FindFileName(), KIV_KEYTYPE_FILE_NAME);
}

HRESULT CKivXml::SetKeyName(LPCWSTR pstrKeyName) try {
    Operation op(u"CKivXml::SetKeyName(LPCWSTR pstrKeyName = %s)", pstrKeyName);
    // A null name clears the setting, and keys come from the file's own name again.
    if (!pstrKeyName) {
        m_strKeyName.Empty();
        return op.Return(S_OK);
    }
    const CKivPathString strKeyName(pstrKeyName);
    // A path ending in a separator has an empty file name and is refused. Otherwise only the
    // file-name part is stored, so "keys\doc.xml" stores "doc.xml".
    if (!*strKeyName.FindFileName())
        return op.Fail(E_INVALIDARG, u"CKivXml::SetKeyName(...) pstrKeyName has no file name");
    m_strKeyName = strKeyName.FindFileName();
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

HRESULT CKivXml::SetSecretKey(const BYTE *pKey, DWORD cbKey) try {
    Operation op(u"CKivXml::SetSecretKey(const BYTE *pKey, DWORD cbKey = %u)", cbKey);
    // Null clears the secret, so saves use the key of the name again, and containers marked for a
    // secret key no longer open.
    if (!pKey) {
        m_secret.Clear();
        return op.Return(S_OK);
    }
    // The length is checked before m_secret changes, so a wrong length keeps the previous secret.
    if (cbKey != SecretKey::kBytes)
        return op.Fail(E_INVALIDARG, u"CKivXml::SetSecretKey(...) cbKey=%u is not %u", cbKey, SecretKey::kBytes);
    m_secret.Set(pKey);
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// The file is read whole through one handle, which is also what is checked
// for being private, so that the checked file is the one read.
HRESULT CKivXml::SetSecretKeyFile(LPCWSTR pstrPath) try {
    Operation op(m_reason, u"CKivXml::SetSecretKeyFile(LPCWSTR pstrPath = %s)", pstrPath);
    if (!pstrPath) return op.Fail(E_INVALIDARG, u"CKivXml::SetSecretKeyFile pstrPath=NULL");
    // Two hexadecimal digits for each key byte plus two for a line end. contents holds one byte
    // more than that.
    constexpr DWORD kLongest = 2 * SecretKey::kBytes + 2;
    CKivFile file;
    SecretBytes<kLongest + 1> contents;
    if (!file.Attach(pstrPath) || !file.Open(kernel32::GENERIC_READ, kernel32::FILE_SHARE_READ, nullptr,
                                             kernel32::OPEN_EXISTING, kernel32::FILE_ATTRIBUTE_NORMAL, nullptr)) {
        FailureReason::NoteSystemError();
        return op.Fail(E_FAIL, u"CKivXml::SetSecretKeyFile cannot open the key file %s", pstrPath);
    }
    // Privacy is checked on the open handle, before anything is read.
    if (!file.IsPrivate()) {
        FailureReason::Note(u"the key file may be read or written by others than its owner: make it private (%s)",
                            kernel32::MakePrivateHint());
        return op.Fail(E_INVALIDARG, u"CKivXml::SetSecretKeyFile the key file %s is not private", pstrPath);
    }
    const LONGLONG llSize = file.GetFileSize();
    // A negative size or one above kLongest fails without reading, which also keeps the cast to
    // DWORD in range.
    const bool bRead = llSize >= 0 && llSize <= kLongest && file.Read(contents.ab, static_cast<DWORD>(llSize));
    if (!bRead || !secret_container::ParseKeyFile(contents.ab, static_cast<size_t>(llSize), m_secret)) {
        FailureReason::Note(u"a key file holds 32 bytes, or 64 hexadecimal digits and at most one line end");
        return op.Fail(E_INVALIDARG, u"CKivXml::SetSecretKeyFile the key file %s holds no key", pstrPath);
    }
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// A save without encryption compresses into a container when compression
// is set, and writes a gzip file where the document keeps the compression
// it was read with (a gzip file read as it is).
HRESULT CKivXml::GetProtection(BOOL *pbCompression, BOOL *pbEncryption) try {
    Operation op(u"CKivXml::GetProtection(BOOL *pbCompression, BOOL *pbEncryption)");
    if (!pbCompression || !pbEncryption)
        return op.Fail(E_POINTER, u"CKivXml::GetProtection pbCompression or pbEncryption=NULL");
    if (!m_bOpen) return op.Fail(E_HANDLE, u"CKivXml::GetProtection m_bOpen=FALSE No File Open ?");
    // Encryption is reported from the header mark alone, not from whether a key is set up.
    const bool bEncryption = m_Header.dwEncrypted != 0;
    *pbEncryption = bEncryption ? TRUE : FALSE;
    *pbCompression = m_bCompression || (!bEncryption && xmlGetDocCompressMode(m_pXMLDoc.get()) > 0) ? TRUE : FALSE;
    return op.Return(S_OK);
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

extern "C" ORVANE_API HRESULT KivXmlGetProtection(IKivXml *pXml, BOOL *pbCompression, BOOL *pbEncryption) {
    // Same rule as the namespace exports: pXml must be a CKivXml from this library.
    if (!pXml) return Fail(E_POINTER, u"KivXmlGetProtection pXml=NULL");
    return static_cast<CKivXml *>(pXml)->GetProtection(pbCompression, pbEncryption);
}

extern "C" ORVANE_API HRESULT KivXmlSetKeyName(IKivXml *pXml, LPCWSTR pstrKeyName) {
    if (!pXml) return Fail(E_POINTER, u"KivXmlSetKeyName pXml=NULL");
    return static_cast<CKivXml *>(pXml)->SetKeyName(pstrKeyName);
}

extern "C" ORVANE_API HRESULT KivXmlSetSecretKey(IKivXml *pXml, const BYTE *pKey, DWORD cbKey) {
    if (!pXml) return Fail(E_POINTER, u"KivXmlSetSecretKey pXml=NULL");
    return static_cast<CKivXml *>(pXml)->SetSecretKey(pKey, cbKey);
}

extern "C" ORVANE_API HRESULT KivXmlSetSecretKeyFile(IKivXml *pXml, LPCWSTR pstrPath) {
    if (!pXml) return Fail(E_POINTER, u"KivXmlSetSecretKeyFile pXml=NULL");
    return static_cast<CKivXml *>(pXml)->SetSecretKeyFile(pstrPath);
}
