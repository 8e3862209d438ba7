// The container format in one place: a 36-byte header (XmlFileHeader.h)
// and a payload that is a gzip XML file, the ciphertext of an XML file, or
// the ciphertext of a gzip XML file. What is read from a header, what it
// must agree with, and the one reason noted for each refusal.
//
// A container loads only when its header accounts for every byte: the file
// ends where the payload ends, and the payload decrypts to exactly the
// plain data announced (which, compressed, is the gzip file of the
// compressed size). The header size and the probe size are not examined:
// the payload starts at offset 36 whatever the header size says, and flags
// count as set when nonzero.
#ifndef ORVANE_CONTAINER_H
#define ORVANE_CONTAINER_H

#include "storage/XmlFileHeader.h"
#include "support/CKivFile.h"

namespace container {

// The key a container's payload is encrypted under.
enum class KeySource { kNone, kFileName, kSecretKey };

KeySource KeySourceOf(const XML_FILE_HEADER &header);
bool IsContainerMagic(const BYTE *pMagic);
// The bytes after the header that the header says are the payload.
DWORD PayloadSize(const XML_FILE_HEADER &header);

// Reads the header from the start of file. False, noted, when the file
// ends inside it.
bool ReadHeader(CKivFile &file, XML_FILE_HEADER &header);

// Whether the header names a payload the file holds; false, noted, when it
// says neither compressed nor encrypted or announces more than follows it.
bool PayloadFits(const XML_FILE_HEADER &header, LONGLONG llFileSize);
// Whether the payload ends the file; noted when bytes follow it.
bool PayloadEndsFile(const XML_FILE_HEADER &header, LONGLONG llFileSize);

// Whether dwDecrypted plain bytes are what the header announces: its plain
// size, and, compressed, its compressed size too. A plain size set lower
// than the data would otherwise load part of an authentic document.
bool PlainDataAsAnnounced(const XML_FILE_HEADER &header, DWORD dwDecrypted);
// Notes which of the sizes the header announces the decrypted data is not.
void NoteUnannounced(const XML_FILE_HEADER &header, DWORD dwDecrypted);

// The plain bytes a payload of the header's cipher size decrypts to under
// the key the header names; false when it is too short to hold any.
bool DecryptedSize(const XML_FILE_HEADER &header, DWORD &dwDecrypted);

// What a load of a file of llFileSize bytes with this header returns from
// the header alone, should the key fit: S_OK when it goes on to the
// payload's bytes, else its result with the reason noted.
HRESULT JudgeHeader(const XML_FILE_HEADER &header, LONGLONG llFileSize);

}  // namespace container

#endif
