// Decompresses a gzip file as a stream and hands the bytes on. A file may
// hold several gzip members back to back, as zlib's gzip file reader (and so
// libxml2) accepts, or be held to exactly one; a stream that breaks off,
// fails its check or has other bytes after its last member is refused.
//
// The bytes it yields are bounded: a few kilobytes of gzip can stand for a
// gigabyte of XML, and the tree of dense XML takes some 30 times its text
// in memory. Output beyond kMaxInflatedBytes fails the stream before the
// output sees it. Deflate itself never expands more than about 1,032
// times, and documents of this library reach 1,026 (millions of identical
// empty elements), so no ratio below that can tell a hostile stream from a
// document of ours; the bound is absolute.
#ifndef ORVANE_GZIPINFLATER_H
#define ORVANE_GZIPINFLATER_H

#include <zlib.h>

#include "support/ByteSink.h"

class GzipInflater final : public ByteSink {
public:
    static constexpr size_t kMaxInflatedBytes = size_t(1) << 30;

    enum Members { kAnyMembers, kOneMember };

    GzipInflater(ByteSink &output, Members members);
    ~GzipInflater();
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Decompresses the next compressed bytes into the output. False when the
    // bytes are not gzip or the output refuses what they hold.
    bool Accept(const BYTE *pBytes, size_t nCount) override;
    // True when the input ended exactly at the end of a complete member.
    bool Finish() const;

private:
    bool InflateInput();
    bool Failed() {
        m_bFailed = true;
        return false;
    }

    ByteSink &m_output;
    const Members m_members;
    z_stream m_stream{};
    bool m_bReady = false;
    bool m_bFailed = false;
    bool m_bMemberEnded = false;
    size_t m_nInflated = 0;
    BYTE m_abOut[32 * 1024];
};

#endif
