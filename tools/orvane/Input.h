// Values and documents from files and from standard input ("-"), so that
// secrets stay out of the process list and documents can be piped.
#ifndef ORVANE_TOOL_INPUT_H
#define ORVANE_TOOL_INPUT_H

#include <memory>
#include <string>

// The name that stands for standard input (and output).
inline const std::string kStandardStream = "-";

// The whole content of a file, or of standard input for "-", byte for byte
// (a final newline included). ToolError when it cannot be read or is not
// UTF-8 text; what names the value in messages.
std::string ReadValue(const std::string &source, const std::string &what);

// A pipe, terminal or socket named by path (/dev/stdin, a FIFO): what is
// read from it is gone, so it is loaded through a MemoryCopy.
bool IsStream(const std::string &path);

// Standard input ("-") or a stream read whole into anonymous memory, which
// the library loads from like a file: a pipe cannot be read twice, and
// nothing goes to disk. Windows names no anonymous memory by a path: there
// the copy is a private temporary file (see ScratchFile).
class MemoryCopy {
public:
    explicit MemoryCopy(const std::string &source);
    ~MemoryCopy();
    MemoryCopy(const MemoryCopy &) = delete;
    MemoryCopy &operator=(const MemoryCopy &) = delete;

    // A path naming the copy, for LoadFile.
    const std::string &path() const { return m_path; }

private:
    struct Held;
    std::unique_ptr<Held> m_held;
    std::string m_path;
};

#endif
