#include "AtomicFileWriter.h"

#include "StorageConstants.h"
#include "support/FailureReason.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using namespace kernel32;

using storage::kPiece;

constexpr int kNameAttempts = 8;
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
// The longest path Windows takes, in units; more than POSIX takes in bytes.
constexpr int kLongestPath = 32768;

// A number that differs between objects, attempts and moments, so that two
// saves into one folder, in one process or two, pick different names; a
// clash only costs another attempt, as the file is created exclusively.
uint64_t UniqueNumber(const void *pOwner, int iAttempt) {
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pOwner)) * 0x9E3779B97F4A7C15ull;
    x += static_cast<uint64_t>(iAttempt) * 0xBF58476D1CE4E5B9ull;
    // splitmix64 finaliser: every input bit reaches every output bit.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

void AppendHex(CKivString &str, uint64_t value) {
    char16_t digits[17];
    for (int i = 15; i >= 0; --i, value >>= 4) digits[i] = u"0123456789abcdef"[value & 0xF];
    digits[16] = 0;
    str += digits;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(LPCWSTR pstrTarget) : m_strTarget(pstrTarget) {}

AtomicFileWriter::~AtomicFileWriter() {
    m_file.Close();
    if (m_bOnDisk) DeleteFileW(m_strNewFile);
}

bool AtomicFileWriter::Create() {
    if (m_bOnDisk || !ResolveTarget()) return false;
    const LPCWSTR pszName = m_strTarget.FindFileName();
    if (!*pszName) {
        FailureReason::Note(u"'%s' names no file", m_strTarget.GetString());
        return false;
    }
    const CKivString strFolder = m_strTarget.Left(static_cast<int>(pszName - m_strTarget.GetString()));
    for (int iAttempt = 0; iAttempt < kNameAttempts && !m_bOnDisk; ++iAttempt) {
        m_strNewFile = strFolder;
        m_strNewFile += u".orvane-";
        AppendHex(m_strNewFile, UniqueNumber(this, iAttempt));
        m_strNewFile += u".tmp";
        m_bOnDisk = m_file.Attach(m_strNewFile) &&
                    m_file.Open(GENERIC_WRITE, 0, OwnerOnlySecurity(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (!m_bOnDisk) FailureReason::NoteSystemError(u"cannot create a new file beside '%s'", m_strTarget.GetString());
    return m_bOnDisk;
}

bool AtomicFileWriter::Write(const void *pBytes, size_t nCount) {
    const auto *p = static_cast<const BYTE *>(pBytes);
    while (nCount > 0) {
        const size_t nPiece = nCount < kPiece ? nCount : kPiece;
        if (!m_file.Write(p, static_cast<DWORD>(nPiece))) {
            FailureReason::NoteSystemError(u"cannot write the new file for '%s'", m_strTarget.GetString());
            return false;
        }
        p += nPiece;
        nCount -= nPiece;
    }
    return m_file.IsOpen();
}

bool AtomicFileWriter::Flush() {
    if (m_file.Flush() && m_file.Close()) return true;
    FailureReason::NoteSystemError(u"cannot write the new file for '%s' to the disk", m_strTarget.GetString());
    return false;
}

bool AtomicFileWriter::ReplaceTarget() {
    if (!m_bOnDisk || m_file.IsOpen()) return false;
    const DWORD dwAttributes = GetFileAttributesW(m_strTarget);
    const bool bExists = dwAttributes != INVALID_FILE_ATTRIBUTES;
    // A folder is never replaced (wine's ReplaceFileW would replace an empty
    // one).
    if (bExists && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        FailureReason::Note(u"'%s' is a folder", m_strTarget.GetString());
        return false;
    }
    const bool bReplaced =
        (bExists && ReplaceFileW(m_strTarget, m_strNewFile, nullptr, 0, nullptr, nullptr)) || TakeVacantPlace();
    if (!bReplaced) FailureReason::NoteSystemError(u"cannot put the new file in the place of '%s'", m_strTarget.GetString());
    m_bOnDisk = !bReplaced;
    return bReplaced;
}

// The target becomes the file its links end at; the links stay as they are.
bool AtomicFileWriter::ResolveTarget() {
    std::u16string strResolved(kLongestPath, u'\0');
    const int nUnits = ResolveLinks(m_strTarget, &strResolved[0], kLongestPath);
    if (nUnits <= 0) {
        FailureReason::NoteSystemError(u"cannot follow the links of '%s'", m_strTarget.GetString());
        return false;
    }
    m_strTarget = strResolved.c_str();
    return true;
}

// A new target, or one that a failed ReplaceFileW moved away (Windows may
// leave it so): the new file simply takes the name.
bool AtomicFileWriter::TakeVacantPlace() const {
    return GetFileAttributesW(m_strTarget) == INVALID_FILE_ATTRIBUTES && TakeDefaultSecurity(m_strNewFile) &&
           MoveFileExW(m_strNewFile, m_strTarget, kMoveFlags);
}
