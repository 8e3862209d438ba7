// Shared by the fuzz targets and their seed maker: a silent log, owning
// handles, wide text from fuzz bytes, and a walk that reads a whole tree
// through the interfaces.
#ifndef ORVANE_FUZZ_FUZZSUPPORT_H
#define ORVANE_FUZZ_FUZZSUPPORT_H

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <orvane/KivXml.h>

#include "ObjectHandles.h"

namespace fuzz {

// The name every fuzzed file is loaded under. An encrypted container's key
// comes from its file name, so the seeds are saved under this name too.
inline constexpr const char *kFileName = "fuzz-input.xml";

// The library writes every failure to standard error unless a host takes
// the log; a fuzz target meets failures on almost every input.
inline void DropLogMessage(void *, int, const char16_t *) {}
inline void SilenceLog() { KivLogSetSink(&DropLogMessage, nullptr); }

// Stops the run with a message when a property of the library does not
// hold; the fuzzer reports the input that broke it.
inline void Require(bool bHolds, const char *what) {
    if (bHolds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// The text of a returned string, freeing it; "<null>" marks a NULL result,
// so that a walk tells a failure from an empty string.
inline std::u16string Take(BSTR b) {
    KivOwnedString owned(b);
    if (!owned) return u"<null>";
    return std::u16string(owned.get(), SysStringLen(owned.get()));
}

// Bytes as little-endian UTF-16 units, up to the first NUL unit (an odd
// last byte is dropped).
inline std::u16string WideFromBytes(const uint8_t *pData, size_t nSize) {
    std::u16string text;
    for (size_t i = 0; i + 1 < nSize; i += 2) {
        const char16_t unit = static_cast<char16_t>(pData[i] | (pData[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

inline std::string BytesFromWide(const std::u16string &text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Reads a tree through every read operation of the node and attribute
// interfaces and describes what it read: names, texts, attributes with
// their values, children in order. Two equal trees give equal descriptions.
// The walk stops after a budget of elements, so that a large document
// costs bounded time.
class TreeWalk {
public:
    explicit TreeWalk(int nBudget) : m_nBudget(nBudget) {}

    std::u16string Describe(IKivXml *doc) {
        IKivXmlNode *root = nullptr;
        if (doc->GetRootNode(&root) != S_OK) return u"<no root>";
        Node rootOwned(root);
        Visit(doc, root, 0);
        return m_description;
    }

private:
    void Visit(IKivXml *doc, IKivXmlNode *node, int nDepth) {
        if (m_nBudget-- <= 0) return;
        m_description += u"<" + Take(node->GetName()) + u" text=" + Take(node->GetText());
        const std::u16string path = Take(node->GetXPath());
        // The path of an element finds an element of that name again.
        IKivXmlNode *found = nullptr;
        if (doc->GetNode(path.c_str(), &found) == S_OK) {
            Node foundOwned(found);
            Require(Take(found->GetName()) == Take(node->GetName()), "the path of an element finds another name");
        }
        VisitAttributes(node);
        const LONG nChildren = node->GetChildCount();
        Require(nChildren >= 0, "negative child count");
        for (LONG i = 0; i < nChildren && m_nBudget > 0; ++i) {
            IKivXmlNode *child = nullptr;
            const HRESULT hr = node->GetChildAt(i, &child);
            Require(hr == S_OK || hr == E_FAIL, "a child below the count is not there");
            Require((hr == S_OK) == (child != nullptr), "a child object without success, or success without one");
            if (!child) {
                m_description += u"<unreachable/>";
                continue;
            }
            Node childOwned(child);
            if (nDepth < kMaxDepth) Visit(doc, child, nDepth + 1);
        }
        // The same children once more through the cursor.
        IKivXmlNode *next = nullptr;
        HRESULT hr = node->GetFirstChild(&next);
        for (LONG i = 0; hr != E_INVALIDARG && i <= nChildren; ++i) {
            Node nextOwned(next);
            next = nullptr;
            hr = node->GetNextChild(&next);
        }
        Require(hr == E_INVALIDARG && next == nullptr, "the child cursor runs past the count");
        m_description += u"/>";
    }

    void VisitAttributes(IKivXmlNode *node) {
        const LONG nAttributes = node->GetAttributeCount();
        Require(nAttributes >= 0, "negative attribute count");
        for (LONG i = 0; i < nAttributes; ++i) {
            IKivXmlAttribute *attribute = nullptr;
            if (node->GetAttributeAt(i, &attribute) != S_OK) {
                m_description += u" <unreachable attribute>";
                continue;
            }
            Attribute owned(attribute);
            const std::u16string name = Take(attribute->GetName());
            m_description += u" " + name + u"=" + Take(attribute->GetStringValue());
            attribute->GetLongValue();
            attribute->GetLong64Value();
            IKivXmlAttribute *byName = nullptr;
            if (node->GetAttribute(name.c_str(), &byName) == S_OK) Attribute(byName).reset();
        }
        IKivXmlAttribute *next = nullptr;
        HRESULT hr = node->GetFirstAttribute(&next);
        for (LONG i = 0; hr == S_OK && i <= nAttributes; ++i) {
            Attribute nextOwned(next);
            next = nullptr;
            hr = node->GetNextAttribute(&next);
        }
        Attribute(next).reset();
    }

    static constexpr int kMaxDepth = 64;
    int m_nBudget;
    std::u16string m_description;
};

// A folder of its own for the files one fuzzing process writes, under
// TMPDIR (the fuzz script points it into the build folder and removes it).
inline const std::filesystem::path &WorkFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("orvane-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

}  // namespace fuzz

#endif
