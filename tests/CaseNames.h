// The cases of a table-driven test print as their names, so that a failing
// case shows its name instead of its bytes. A test file brings the printer
// into the unnamed namespace of its case structs, where gtest's lookup
// finds it for every struct there that has a name:
//
//   namespace {
//   using casenames::operator<<;
//   struct LoadCase { const char *name; ... };
#ifndef ORVANE_TEST_CASENAMES_H
#define ORVANE_TEST_CASENAMES_H

#include <ostream>

namespace casenames {

template <typename Case>
auto operator<<(std::ostream &os, const Case &c) -> decltype(os << c.name) {
    return os << c.name;
}

}  // namespace casenames

#endif
