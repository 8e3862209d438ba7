// Owning handles for the objects the interfaces hand out and the XPath
// results: each releases its object when it goes, as a careful host does. Shared by the tests, the
// fuzz targets and the benchmarks.
#ifndef ORVANE_TEST_OBJECTHANDLES_H
#define ORVANE_TEST_OBJECTHANDLES_H

#include <orvane/KivOwned.h>
#include <orvane/KivXml.h>

using Document = KivOwned<IKivXml>;
using Node = KivOwned<IKivXmlNode>;
using Attribute = KivOwned<IKivXmlAttribute>;
using Bstr = KivOwnedString;
using XPathResult = KivOwnedXPathResult;

#endif
