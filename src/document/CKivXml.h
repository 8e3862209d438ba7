// The document object: one parsed libxml2 document at a time, its file
// name, its container header and protection state.
#ifndef ORVANE_CKIVXML_H
#define ORVANE_CKIVXML_H

#include <memory>

#include <orvane/KivXml.h>

#include "storage/ByteBuffer.h"
#include "storage/SecretKeyCipher.h"
#include "storage/XmlFileHeader.h"
#include "support/CKivCrypto.h"
#include "support/FailureReason.h"
#include "support/LibXml.h"
#include "tree/NamespaceBindings.h"

class CKivFile;

class CKivXml final : public IKivXml {
public:
    CKivXml();

    HRESULT ORVANE_CALL LoadFile(LPCWSTR pstrXMLFile) override;
    HRESULT ORVANE_CALL LoadFromText(LPCWSTR pstrText) override;
    HRESULT ORVANE_CALL Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName, IKivXmlNode **ppRootNode) override;
    HRESULT ORVANE_CALL SaveFile(LPCWSTR pstrXMLFile) override;
    HRESULT ORVANE_CALL GetNode(LPCWSTR pstrNodePath, IKivXmlNode **ppNode) override;
    HRESULT ORVANE_CALL GetRootNode(IKivXmlNode **ppNode) override;
    void ORVANE_CALL SetEncryption(BOOL bEncryption) override;
    void ORVANE_CALL SetCompression(BOOL bCompression) override;
    void ORVANE_CALL Release() override;
#if defined(ORVANE_EDITION_X86)
    BOOL ORVANE_CALL DumpDocInMemory() override;
    HRESULT ORVANE_CALL GetDumpText(CKivString &strText) override;
#else
    // The x64 edition keeps the dump for its own saves.
    BOOL DumpDocInMemory();
#endif
    // The host exports KivXmlGetText, KivXmlSetKeyName and
    // KivXmlGetProtection.
    BSTR GetText();
    HRESULT SetKeyName(LPCWSTR pstrKeyName);
    // The secret key exports KivXmlSetSecretKey and KivXmlSetSecretKeyFile.
    HRESULT SetSecretKey(const BYTE *pKey, DWORD cbKey);
    HRESULT SetSecretKeyFile(LPCWSTR pstrPath);
    // What the next SaveFile writes (the host export KivXmlGetProtection).
    HRESULT GetProtection(BOOL *pbCompression, BOOL *pbEncryption);
    // The memory budget of the trees loads build (the host export
    // KivXmlSetMemoryBudget); 0: each load's default.
    HRESULT SetMemoryBudget(LONGLONG llBytes);
    // The reason of the last failed load, save, create or lookup (the host
    // export KivXmlGetLastError).
    HRESULT GetLastError(BSTR *pbstrReason, LONG *plLine, LONG *plColumn);

    // The namespace exports (CKivXmlNamespaces.cpp).
    HRESULT SetSelectionNamespaces(LPCWSTR pstrBindings);
    HRESULT UseDocumentNamespaces(BOOL bUse);
    BSTR GetDocumentNamespaces();

    // The validation export KivXmlValidate (CKivXmlValidate.cpp).
    HRESULT Validate(int iKind, LPCWSTR pstrSchema, KivXmlValidationSink sink, void *pContext);

    // The open document's tree, or NULL when none is open: what the C
    // exports beside the interface (XPath evaluation) work on.
    xmlDocPtr OpenDocument() const { return m_bOpen ? m_pXMLDoc.get() : nullptr; }

private:
    static constexpr const char16_t *kClassName = u"CKivXml";
    // The document keeps no result for a later call to ask for: what its
    // operations return is all there is.
    static HRESULT Store(HRESULT hr) { return hr; }

    ~CKivXml();
    void Close();
    HRESULT SetCrypto(KIV_ENCRYPTION iCryptoAlgo, LPCWSTR pszPassword, KIV_KEYTYPE iKeyType);
    void ReleaseCrypto();
    // SetCrypto with the key of a container's file name, or of the key name
    // when one is set.
    HRESULT SetCryptoFor(LPCWSTR pstrPath);

    // Loading (CKivXmlFiles.cpp).
    HRESULT LoadPlain(CKivFile &file, LPCWSTR pstrXMLFile);
    HRESULT LoadContainer(CKivFile &file, LPCWSTR pstrXMLFile);
    HRESULT LoadEncrypted(LPCWSTR pstrXMLFile, ByteBuffer &payload, bool bEndsTheFile);
    HRESULT LoadCompressed(LPCWSTR pstrXMLFile, const ByteBuffer &payload);
    HRESULT TakeDocument(XmlDocHandle doc, LPCWSTR pstrXMLFile);
    // The memory a tree read from nSourceBytes bytes may take.
    size_t MemoryBudget(size_t nSourceBytes) const;
    // Hangs the bindings the namespace settings give on the open document,
    // or none when both settings are off.
    void BindNamespaces();

    // Saving (CKivXmlFiles.cpp).
    HRESULT SavePlain(const CKivPathString &strTarget);
    HRESULT SaveCompressed(const CKivPathString &strTarget);
    HRESULT SaveEncrypted(const CKivPathString &strTarget);
    HRESULT SaveCompressedEncrypted(const CKivPathString &strTarget);
    HRESULT CompressDocument(const CKivPathString &strTarget, ByteBuffer &gzip, DWORD &dwSerialised);
    bool Decrypt(LPCWSTR pstrXMLFile, ByteBuffer &payload, DWORD &dwDecrypted);
    HRESULT Encrypt(const CKivPathString &strTarget, const BYTE *pPlain, DWORD dwPlain, DWORD dwCompressed,
                    DWORD dwCompressedSize, DWORD dwProbeSize);
    void SetContainerFields(DWORD dwCompressed, DWORD dwEncrypted, DWORD dwCompressedSize, DWORD dwProbeSize,
                            DWORD dwCipherSize, DWORD dwPlainSize);
    HRESULT WriteEncryptedContainer(const CKivPathString &strTarget);

    BOOL m_bOpen = FALSE;
    CKivString m_strFileName;
    XmlDocHandle m_pXMLDoc;
    // The ciphertext of the last encrypted save.
    ByteBuffer m_cipher;
    int m_iDumpSize = 0;
    BOOL m_bCrypto = FALSE;
    BOOL m_bCompression = FALSE;
    XML_FILE_HEADER m_Header = InitialFileHeader();
    CKivCrypto m_Crypto;
    CryptoContext m_hCrypto{m_Crypto};
    std::unique_ptr<BYTE[]> m_pKey;
    // File name whose key replaces each container's own; empty: none.
    CKivPathString m_strKeyName;
    // The secret that keys the containers saved from now on, and opens
    // those saved with it; unset: the key of the name.
    SecretKey m_secret;
    XmlText m_pDumpBuffer;
    // The namespace settings, and the bindings of the open document.
    NamespaceBindings m_hostBindings;
    BOOL m_bHostBindings = FALSE;
    BOOL m_bDocumentNamespaces = FALSE;
    NamespaceBindings m_bindings;
    // Why the last load, save, create or lookup failed; empty after one
    // that succeeded.
    FailureReason m_reason;
    // The host's memory budget for loaded trees; 0: the default.
    size_t m_nMemoryBudget = 0;
};

#endif
