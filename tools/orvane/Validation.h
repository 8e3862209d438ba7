// validate: checks documents, in whatever mode they are stored, against
// their own DTD, a DTD, an XML Schema or a RELAX NG schema with libxml2.
// The document reaches libxml2 as the text the library makes of it, so a
// container is checked without its text touching the disk.
#ifndef ORVANE_TOOL_VALIDATION_H
#define ORVANE_TOOL_VALIDATION_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Session.h"

class Validator {
public:
    enum Kind { kOwnDtd, kDtd, kXmlSchema, kRelaxNg };

    // Reads the DTD or schema at path (none for kOwnDtd); ToolError
    // (kExitFile) with libxml2's words when it cannot be read or is no
    // DTD or schema. Nothing is fetched over the network: a system
    // identifier or an import reaches local files and the XML catalogs
    // only.
    Validator(Kind kind, const std::string &path);
    ~Validator();
    Validator(const Validator &) = delete;
    Validator &operator=(const Validator &) = delete;

    // What makes the document text invalid, one "name:line: message" each
    // in libxml2's words; empty when it is valid. name is the file the text
    // came from: messages name it, and a DTD it names by a relative path
    // is looked for beside it. ToolError(kExitFile) when the document's
    // own DTD cannot be read.
    std::vector<std::string> Check(const std::string &text, const std::string &name) const;

private:
    struct Schema;
    Kind m_kind;
    std::unique_ptr<Schema> m_schema;
};

// Loads each file with load and checks it, printing every error on
// standard error; a file that cannot be loaded is said and the next one
// checked. The status is the worst of the files': 0 all valid, 1 one
// invalid, 3 one unreadable.
int Validate(Session &session, const std::vector<std::string> &files, const Validator &validator,
             const std::function<void(Session &, const std::string &)> &load);

#endif
