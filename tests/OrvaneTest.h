// Test harness: a fixture that captures the library's log, owning handles
// for the objects and strings the interfaces hand out, and text helpers.
#ifndef ORVANE_TEST_ORVANETEST_H
#define ORVANE_TEST_ORVANETEST_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <orvane/KivXml.h>

#include "ObjectHandles.h"

#include "support/TextConversion.h"

// UTF-8 of a wide string, for readable assertions.
inline std::string U8(const char16_t *psz) { return psz ? Utf16ToUtf8String(psz) : std::string("<null>"); }

// UTF-16 of a UTF-8 literal.
inline std::u16string U16(const std::string &utf8) {
    CKivString wide;
    Utf8ToWide(utf8.c_str(), wide);
    return std::u16string(wide.GetString(), wide.GetLength());
}

// The text of a returned string, freeing it; "<null>" for NULL.
inline std::string Take(BSTR b) {
    Bstr owned(b);
    return U8(owned.get());
}

// What KivXmlGetLastError says of a document object's last failure.
struct Reason {
    HRESULT hr;
    std::string text;
    LONG line;
    LONG column;
};

inline Reason LastError(IKivXml *doc) {
    BSTR bstr = nullptr;
    LONG line = -1;
    LONG column = -1;
    const HRESULT hr = KivXmlGetLastError(doc, &bstr, &line, &column);
    return {hr, Take(bstr), line, column};
}

// Installs a log sink for the test's lifetime and collects every message.
class LogCapture {
public:
    struct Entry {
        int kind;
        std::string text;
    };

    LogCapture() { KivLogSetSink(&LogCapture::Collect, this); }
    ~LogCapture() { KivLogSetSink(nullptr, nullptr); }

    std::vector<std::string> errors() const { return Texts(0); }
    // Entry traces as "> text", exit traces as "< text", in order.
    std::vector<std::string> traces() const {
        std::vector<std::string> out;
        for (const Entry &e : m_entries) {
            if (e.kind != 0) out.push_back((e.kind == 1 ? "> " : "< ") + e.text);
        }
        return out;
    }
    void clear() { m_entries.clear(); }

    // The sink itself, for a test that installs a sink of its own and
    // passes the messages on (context: the LogCapture).
    static void Collect(void *context, int kind, const char16_t *text) {
        static_cast<LogCapture *>(context)->m_entries.push_back({kind, U8(text)});
    }

private:
    std::vector<std::string> Texts(int kind) const {
        std::vector<std::string> out;
        for (const Entry &e : m_entries) {
            if (e.kind == kind) out.push_back(e.text);
        }
        return out;
    }
    std::vector<Entry> m_entries;
};

class OrvaneTest : public ::testing::Test {
protected:
    static Document NewDocument() { return Document(GetLibXmlInterface()); }

    // A document loaded from UTF-8 text; the load's log is cleared.
    Document Load(const std::string &xml) {
        Document doc = NewDocument();
        EXPECT_EQ(doc->LoadFromText(U16(xml).c_str()), S_OK);
        log.clear();
        return doc;
    }

    LogCapture log;
};

#endif
