// What a file holds, told from the file system and its first bytes: plain
// XML, gzip XML, or a container with its header fields, and what in a
// container's header disagrees with the file and the format.
#ifndef ORVANE_TOOL_FILEMODE_H
#define ORVANE_TOOL_FILEMODE_H

#include <cstdint>
#include <string>
#include <vector>

struct FileMode {
    enum Kind { kMissing, kUnreadable, kFolder, kEmpty, kPlain, kGzip, kContainer, kShortContainer };

    Kind kind = kMissing;
    // Why the file cannot be read (kUnreadable).
    std::string error;
    uint64_t fileSize = 0;
    // Container header fields, in file order.
    uint32_t headerSize = 0, compressed = 0, encrypted = 0, compressedSize = 0, probeSize = 0, cipherSize = 0,
             plainSize = 0;

    static FileMode Read(const std::string &path);
    // "plain XML", "compressed container", ...
    std::string Describe() const;
    // The encrypted flag of a container keyed by a secret key file rather
    // than by its file name.
    static constexpr uint32_t kSecretKeyed = 2;
    bool SecretKeyed() const { return kind == kContainer && encrypted == kSecretKeyed; }
    // A plain file whose first character (after a byte order mark and
    // blanks) opens markup: XML, well-formed or not.
    bool LooksLikeXml() const { return m_bMarkup; }

    // Everything in a container's header that disagrees with the file's
    // size or with the format, one sentence each; empty when all agree.
    std::vector<std::string> Problems() const;
    // The payload size the header announces, and what the file holds after
    // the header.
    uint64_t PayloadSize() const { return encrypted ? cipherSize : compressedSize; }
    uint64_t Available() const { return fileSize > kHeaderBytes ? fileSize - kHeaderBytes : 0; }

    static constexpr uint32_t kHeaderBytes = 36;

private:
    // The problems of the payload's sizes: a payload that does not end the
    // file, and plain data other than the header announces.
    std::vector<std::string> SizeProblems() const;

    bool m_bMarkup = false;
};

#endif
