// Loading and saving documents as files: plain XML (possibly gzip), or a
// container of a 36-byte header and a compressed, encrypted, or compressed
// and encrypted payload.
//
// Nothing of a document reaches the disk except the file that is saved:
// payloads are decompressed and decrypted in memory, and every save builds
// its bytes in memory and replaces the target as a whole, so a failed save
// leaves the previous file as it was.
#include <cstring>
#include <utility>

#include "CKivXml.h"
#include "storage/StorageConstants.h"
#include "storage/AtomicFileWriter.h"
#include "storage/Container.h"
#include "storage/ByteBuffer.h"
#include "storage/GzipDeflater.h"
#include "storage/SecretKeyCipher.h"
#include "storage/XmlStreamReader.h"
#include "support/CKivLog.h"
#include "support/Edition.h"
#include "support/ExceptionBoundary.h"
#include "support/FailureReason.h"
#include "support/Operation.h"

namespace {

using namespace kernel32;

constexpr const char16_t *kFileParseFailed = u"CKivXml::LoadFile Invalid File or FileName xmlParseFile FAILED";
constexpr const char16_t *kPayloadParseFailed = u"CKivXml::LoadFile Invalid XML buffer xmlParseMemory FAILED";
constexpr const char16_t *kPlainSaveFailed = u"CKivXml::SaveFile xmlSaveFormatFile FAILED FileName=%s";
constexpr const char16_t *kCreateFailed = u"CKivXml::SaveFile CreateFile FAILED FileName=%s";
constexpr const char16_t *kWriteFailed = u"CKivXml::SaveFile CKivFile Write FAILED";
constexpr const char16_t *kTooLarge = u"CKivXml::SaveFile FAILED size exceeds 4 GiB FileName=%s";

using storage::kCompressionLevel;
constexpr DWORD kReadBlock = 64 * 1024;
constexpr BYTE kGzipMagic[2] = {0x1F, 0x8B};

// Files are read shared, so a file another reader holds, or a read-only
// one, still loads.
bool OpenForReading(CKivFile &file, LPCWSTR pstrPath) {
    return file.Attach(pstrPath) &&
           file.Open(GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A plain file is gzip when it starts as one, as libxml2's file reader
// decides. The file position is the start afterwards.
bool StartsAsGzip(CKivFile &file) {
    BYTE abStart[sizeof kGzipMagic];
    const bool bGzip = file.SeekSimple(0, FILE_BEGIN) && file.Read(abStart, sizeof abStart) &&
                       std::memcmp(abStart, kGzipMagic, sizeof abStart) == 0;
    file.SeekSimple(0, FILE_BEGIN);
    return bGzip;
}

// What the first bytes of a file say it is. A file that cannot be opened or
// holds fewer bytes than the magic is unprobed: x64 refuses it (noted
// here), x86 goes on to read it as plain XML.
enum class Probe { kUnprobed, kPlain, kContainer };

Probe ProbeFile(CKivFile &file, LPCWSTR pstrPath) {
    BYTE abMagic[sizeof kContainerMagic];
    const bool bOpened = OpenForReading(file, pstrPath);
    if (!bOpened && !edition::kLoadsUnprobedFileAsPlain) FailureReason::NoteSystemError();
    const bool bProbed = bOpened && file.Read(abMagic, sizeof abMagic);
    if (bOpened && !bProbed && !edition::kLoadsUnprobedFileAsPlain)
        FailureReason::Note(u"the file holds fewer than %u bytes: no document", static_cast<DWORD>(sizeof abMagic));
    if (!bProbed) return Probe::kUnprobed;
    return container::IsContainerMagic(abMagic) ? Probe::kContainer : Probe::kPlain;
}

// Sends the whole file to sink, a block at a time.
bool StreamFile(CKivFile &file, ByteSink &sink) {
    LONGLONG llLeft = file.GetFileSize();
    ByteBuffer block;
    if (llLeft < 0) return false;
    block.Allocate(kReadBlock);
    while (llLeft > 0) {
        const DWORD dwCount = llLeft < kReadBlock ? static_cast<DWORD>(llLeft) : kReadBlock;
        if (!file.Read(block.get(), dwCount) || !sink.Accept(block.get(), dwCount)) return false;
        llLeft -= dwCount;
    }
    return true;
}

// The document serialised as DumpDocInMemory gives it (format 0, in the
// document's declared encoding): the bytes libxml2 writes to a file; none
// when the serialisation met an error.
struct SerialisedDocument {
    explicit SerialisedDocument(xmlDoc *pDoc) : bytes(SerialiseDocument(pDoc, iSize)) {}
    const BYTE *get() const { return bytes.get(); }
    size_t size() const { return iSize > 0 ? static_cast<size_t>(iSize) : 0; }

    int iSize = 0;
    XmlText bytes;
};

bool FitsHeaderField(size_t nCount) { return nCount <= 0xFFFFFFFFu; }

static_assert(static_cast<DWORD>(container::KeySource::kFileName) == KIV_KEY_FILE_NAME &&
                  static_cast<DWORD>(container::KeySource::kSecretKey) == KIV_KEY_SECRET,
              "the exported key sources are the container's");

// The header's fields and the key it needs, and the verdict of
// LoadContainer on them.
HRESULT InspectContainer(CKivFile &file, KIV_FILE_INFO &info) {
    XML_FILE_HEADER header;
    if (!container::ReadHeader(file, header)) {
        info.dwKind = KIV_FILE_SHORT_CONTAINER;
        return E_FAIL;
    }
    info.dwHeaderSize = header.dwHeaderSize;
    info.dwCompressed = header.dwCompressed;
    info.dwEncrypted = header.dwEncrypted;
    info.dwCompressedSize = header.dwCompressedSize;
    info.dwProbeSize = header.dwProbeSize;
    info.dwCipherSize = header.dwCipherSize;
    info.dwPlainSize = header.dwPlainSize;
    info.dwKeySource = static_cast<DWORD>(container::KeySourceOf(header));
    return container::JudgeHeader(header, info.llFileSize);
}

}  // namespace

// ---------------------------------------------------------------- loading

HRESULT ORVANE_CALL CKivXml::LoadFile(LPCWSTR pstrXMLFile) try {
    Operation op(m_reason, u"CKivXml::LoadFile pstrXMLFile=%s", pstrXMLFile);
    if (!pstrXMLFile) return op.Fail(E_INVALIDARG, u"CKivXml::LoadFile pstrXMLFile=NULL");
    Close();
    CKivFile file;
    const Probe probe = ProbeFile(file, pstrXMLFile);
    if (probe == Probe::kUnprobed && !edition::kLoadsUnprobedFileAsPlain) return op.Return(E_FAIL);
    if (probe == Probe::kContainer) return op.Return(LoadContainer(file, pstrXMLFile));
    return op.Return(LoadPlain(file, pstrXMLFile));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// The probe LoadFile makes, and for a container the checks LoadContainer
// makes on its header, noted into a reason of their own.
extern "C" ORVANE_API HRESULT KivXmlInspectFile(LPCWSTR pstrPath, KIV_FILE_INFO *pInfo, BSTR *pbstrReason) try {
    if (pbstrReason) *pbstrReason = nullptr;
    if (!pstrPath) return Fail(E_INVALIDARG, u"KivXmlInspectFile pstrPath=NULL");
    if (!pInfo) return Fail(E_POINTER, u"KivXmlInspectFile pInfo=NULL");
    *pInfo = KIV_FILE_INFO{};
    FailureReason reason;
    HRESULT hr = S_OK;
    {
        const FailureReason::Scope scope(&reason);
        CKivFile file;
        const Probe probe = ProbeFile(file, pstrPath);
        pInfo->llFileSize = file.IsOpen() ? file.GetFileSize() : 0;
        if (!file.IsOpen()) {
            FailureReason::NoteSystemError();
            hr = E_FAIL;
            pInfo->hrLoad = E_FAIL;
        } else if (probe == Probe::kUnprobed) {
            pInfo->hrLoad = edition::kLoadsUnprobedFileAsPlain ? S_OK : E_FAIL;
        } else if (probe == Probe::kPlain) {
            pInfo->dwKind = StartsAsGzip(file) ? KIV_FILE_GZIP : KIV_FILE_PLAIN;
        } else {
            pInfo->dwKind = KIV_FILE_CONTAINER;
            pInfo->hrLoad = InspectContainer(file, *pInfo);
        }
    }
    if (pbstrReason && !reason.IsEmpty()) {
        const std::u16string &strReason = reason.Text();
        *pbstrReason = SysAllocStringLen(strReason.c_str(), static_cast<uint32_t>(strReason.size()));
        if (!*pbstrReason) return Operation::OutOfMemory(u"KivXmlInspectFile");
    }
    return hr;
} catch (const std::exception &) {
    return Operation::OutOfMemory(u"KivXmlInspectFile");
}

// The file the probe opened is read again from its start, so that what
// loads is the file the probe looked at even when a save puts another in
// its place meanwhile (a container then, perhaps); a file the probe could
// not open (the x86 edition goes on) is tried once more.
HRESULT CKivXml::LoadPlain(CKivFile &file, LPCWSTR pstrXMLFile) {
    if ((!file.IsOpen() && !OpenForReading(file, pstrXMLFile)) || !file.SeekSimple(0, FILE_BEGIN)) {
        FailureReason::NoteSystemError();
        return Fail(E_INVALIDARG, kFileParseFailed);
    }
    const LONGLONG llSize = file.GetFileSize();
    XmlStreamReader reader(StartsAsGzip(file), MemoryBudget(llSize > 0 ? static_cast<size_t>(llSize) : 0));
    XmlDocHandle doc = StreamFile(file, reader) ? reader.Finish() : nullptr;
    if (!doc) return Fail(E_INVALIDARG, kFileParseFailed);
    return TakeDocument(std::move(doc), pstrXMLFile);
}

// A complete header replaces m_Header before the payload is looked at; the
// size it announces is checked against the file before anything is
// allocated (see storage/Container.h for what a container must account
// for). What the header announces and the file does not hold fails as a
// payload that is no document.
HRESULT CKivXml::LoadContainer(CKivFile &file, LPCWSTR pstrXMLFile) {
    XML_FILE_HEADER header;
    const LONGLONG llSize = file.GetFileSize();
    if (!container::ReadHeader(file, header)) return E_FAIL;
    m_Header = header;
    if (!container::PayloadFits(m_Header, llSize)) return E_FAIL;
    const DWORD dwPayload = container::PayloadSize(m_Header);
    ByteBuffer payload;
    payload.Allocate(dwPayload);
    if (!file.Read(payload.get(), dwPayload)) {
        FailureReason::NoteSystemError();
        return E_FAIL;
    }
    file.Close();
    const bool bEndsTheFile = container::PayloadEndsFile(m_Header, llSize);
    if (m_Header.dwEncrypted) return LoadEncrypted(pstrXMLFile, payload, bEndsTheFile);
    if (!bEndsTheFile) return Fail(E_INVALIDARG, kPayloadParseFailed);
    return LoadCompressed(pstrXMLFile, payload);
}

// Decrypts the payload in place; the dwPlainSize bytes it decrypts to are
// the XML or gzip file. The compression setting stays.
HRESULT CKivXml::LoadEncrypted(LPCWSTR pstrXMLFile, ByteBuffer &payload, bool bEndsTheFile) {
    if (FAILED(SetCryptoFor(pstrXMLFile))) return E_FAIL;
    DWORD dwDecrypted = 0;
    if (!Decrypt(pstrXMLFile, payload, dwDecrypted)) return E_FAIL;
    const bool bAnnounced = container::PlainDataAsAnnounced(m_Header, dwDecrypted);
    if (!bAnnounced) container::NoteUnannounced(m_Header, dwDecrypted);
    if (m_Header.dwPlainSize > dwDecrypted) return E_FAIL;
    if (!bEndsTheFile || !bAnnounced) return Fail(E_INVALIDARG, kPayloadParseFailed);
    XmlDocHandle doc = XmlStreamReader::ReadPayload(m_Header.dwCompressed != 0, payload.get(), dwDecrypted,
                                                    MemoryBudget(payload.size()));
    if (!doc) return Fail(E_INVALIDARG, kPayloadParseFailed);
    return TakeDocument(std::move(doc), pstrXMLFile);
}

// A container marked for a secret key opens only under the secret set on
// the document; any other encrypted container under the key of its name.
bool CKivXml::Decrypt(LPCWSTR pstrXMLFile, ByteBuffer &payload, DWORD &dwDecrypted) {
    const DWORD dwPayload = static_cast<DWORD>(payload.size());
    if (container::KeySourceOf(m_Header) == container::KeySource::kSecretKey) {
        if (!m_secret.IsSet()) {
            FailureReason::Note(u"the container was saved with a secret key and needs its secret key to open");
            return false;
        }
        if (secret_container::Open(m_secret, m_Header, payload.get(), dwPayload, &dwDecrypted)) return true;
        FailureReason::Note(u"the container does not decrypt under the secret key given: it needs its own secret "
                            u"key, or it was altered or damaged");
        return false;
    }
    if (m_Crypto.CryptoDecryptData(m_hCrypto.get(), payload.get(), dwPayload, nullptr, &dwDecrypted)) return true;
    const CKivPathString strKey(m_strKeyName.IsEmpty() ? pstrXMLFile : m_strKeyName.GetString());
    FailureReason::Note(u"the container does not decrypt under the name '%s'", strKey.FindFileName());
    return false;
}

// A compressed-only container switches the compression setting on.
HRESULT CKivXml::LoadCompressed(LPCWSTR pstrXMLFile, const ByteBuffer &payload) {
    XmlDocHandle doc = XmlStreamReader::ReadPayload(true, payload.get(), payload.size(), MemoryBudget(payload.size()));
    if (!doc) return Fail(E_INVALIDARG, kPayloadParseFailed);
    m_bCompression = static_cast<BOOL>(m_Header.dwCompressed);
    return TakeDocument(std::move(doc), pstrXMLFile);
}

// The name is copied before anything changes, so that the document is
// either open with its name or closed.
HRESULT CKivXml::TakeDocument(XmlDocHandle doc, LPCWSTR pstrXMLFile) {
    CKivString strFileName(pstrXMLFile);
    m_pXMLDoc = std::move(doc);
    m_strFileName = std::move(strFileName);
    m_bOpen = TRUE;
    BindNamespaces();
    return S_OK;
}

// ----------------------------------------------------------------- saving

HRESULT ORVANE_CALL CKivXml::SaveFile(LPCWSTR pstrXMLFile) try {
    Operation op(m_reason, u"CKivXml::SaveFile(LPCWSTR pstrXMLFile = %s)", pstrXMLFile);
    if (!m_bOpen) return op.Fail(E_HANDLE, u"CKivXml::SaveFile m_bOpen=FALSE No File Open ?");
    const CKivPathString strTarget(pstrXMLFile ? pstrXMLFile : m_strFileName.GetString());
    if (!m_Header.dwEncrypted) return op.Return(m_bCompression ? SaveCompressed(strTarget) : SavePlain(strTarget));
    return op.Return(m_bCompression ? SaveCompressedEncrypted(strTarget) : SaveEncrypted(strTarget));
} ORVANE_CATCH_RETURN(E_OUTOFMEMORY)

// The XML file libxml2 would write: gzip when the document's compression
// level is set (read from gzip, or saved compressed before).
HRESULT CKivXml::SavePlain(const CKivPathString &strTarget) {
    const SerialisedDocument xml(m_pXMLDoc.get());
    const int iLevel = xmlGetDocCompressMode(m_pXMLDoc.get());
    ByteBuffer gzip;
    if (!xml.bytes || (iLevel > 0 && !GzipDeflater::Compress(xml.get(), xml.size(), iLevel, gzip)))
        return Fail(E_FAIL, kPlainSaveFailed, strTarget.GetString());
    const BYTE *pBytes = iLevel > 0 ? gzip.get() : xml.get();
    const size_t nBytes = iLevel > 0 ? gzip.size() : xml.size();
    AtomicFileWriter file(strTarget);
    if (!file.Create() || !file.Write(pBytes, nBytes) || !file.Flush() || !file.ReplaceTarget())
        return Fail(E_FAIL, kPlainSaveFailed, strTarget.GetString());
    return S_OK;
}

// Header and gzip file; every failure is E_FAIL without a message, except a
// size the header cannot hold.
HRESULT CKivXml::SaveCompressed(const CKivPathString &strTarget) {
    ByteBuffer gzip;
    DWORD dwSerialised = 0;
    const HRESULT hr = CompressDocument(strTarget, gzip, dwSerialised);
    if (FAILED(hr)) return hr;
    const DWORD dwGzip = static_cast<DWORD>(gzip.size());
    SetContainerFields(1, 0, dwGzip, dwGzip, 0, 0);
    AtomicFileWriter file(strTarget);
    if (!file.Create() || !file.Write(&m_Header, sizeof m_Header) || !file.Write(gzip.get(), gzip.size()) ||
        !file.Flush() || !file.ReplaceTarget())
        return E_FAIL;
    return S_OK;
}

// Header and the ciphertext of the serialised document, which stays in
// m_pDumpBuffer, as the ciphertext stays in m_cipher.
HRESULT CKivXml::SaveEncrypted(const CKivPathString &strTarget) {
    if (FAILED(SetCryptoFor(strTarget))) return E_FAIL;
    if (!DumpDocInMemory()) return E_FAIL;
    const HRESULT hr = Encrypt(strTarget, m_pDumpBuffer.get(), static_cast<DWORD>(m_iDumpSize), 0, 0, 0);
    if (FAILED(hr)) return hr;
    return WriteEncryptedContainer(strTarget);
}

// Header and the ciphertext of the gzip file.
HRESULT CKivXml::SaveCompressedEncrypted(const CKivPathString &strTarget) {
    ByteBuffer gzip;
    DWORD dwSerialised = 0;
    HRESULT hr = CompressDocument(strTarget, gzip, dwSerialised);
    if (FAILED(hr)) return hr;
    if (FAILED(SetCryptoFor(strTarget))) return E_FAIL;
    const DWORD dwGzip = static_cast<DWORD>(gzip.size());
    hr = Encrypt(strTarget, gzip.get(), dwGzip, 1, dwGzip, dwSerialised);
    if (FAILED(hr)) return hr;
    return WriteEncryptedContainer(strTarget);
}

// The gzip file of the serialised document at kCompressionLevel, which the
// document keeps as its compression level. dwSerialised is the size of the uncompressed serialisation.
HRESULT CKivXml::CompressDocument(const CKivPathString &strTarget, ByteBuffer &gzip, DWORD &dwSerialised) {
    xmlSetDocCompressMode(m_pXMLDoc.get(), kCompressionLevel);
    const SerialisedDocument xml(m_pXMLDoc.get());
    if (!xml.bytes || !GzipDeflater::Compress(xml.get(), xml.size(), kCompressionLevel, gzip)) return E_FAIL;
    if (!FitsHeaderField(xml.size()) || !FitsHeaderField(gzip.size()))
        return Fail(E_FAIL, kTooLarge, strTarget.GetString());
    dwSerialised = static_cast<DWORD>(xml.size());
    return S_OK;
}

// Encrypts into a new m_cipher and sets the container fields for it: under
// the secret key when one is set, else under the key of the name. The
// secret key's ciphertext authenticates the header, so the header is whole
// before anything is encrypted; a failure leaves it as it was.
HRESULT CKivXml::Encrypt(const CKivPathString &strTarget, const BYTE *pPlain, DWORD dwPlain, DWORD dwCompressed,
                         DWORD dwCompressedSize, DWORD dwProbeSize) {
    const bool bSecret = m_secret.IsSet();
    const DWORD dwCipher = bSecret ? secret_container::CipherSize(dwPlain)
                                   : m_Crypto.GetDestinationBufferSize(m_hCrypto.get(), dwPlain);
    if (dwCipher == 0) return Fail(E_FAIL, kTooLarge, strTarget.GetString());
    m_cipher.Allocate(dwCipher);
    const XML_FILE_HEADER previous = m_Header;
    SetContainerFields(dwCompressed, bSecret ? secret_container::kEncryptedMark : 1, dwCompressedSize, dwProbeSize,
                       dwCipher, dwPlain);
    const bool bEncrypted = bSecret ? secret_container::Seal(m_secret, m_Header, pPlain, dwPlain, m_cipher.get())
                                    : m_Crypto.CryptoEncryptData(m_hCrypto.get(), pPlain, m_cipher.get(), dwPlain);
    if (bEncrypted) return S_OK;
    m_Header = previous;
    return E_FAIL;
}

// The flags and sizes of a container save; the magic too, and the header
// size as the document holds it.
void CKivXml::SetContainerFields(DWORD dwCompressed, DWORD dwEncrypted, DWORD dwCompressedSize, DWORD dwProbeSize,
                                 DWORD dwCipherSize, DWORD dwPlainSize) {
    std::memcpy(m_Header.abMagic, kContainerMagic, sizeof kContainerMagic);
    m_Header.dwCompressed = dwCompressed;
    m_Header.dwEncrypted = dwEncrypted;
    m_Header.dwCompressedSize = dwCompressedSize;
    m_Header.dwProbeSize = dwProbeSize;
    m_Header.dwCipherSize = dwCipherSize;
    m_Header.dwPlainSize = dwPlainSize;
}

// Header and m_cipher, with the encrypted modes' reports: the new file
// cannot be made (or cannot take the target's place), a write fails.
HRESULT CKivXml::WriteEncryptedContainer(const CKivPathString &strTarget) {
    AtomicFileWriter file(strTarget);
    if (!file.Create()) return Fail(E_HANDLE, kCreateFailed, strTarget.GetString());
    if (!file.Write(&m_Header, sizeof m_Header)) return E_FAIL;
    if (!file.Write(m_cipher.get(), m_cipher.size()) || !file.Flush()) return Fail(E_FAIL, kWriteFailed);
    if (!file.ReplaceTarget()) return Fail(E_HANDLE, kCreateFailed, strTarget.GetString());
    return S_OK;
}
