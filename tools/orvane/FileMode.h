// What a file holds, told from the file system and, through the library's
// KivXmlInspectFile, from its first bytes: plain XML, gzip XML, or a
// container with its header fields, and whether a load refuses the file on
// what its header says, with the load's reason.
#ifndef ORVANE_TOOL_FILEMODE_H
#define ORVANE_TOOL_FILEMODE_H

#include <string>

#include <orvane/KivXml.h>

struct FileMode {
    enum Kind { kMissing, kUnreadable, kFolder, kEmpty, kPlain, kGzip, kContainer, kShortContainer };

    Kind kind = kMissing;
    // Why the file cannot be read (kUnreadable).
    std::string error;
    // The file as the library reads it: its kind, key source and, for a
    // container, the header's fields.
    KIV_FILE_INFO info{};
    // Why a load refuses the file on its first bytes or header alone, in
    // the load's words; empty when the load goes on to read the payload.
    std::string refusal;

    static FileMode Read(const std::string &path);
    // "plain XML", "compressed container", ...
    std::string Describe() const;
    // A container keyed by a secret key file rather than by its file name.
    bool SecretKeyed() const { return info.dwKeySource == KIV_KEY_SECRET; }
    // A plain file whose first character (after a byte order mark and
    // blanks) opens markup: XML, well-formed or not.
    bool LooksLikeXml() const { return m_bMarkup; }

private:
    bool m_bMarkup = false;
};

#endif
