// The commands that replace a whole file: edit and mv.
#ifndef ORVANE_TOOL_FILECOMMANDS_H
#define ORVANE_TOOL_FILECOMMANDS_H

#include <string>

#include "Session.h"

// The document's text in the user's editor ($VISUAL, $EDITOR, else vi),
// saved back in the file's own mode when it changed and is well-formed.
int Edit(Session &session, const std::string &file);

// Renames or moves a file. An encrypted container is saved under its new
// name with that name's key, in its own mode and with its permissions; the
// old file goes only once the new one is on the disk.
int Move(Session &session, const std::string &from, const std::string &to, bool bForce);

#endif
