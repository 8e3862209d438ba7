// The node path of an element, as xmlGetNodePath writes it: one step per
// element from the root down, "/name", "/prefix:name", or "/*" for an
// element in a default namespace, with "[k]" when siblings share the step
// (k counts the element siblings the step matches: every one for "*").
// Unlike xmlGetNodePath, which writes through buffers of fixed size and cuts
// long names, it writes every path whole, so that the path leads back to the
// element whatever the length of its names and its depth.
#ifndef ORVANE_ELEMENTPATH_H
#define ORVANE_ELEMENTPATH_H

#include "support/LibXml.h"

// The path of pElement and its element ancestors; NULL when pElement is
// NULL or no memory is left.
XmlText ElementPath(const xmlNode *pElement);

#endif
