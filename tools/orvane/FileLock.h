// An exclusive lock on the file a path names, held for a whole
// read-modify-write cycle so that concurrent orvane commands on one file
// take turns instead of losing each other's changes.
//
// A save replaces the file: it renames a new file over the path. A lock on
// the replaced file would protect nothing, so the lock is taken on the open
// file and then checked against what the path names now; when another
// command's save replaced the file while this one waited, the lock is taken
// again on the new one. No lock file is left beside the document.
#ifndef ORVANE_TOOL_FILELOCK_H
#define ORVANE_TOOL_FILELOCK_H

#include <memory>
#include <string>

class FileLock {
public:
    // Waits for the lock; a path that names no file is not locked (there is
    // nothing to change), once any save seen replacing it has had its
    // moment. Throws ToolError when the file cannot be opened.
    explicit FileLock(const std::string &path);
    ~FileLock();
    FileLock(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    FileLock &operator=(FileLock &&) = delete;

    // True when this lock holds the file path names now.
    bool Holds(const std::string &path) const;

private:
    // The open, locked file and which file it is (host/posix, host/win32).
    struct Open;

    std::unique_ptr<Open> m_open;
};

#endif
