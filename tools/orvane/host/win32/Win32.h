// What the Windows host layer's parts share: handles that close themselves,
// system messages in words, and Ctrl+C handed to a console program the tool
// waits for.
#ifndef ORVANE_TOOL_HOST_WIN32_H
#define ORVANE_TOOL_HOST_WIN32_H

#include <windows.h>

#include <string>

namespace host {

struct OwnedHandle {
    explicit OwnedHandle(HANDLE h = INVALID_HANDLE_VALUE) : handle(h) {}
    ~OwnedHandle() {
        if (valid()) CloseHandle(handle);
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    HANDLE handle;
};

// Security attributes that let the user running the tool, and no one else,
// do anything with what is made under them (a folder passes them on to
// what is made inside it), whatever the folder above allows.
class PrivateSecurity {
public:
    PrivateSecurity();
    ~PrivateSecurity();
    PrivateSecurity(const PrivateSecurity &) = delete;
    PrivateSecurity &operator=(const PrivateSecurity &) = delete;

    SECURITY_ATTRIBUTES *attributes() { return &m_attributes; }

private:
    void *m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes = {};
};

// The system's message for an error code, as UTF-8 without the final stop.
std::string SystemMessage(DWORD code);

// Opens an existing file as CreateFileW does. While another process's save
// replaces the file, opening its name may for a moment find no file, a file
// whose delete is pending, or a file the save still holds without sharing;
// such results are tried again every millisecond, for a few seconds at
// most. INVALID_HANDLE_VALUE with the last error set when it cannot open.
HANDLE OpenPastSave(const std::string &path, DWORD access, DWORD share);

// While it lives, Ctrl+C and Ctrl+Break on the console are the business of
// the program the tool waits for (an editor uses them for its own ends).
class InterruptsToChild {
public:
    InterruptsToChild();
    ~InterruptsToChild();
    InterruptsToChild(const InterruptsToChild &) = delete;
    InterruptsToChild &operator=(const InterruptsToChild &) = delete;
};

}  // namespace host

#endif
