// What a file holds, told from the file system and, through the library's
// KivXmlInspectFile, from its first bytes: plain XML, gzip XML, or a
// container with its header fields, and whether a load refuses the file on
// what its header says, with the load's reason.
#ifndef ORVANE_TOOL_FILEMODE_H
#define ORVANE_TOOL_FILEMODE_H

#include <cstdint>
#include <string>

struct FileMode {
    enum Kind { kMissing, kUnreadable, kFolder, kEmpty, kPlain, kGzip, kContainer, kShortContainer };

    Kind kind = kMissing;
    // Why the file cannot be read (kUnreadable).
    std::string error;
    uint64_t fileSize = 0;
    // Container header fields, in file order.
    uint32_t headerSize = 0, compressed = 0, encrypted = 0, compressedSize = 0, probeSize = 0, cipherSize = 0,
             plainSize = 0;
    // Why a load refuses the file on its first bytes or header alone, in
    // the load's words; empty when the load goes on to read the payload.
    std::string refusal;

    static FileMode Read(const std::string &path);
    // "plain XML", "compressed container", ...
    std::string Describe() const;
    // A container keyed by a secret key file rather than by its file name.
    bool SecretKeyed() const { return m_bSecretKeyed; }
    // A plain file whose first character (after a byte order mark and
    // blanks) opens markup: XML, well-formed or not.
    bool LooksLikeXml() const { return m_bMarkup; }

private:
    bool m_bMarkup = false;
    bool m_bSecretKeyed = false;
};

#endif
