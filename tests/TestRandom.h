// A small random generator for generated test inputs: the same sequence
// in every build and edition.
#ifndef ORVANE_TEST_TESTRANDOM_H
#define ORVANE_TEST_TESTRANDOM_H

#include <cstddef>
#include <cstdint>
#include <vector>

class Random {
public:
    explicit Random(uint32_t seed) : m_state(0x9E3779B97F4A7C15ull * (seed + 1)) {}
    uint32_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<uint32_t>((m_state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    int Below(size_t n) { return static_cast<int>(Next() % n); }
    bool OneIn(int n) { return Below(n) == 0; }
    template <typename T>
    const T &Pick(const std::vector<T> &items) {
        return items[Below(items.size())];
    }

private:
    uint64_t m_state;
};

#endif
