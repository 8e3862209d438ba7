/*
 * Feeds compressed bytes to zlib's inflate in pieces of at most kPiece and hands each block of up
 * to 32 KiB of output to m_output. The flags m_bReady, m_bFailed and m_bMemberEnded together with
 * the m_nInflated total carry state across calls to Accept. Finish is called after the last
 * Accept.
 */
#include "GzipInflater.h"

#include <string>

#include "StorageConstants.h"
#include "support/FailureReason.h"

GzipInflater::GzipInflater(ByteSink &output, Members members) : m_output(output), m_members(members) {
    // Gzip-only window bits make inflate refuse zlib-wrapped or raw deflate data.
    m_bReady = inflateInit2(&m_stream, storage::kGzipWindowBits) == Z_OK;
}

GzipInflater::~GzipInflater() {
    if (m_bReady) inflateEnd(&m_stream);
}

bool GzipInflater::Accept(const BYTE *pBytes, size_t nCount) {
    // A failure is sticky: once any call has failed, every later call fails too.
    if (!m_bReady || m_bFailed) return false;
    while (nCount > 0) {
        // Bytes after a member's end start the next member, where there may be one.
        if (m_bMemberEnded) {
            if (m_members == kOneMember) {
                FailureReason::Note(u"bytes follow the end of the gzip data");
                return Failed();
            }
            // The reset keeps the window bits, so the next member is also read as gzip.
            if (inflateReset(&m_stream) != Z_OK) return Failed();
            m_bMemberEnded = false;
        }
        const size_t nPiece = nCount < storage::kPiece ? nCount : storage::kPiece;
        m_stream.next_in = const_cast<Bytef *>(pBytes);
        m_stream.avail_in = static_cast<uInt>(nPiece);
        if (!InflateInput()) return Failed();
        // nUsed falls short of nPiece when a member ends mid-piece, and the loop then resumes at
        // that member's end.
        const size_t nUsed = nPiece - m_stream.avail_in;
        pBytes += nUsed;
        nCount -= nUsed;
    }
    return true;
}

// Inflates until the input is used up or the member ends, handing every
// block of output on.
bool GzipInflater::InflateInput() {
    for (;;) {
        m_stream.next_out = m_abOut;
        m_stream.avail_out = sizeof m_abOut;
        const int iResult = inflate(&m_stream, Z_NO_FLUSH);
        const size_t nProduced = sizeof m_abOut - m_stream.avail_out;
        // Written as a subtraction so that adding to m_nInflated cannot overflow.
        if (nProduced > kMaxInflatedBytes - m_nInflated) {
            FailureReason::Note(u"the gzip data inflates to more than 1 GiB");
            return false;
        }
        m_nInflated += nProduced;
        if (nProduced > 0 && !m_output.Accept(m_abOut, nProduced)) return false;
        if (iResult == Z_STREAM_END) {
            m_bMemberEnded = true;
            return true;
        }
        // Z_BUF_ERROR only says that no progress was possible: input is needed.
        if (iResult != Z_OK && iResult != Z_BUF_ERROR) {
            const std::string strWhy = m_stream.msg ? std::string(": ") + m_stream.msg : std::string();
            FailureReason::NoteUtf8At(0, 0, ("the gzip data is damaged" + strWhy).c_str());
            return false;
        }
        // A full output buffer may leave output pending inside zlib, so the loop goes on until the
        // input is used and the buffer had room.
        if (m_stream.avail_in == 0 && m_stream.avail_out != 0) return true;
    }
}

bool GzipInflater::Finish() const {
    if (m_bReady && !m_bFailed && !m_bMemberEnded) FailureReason::Note(u"the gzip data breaks off");
    return m_bReady && !m_bFailed && m_bMemberEnded;
}
