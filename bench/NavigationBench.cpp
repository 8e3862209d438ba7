// Walking the children of an element with 1,000 to 100,000 children, and
// the attributes of an element with many attributes. The Orvane time per
// child should not grow with the number of children.
#include "BenchDocuments.h"

namespace {

constexpr const char16_t *kId = u"id";

// Each child: the object, its attribute "id" read as a string, its text.
void WalkChildren(benchmark::State &state, IKivXml *doc) {
    // A fresh root object per iteration starts the enumeration from the first child each time.
    for (auto _ : state) {
        Node root = OrvaneRoot(doc);
        IKivXmlNode *child = nullptr;
        for (HRESULT hr = root->GetFirstChild(&child); hr == S_OK; hr = root->GetNextChild(&child)) {
            // Each child object is held in a Node for the body of one step only.
            Node owned(child);
            IKivXmlAttribute *attribute = nullptr;
            if (owned->GetAttribute(kId, &attribute) != S_OK) state.SkipWithError("no id");
            Attribute id(attribute);
            // The value and text come back as strings held in Bstr for this step only, the
            // counterpart of ReturnString in the direct ways.
            Bstr value(id->GetStringValue());
            Bstr text(owned->GetText());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EnumerateChildren_Orvane(benchmark::State &state) {
    Document doc = OrvaneDocument(state, FlatText(state.range(0)));
    WalkChildren(state, doc.get());
}

// The same with a log sink installed that takes every message and drops
// it; the direct way is the plain walk, which has no log.
void EnumerateChildrenLogged_Orvane(benchmark::State &state) {
    Document doc = OrvaneDocument(state, FlatText(state.range(0)));
    // The sink captures nothing, so it converts to a plain function pointer. DoNotOptimize keeps
    // each message text from being discarded unused.
    KivLogSetSink([](void *, int, const char16_t *text) { benchmark::DoNotOptimize(text); }, nullptr);
    WalkChildren(state, doc.get());
    // The sink is removed again so that the benchmarks that follow run without it.
    KivLogSetSink(nullptr, nullptr);
}

void EnumerateChildren_LibXml2(benchmark::State &state) {
    XmlDocHandle doc = LibXmlDocument(FlatText(state.range(0)));
    for (auto _ : state) {
        // children includes the whitespace text between items, which the type test skips.
        for (xmlNodePtr child = xmlDocGetRootElement(doc.get())->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            TakeString(kId, [&](const char *pszName) {
                // xmlGetProp returns a new copy of the value, which XmlText frees after
                // ReturnString.
                XmlText value(xmlGetProp(child, reinterpret_cast<const xmlChar *>(pszName)));
                ReturnString(reinterpret_cast<const char *>(value.get()));
            });
            // Reads the same node the interface reads: the first text or CDATA child.
            XmlText text(xmlNodeGetContent(FirstText(child)));
            ReturnString(reinterpret_cast<const char *>(text.get()));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Registered under the logged name so the pair sits together in the results; libxml2 has no log to
// install.
void EnumerateChildrenLogged_LibXml2(benchmark::State &state) { EnumerateChildren_LibXml2(state); }

void EnumerateChildren_Pugixml(benchmark::State &state) {
    auto doc = PugiDocument(FlatText(state.range(0)));
    for (auto _ : state) {
        for (pugi::xml_node child : doc->document_element().children()) {
            if (child.type() != pugi::node_element) continue;
            TakeString(kId, [&](const char *pszName) { ReturnString(child.attribute(pszName).value()); });
            ReturnString(child.text().get());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each index in turn through one object for the parent; the direct ways
// step to the next element child.
void GetChildAt_Orvane(benchmark::State &state) {
    Document doc = OrvaneDocument(state, FlatText(state.range(0)));
    Node root = OrvaneRoot(doc.get());
    for (auto _ : state) {
        // Every index from 0 to N-1 is fetched through the same root object.
        for (LONG i = 0; i < state.range(0); ++i) {
            IKivXmlNode *child = nullptr;
            if (root->GetChildAt(i, &child) != S_OK) state.SkipWithError("no child");
            Node owned(child);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void GetChildAt_LibXml2(benchmark::State &state) {
    XmlDocHandle doc = LibXmlDocument(FlatText(state.range(0)));
    for (auto _ : state) {
        // These calls step over non-element nodes, so only the N items are visited.
        for (xmlNodePtr child = xmlFirstElementChild(xmlDocGetRootElement(doc.get())); child;
             child = xmlNextElementSibling(child))
            benchmark::DoNotOptimize(child);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void GetChildAt_Pugixml(benchmark::State &state) {
    auto doc = PugiDocument(FlatText(state.range(0)));
    for (auto _ : state) {
        for (pugi::xml_node child = doc->document_element().first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) benchmark::DoNotOptimize(child);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each attribute: the object, its name and its value.
void EnumerateAttributes_Orvane(benchmark::State &state) {
    Document doc = OrvaneDocument(state, ManyAttributesText(state.range(0)));
    IKivXmlNode *found = nullptr;
    // ManyAttributesText puts <e> directly after <root> with no whitespace, so the root's first
    // child is the element.
    OrvaneRoot(doc.get())->GetFirstChild(&found);
    Node element(found);
    for (auto _ : state) {
        IKivXmlAttribute *attribute = nullptr;
        for (HRESULT hr = element->GetFirstAttribute(&attribute); hr == S_OK;
             hr = element->GetNextAttribute(&attribute)) {
            Attribute owned(attribute);
            Bstr name(owned->GetName());
            Bstr value(owned->GetStringValue());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EnumerateAttributes_LibXml2(benchmark::State &state) {
    XmlDocHandle doc = LibXmlDocument(ManyAttributesText(state.range(0)));
    xmlNodePtr element = xmlFirstElementChild(xmlDocGetRootElement(doc.get()));
    for (auto _ : state) {
        for (xmlAttrPtr property = element->properties; property; property = property->next) {
            ReturnString(reinterpret_cast<const char *>(property->name));
            // xmlNodeGetContent on an attribute returns a new string holding its value.
            XmlText value(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(property)));
            ReturnString(reinterpret_cast<const char *>(value.get()));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EnumerateAttributes_Pugixml(benchmark::State &state) {
    auto doc = PugiDocument(ManyAttributesText(state.range(0)));
    pugi::xml_node element = doc->document_element().first_child();
    for (auto _ : state) {
        for (pugi::xml_attribute attribute : element.attributes()) {
            ReturnString(attribute.name());
            ReturnString(attribute.value());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Three sizes show how the time per child changes with the number of children.
BENCHMARK(EnumerateChildren_Orvane)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateChildren_LibXml2)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateChildren_Pugixml)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateChildrenLogged_Orvane)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnumerateChildrenLogged_LibXml2)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(GetChildAt_Orvane)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(GetChildAt_LibXml2)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(GetChildAt_Pugixml)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Reported in microseconds; each run walks the 1,000 attributes of a single element.
BENCHMARK(EnumerateAttributes_Orvane)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnumerateAttributes_LibXml2)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnumerateAttributes_Pugixml)->Arg(1000)->Unit(benchmark::kMicrosecond);
