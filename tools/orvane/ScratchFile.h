// A file for text that must be readable by no one else and must not outlive
// the command: in a new folder that only the user can open (mode 0700, or
// on Windows an access list naming the user alone), removed together with
// whatever else appears in the folder (an editor's swap and backup files)
// when the object goes.
#ifndef ORVANE_TOOL_SCRATCHFILE_H
#define ORVANE_TOOL_SCRATCHFILE_H

#include <string>

class ScratchFile {
public:
    // A file called name holding text. With bMemoryOnly the folder is made on
    // a memory-backed file system only ($XDG_RUNTIME_DIR, else /dev/shm), so
    // that the text never reaches a disk; ToolError when there is none.
    // Otherwise the system's temporary folder serves when there is none.
    // Windows has no such file system: the folder is in the user's own
    // profile, and the file is a temporary one the system keeps in memory
    // as long as it can.
    ScratchFile(const std::string &name, const std::string &text, bool bMemoryOnly);
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &path() const { return m_path; }
    // The file's text now; ToolError when it cannot be read.
    std::string Read() const;

private:
    // Removes the folder with everything in it, also when the constructor
    // fails after making it.
    struct PrivateFolder {
        ~PrivateFolder();
        std::string path;
    };

    PrivateFolder m_folder;
    std::string m_path;
};

#endif
