// Writing to standard output: text, notes, and a document in any storage
// mode.
#ifndef ORVANE_TOOL_OUTPUT_H
#define ORVANE_TOOL_OUTPUT_H

#include <string>

#include "Session.h"
#include "StorageMode.h"

void Print(const std::string &text);
// A note for the user on standard error, "orvane: " first.
void Note(const std::string &text);

// While one lives, every line printed starts with "NAME:" and every note
// with "NAME: " (unless it starts with the name already, as a place in the
// text does), as grep names the file of each line when it reads several.
class NamedLines {
public:
    explicit NamedLines(const std::string &name);
    ~NamedLines();
    NamedLines(const NamedLines &) = delete;
    NamedLines &operator=(const NamedLines &) = delete;

    // Whether lines are named now.
    static bool Active();
};

// Writes the session's document to standard output in the mode given:
// plain XML as text; a container or gzip file, which the library only
// writes to a file, through a private file on a memory-backed file system
// that is gone before the tool ends. Binary output is refused on a
// terminal, and an encrypted container unless a secret key file keys it:
// otherwise its key comes from the name of the file it is stored in.
void PrintDocument(Session &session, const StorageMode &storage);

#endif
