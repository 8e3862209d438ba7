// A C++ host linked against the shared library, as hosts are: what it does
// with a CKivString (make one, copy it, read its text and length, hand it to
// GetDumpText) must link and work with nothing of the library but its
// exports.
#include <cstdio>
#include <cstring>
#include <utility>

#include <orvane/KivOwned.h>
#include <orvane/KivXml.h>

#if defined(_WIN32)
#define TEXT16(text) L##text
#else
#define TEXT16(text) u##text
#endif

namespace {

int passed = 0;
int failed = 0;

void Check(bool condition, const char *what) {
    if (condition) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what);
    }
}

template <size_t N>
bool Holds(const CKivString &s, const WCHAR (&expected)[N]) {
    return s.GetLength() == static_cast<int>(N - 1) && std::memcmp(s.GetString(), expected, N * sizeof(WCHAR)) == 0;
}

void MakeAndCopy() {
    const CKivString text(TEXT16("Grüß\u00a0dich"));
    Check(Holds(text, TEXT16("Grüß\u00a0dich")), "made from text");
    const CKivString part(TEXT16("abcdef"), 3);
    Check(Holds(part, TEXT16("abc")), "made from the first units of a text");
    CKivString copy(text);
    Check(Holds(copy, TEXT16("Grüß\u00a0dich")) && copy.GetString() != text.GetString(), "copied");
    CKivString moved(std::move(copy));
    Check(Holds(moved, TEXT16("Grüß\u00a0dich")) && copy.IsEmpty(), "moved");
    moved = TEXT16("x");
    Check(Holds(moved, TEXT16("x")), "assigned text");
    moved = part;
    Check(Holds(moved, TEXT16("abc")), "assigned a string");
    moved.Empty();
    const CKivString none(nullptr);
    Check(moved.IsEmpty() && none.IsEmpty() && none.GetString()[0] == 0 && CKivString(TEXT16("")).IsEmpty(),
          "empty strings read as empty text");
}

#if defined(ORVANE_EDITION_X86)
void DumpIntoHostString() {
    KivOwned<IKivXml> doc(GetLibXmlInterface());
    if (!doc) return Check(false, "GetLibXmlInterface");
    Check(doc->LoadFromText(TEXT16("<a b=\"1\">\u00e9</a>")) == S_OK && doc->DumpDocInMemory(), "dumped");
    // The string held text before: the dump replaces it.
    CKivString text(TEXT16("earlier text"));
    Check(doc->GetDumpText(text) == S_OK && Holds(text, TEXT16("<?xml version=\"1.0\"?>\n<a b=\"1\">&#xE9;</a>\n")),
          "GetDumpText fills a string the host made");
    const CKivString copy(text);
    Check(Holds(copy, TEXT16("<?xml version=\"1.0\"?>\n<a b=\"1\">&#xE9;</a>\n")), "the dump text copied");
}
#endif

}  // namespace

int main() {
    MakeAndCopy();
#if defined(ORVANE_EDITION_X86)
    DumpIntoHostString();
#endif
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
