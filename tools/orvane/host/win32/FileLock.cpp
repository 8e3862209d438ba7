#include "FileLock.h"

#include <cstdint>
#include <utility>

#include "HostText.h"
#include "Session.h"
#include "host/Host.h"
#include "host/win32/Win32.h"

namespace {

// Others may read, write, rename and delete the file while it is held: the
// library reads it and saves by replacing it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Identity {
    DWORD volume = 0;
    uint64_t index = 0;
    bool known = false;
};

Identity IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(file, &info)) return {};
    return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

Identity IdentityOf(const std::string &path) {
    const host::OwnedHandle file(CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() ? IdentityOf(file.handle) : Identity{};
}

// Windows locks are mandatory: a lock on the content would stop the library
// reading the file. The lock is on one byte far past any content, which
// only other orvane commands ask for.
bool LockOpenFile(HANDLE file) {
    OVERLAPPED place = {};
    place.Offset = 0xFFFFFFFF;
    place.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place) != 0;
}

}  // namespace

struct FileLock::Open {
    explicit Open(HANDLE file) : handle(file), identity(IdentityOf(file)) {}

    bool Is(const std::string &path) const {
        const Identity named = IdentityOf(path);
        return identity.known && named.known && named.volume == identity.volume && named.index == identity.index;
    }

    host::OwnedHandle handle;
    Identity identity;
};

FileLock::FileLock(const std::string &path) {
    for (;;) {
        HANDLE file = host::OpenPastSave(path, GENERIC_READ, kShareAll);
        const DWORD error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) return;
        if (file == INVALID_HANDLE_VALUE)
            throw ToolError(kExitFile, "cannot open '" + path + "': " + host::SystemMessage(error));
        auto open = std::make_unique<Open>(file);
        if (!LockOpenFile(file))
            throw ToolError(kExitFile, "cannot lock '" + path + "': " + host::SystemMessage(GetLastError()));
        if (open->Is(path)) {
            m_open = std::move(open);
            return;
        }
        // Replaced or removed while this command waited: look again.
    }
}

FileLock::~FileLock() = default;

FileLock::FileLock(FileLock &&other) noexcept : m_open(std::move(other.m_open)) {}

bool FileLock::Holds(const std::string &path) const { return m_open && m_open->Is(path); }
