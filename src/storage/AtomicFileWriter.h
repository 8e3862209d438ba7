// Replaces a file as a whole: the new content goes to a new file under a
// unique name in the target's folder, is forced to the disk, and is then
// renamed over the target. Until that rename the target stays as it was; a
// write that fails leaves the old file and no new one behind.
//
// The target is the file at the end of the name's chain of symbolic links,
// so that the links stay and their file takes the new content. A file that
// exists keeps its attributes, owner, group, permissions, ACL and extended
// attributes, and is itself never changed; a link in a sticky folder that
// others may write is followed only when the caller or the folder's owner
// owns it. The new file is private to its owner from its first byte until
// it takes the target's security, or, for a new target, the security a file
// made in its folder gets by default.
#ifndef ORVANE_ATOMICFILEWRITER_H
#define ORVANE_ATOMICFILEWRITER_H

#include <cstddef>

#include "support/CKivFile.h"

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(LPCWSTR pstrTarget);
    // Deletes the new file unless it has replaced the target.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the new, empty file. False when the target names no file, its
    // links loop, or its folder takes no new file.
    bool Create();
    // Appends nCount bytes. False unless all were written.
    bool Write(const void *pBytes, size_t nCount);
    // Forces the bytes to the disk and closes the new file.
    bool Flush();
    // Renames the new file over the target, which need not exist. A
    // read-only target is replaced too and comes back writable by its owner;
    // a target that cannot be replaced keeps its attributes.
    bool ReplaceTarget();

private:
    bool ResolveTarget();
    bool TakeVacantPlace() const;

    CKivPathString m_strTarget;
    CKivPathString m_strNewFile;
    CKivFile m_file;
    bool m_bOnDisk = false;
};

#endif
