// An owned block of bytes. Running out of memory for it throws
// std::bad_alloc, which the interface operation reports as out of memory;
// sizes that come from files are checked against the file before a block
// is allocated for them.
#ifndef ORVANE_BYTEBUFFER_H
#define ORVANE_BYTEBUFFER_H

#include <cstddef>
#include <memory>

#include <orvane/KivTypes.h>

class ByteBuffer {
public:
    // Replaces the block with nCount uninitialised bytes.
    void Allocate(size_t nCount) {
        m_pBytes.reset();
        m_nSize = 0;
        m_pBytes.reset(new BYTE[nCount ? nCount : 1]);
        m_nSize = nCount;
    }
    // Keeps only the first nCount bytes in view.
    void Truncate(size_t nCount) {
        if (nCount < m_nSize) m_nSize = nCount;
    }
    BYTE *get() const { return m_pBytes.get(); }
    size_t size() const { return m_nSize; }

private:
    std::unique_ptr<BYTE[]> m_pBytes;
    size_t m_nSize = 0;
};

#endif
