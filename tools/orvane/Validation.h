// validate: checks documents, in whatever mode they are stored, against
// their own DTD, a DTD, an XML Schema or a RELAX NG schema, through the
// library's KivXmlValidate: each error's line is the line of the file (of
// a container's payload), and a container's text never touches the disk.
#ifndef ORVANE_TOOL_VALIDATION_H
#define ORVANE_TOOL_VALIDATION_H

#include <functional>
#include <string>
#include <vector>

#include "Session.h"

class Validator {
public:
    enum Kind { kOwnDtd, kDtd, kXmlSchema, kRelaxNg };

    // Checks that the DTD or schema at path (none for kOwnDtd) can be read:
    // ToolError (kExitFile) when it is missing, unreadable, a folder or
    // empty.
    Validator(Kind kind, const std::string &path);

    // What makes the open document invalid, one "name:line: message" each
    // in libxml2's words; empty when it is valid. name is the file it was
    // loaded from, which messages name. ToolError(kExitFile) when the
    // document's own DTD cannot be read, and an UnreadableSchema when the
    // DTD or schema given cannot.
    std::vector<std::string> Check(Session &session, const std::string &name) const;

private:
    Kind m_kind;
    std::string m_path;
};

// The DTD or schema given cannot be read: no document can be checked.
struct UnreadableSchema : ToolError {
    using ToolError::ToolError;
};

// Loads each file with load and checks it, printing every error on
// standard error; a file that cannot be loaded is said and the next one
// checked. The status is the worst of the files': 0 all valid, 1 one
// invalid, 3 one unreadable.
int Validate(Session &session, const std::vector<std::string> &files, const Validator &validator,
             const std::function<void(Session &, const std::string &)> &load);

#endif
