// The numbers that the storage code and the document's saves share.
#ifndef ORVANE_STORAGECONSTANTS_H
#define ORVANE_STORAGECONSTANTS_H

#include <cstddef>

#include <zlib.h>

namespace storage {

// The gzip level of every compressed save, which the document then keeps
// as its compression level, as libxml2's compressed save leaves it.
inline constexpr int kCompressionLevel = 9;
// zlib and CKivFile count in 32 bits: larger blocks go in pieces.
inline constexpr size_t kPiece = size_t{1} << 30;
// Window bits for a gzip wrapper only.
inline constexpr int kGzipWindowBits = 16 + MAX_WBITS;

}  // namespace storage

#endif
