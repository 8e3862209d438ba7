// The four ways of storing a document as a file (plain XML, and containers
// holding gzip, ciphertext, or the ciphertext of gzip), done directly with
// libxml2 or pugixml, zlib and OpenSSL: the 36-byte header, gzip at level 9,
// AES-128-GCM with the key derived from the file name, and a save that
// replaces the target as a whole (a new file, synced, renamed over it, the
// folder synced), as the library saves.
#ifndef ORVANE_BENCH_FILEWAYS_H
#define ORVANE_BENCH_FILEWAYS_H

#include <cstddef>
#include <string>
#include <vector>

#include "storage/XmlFileHeader.h"
#include "support/LibXml.h"

struct Mode {
    const char *name;
    bool bCompressed;
    bool bEncrypted;
};
inline constexpr Mode kModes[] = {
    {"plain", false, false}, {"gzip", true, false}, {"encrypted", false, true}, {"gzip_encrypted", true, true}};

using Bytes = std::vector<unsigned char>;

// A folder of the run's own, and the file of each mode in it.
const std::string &Folder();
std::u16string FilePath(const Mode &mode);
std::string Utf8(const std::u16string &wide);

// What follows serialisation in a save, for the direct ways.
void SaveBytes(const Mode &mode, const std::u16string &path, const unsigned char *pXml, size_t nXml);
// The XML held in a container file, for the direct ways: false when it
// does not decrypt or decompress. xml points into file or gzip.
bool ContainerXml(const std::u16string &path, Bytes &file, Bytes &gzip, const unsigned char *&pXml, size_t &nXml);
// The file of a mode loaded directly with libxml2: its own file reader for
// plain XML, the container's XML through the format otherwise. Empty when
// it does not load.
XmlDocHandle LibXmlLoad(const Mode &mode, const std::u16string &path);

#endif
