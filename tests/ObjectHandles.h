// Owning handles for the objects the interfaces hand out: each releases
// its object when it goes, as a careful host does. Shared by the tests, the
// fuzz targets and the benchmarks.
#ifndef ORVANE_TEST_OBJECTHANDLES_H
#define ORVANE_TEST_OBJECTHANDLES_H

#include <memory>

#include <orvane/KivXml.h>

struct ReleaseObject {
    template <typename T>
    void operator()(T *p) const { p->Release(); }
};
using Document = std::unique_ptr<IKivXml, ReleaseObject>;
using Node = std::unique_ptr<IKivXmlNode, ReleaseObject>;
using Attribute = std::unique_ptr<IKivXmlAttribute, ReleaseObject>;

#endif
