// How node and attribute objects find elements and positions.
//
// kStructural, the library's way: an element's node path is judged by
// looking at the element and its ancestors (NodePathPrediction), and node
// objects remember where they stand in their element's child and property
// lists (ListPosition) for as long as the element's revision says those
// lists are unchanged. XPath runs only where the judgement is unsure.
//
// kReference: every node path is evaluated with XPath over the whole
// document and every list is walked from its head, exactly as the
// definitions read. It stays in the library as the yardstick that tests
// compare the structural way against; nothing but a test switches to it.
#ifndef ORVANE_LOOKUPSTRATEGY_H
#define ORVANE_LOOKUPSTRATEGY_H

class LookupStrategy {
public:
    enum Kind { kStructural, kReference };

    static Kind Current() { return s_kind; }
    static bool IsReference() { return s_kind == kReference; }
    // For tests only. Objects made under one strategy may be used under
    // the other: the structural state they keep is checked on every use.
    static void Set(Kind kind) { s_kind = kind; }

private:
    static inline Kind s_kind = kStructural;
};

#endif
