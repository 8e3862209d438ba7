// Gzip files made as any gzip writer makes them, for tests that feed the
// library files it did not write.
#ifndef ORVANE_TEST_GZIPTEXT_H
#define ORVANE_TEST_GZIPTEXT_H

#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

// One gzip member of text (level 6 by default: the reader must not care).
inline std::string Gzip(const std::string &text, int level = 6) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, text.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef *>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

#endif
