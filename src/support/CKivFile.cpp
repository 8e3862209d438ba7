/*
 * Wraps a single file handle. Attach records a path, Open creates the handle, and Read and Write
 * succeed only when the full count is transferred. The destructor calls Close.
 */
#include "CKivFile.h"

CKivFile::CKivFile(LPCWSTR pstrPath) {
    if (pstrPath) Attach(pstrPath);
}

CKivFile::~CKivFile() { Close(); }

int CKivFile::Attach(LPCWSTR pstrPath) {
    // A new path is refused while a file is open. Once the file is closed, Attach replaces the
    // path.
    if (!pstrPath || IsOpen()) return FALSE;
    m_strPath = pstrPath;
    m_bAttached = true;
    return TRUE;
}

int CKivFile::Open(DWORD dwDesiredAccess, DWORD dwShareMode, void *pSecurity, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, kernel32::HANDLE hTemplate) {
    if (!m_bAttached || IsOpen()) return FALSE;
    m_hFile = kernel32::CreateFileW(m_strPath, dwDesiredAccess, dwShareMode, pSecurity, dwCreationDisposition,
                                    dwFlagsAndAttributes, hTemplate);
    // Open reports success from the handle's validity, not from a return code.
    return IsOpen();
}

int CKivFile::Read(void *pBuffer, DWORD dwCount, DWORD *pdwRead) {
    DWORD dwRead = 0;
    if (!IsOpen()) return FALSE;
    const BOOL bOk = kernel32::ReadFile(m_hFile, pBuffer, dwCount, &dwRead, nullptr);
    if (pdwRead) *pdwRead = dwRead;
    // A short read fails, yet pdwRead still receives the partial count.
    return bOk && dwRead == dwCount;
}

int CKivFile::Write(const void *pBuffer, DWORD dwCount, DWORD *pdwWritten) {
    DWORD dwWritten = 0;
    if (!IsOpen()) return FALSE;
    const BOOL bOk = kernel32::WriteFile(m_hFile, pBuffer, dwCount, &dwWritten, nullptr);
    if (pdwWritten) *pdwWritten = dwWritten;
    return bOk && dwWritten == dwCount;
}

LONGLONG CKivFile::GetFileSize() {
    LONGLONG llSize = -1;
    // -1 means no file is open or the size query failed.
    if (!IsOpen() || !kernel32::GetFileSizeEx(m_hFile, &llSize)) return -1;
    return llSize;
}

int CKivFile::SeekSimple(LONGLONG llOffset, DWORD dwMethod) {
    return IsOpen() && kernel32::SetFilePointerEx(m_hFile, llOffset, nullptr, dwMethod);
}

int CKivFile::Flush() { return IsOpen() && kernel32::FlushFileBuffers(m_hFile); }

int CKivFile::Close() {
    if (!IsOpen()) return FALSE;
    const BOOL bOk = kernel32::CloseHandle(m_hFile);
    // The handle is reset so that a second Close returns FALSE and the destructor does not close
    // it twice.
    m_hFile = kernel32::INVALID_HANDLE_VALUE;
    return bOk;
}
