// A host that edits a protected configuration file in place:
//
//   edit_config FILE
//
// loads FILE (plain XML or any Orvane container), raises the port of
// /config/server by one, marks the server's text as edited, and saves the
// file back in the mode it was stored in. Copy it as a starting point. It
// builds for Linux and for Windows, where the interfaces' strings are
// wchar_t (windows.h) and the file name comes in as UTF-16 (wmain).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <orvane/KivOwned.h>
#include <orvane/KivXml.h>

// UTF-16 literals: wchar_t on Windows (windows.h types), char16_t elsewhere.
#if defined(_WIN32)
#define TEXT16(text) L##text
#else
#define TEXT16(text) u##text
#endif

namespace {

#if !defined(_WIN32)
// UTF-8 path from the command line to the UTF-16 the interfaces take: any
// valid UTF-8, characters past U+FFFF as surrogate pairs. Bytes that are no
// UTF-8 make the path unusable, and the host says so.
bool Widen(const char *text, std::u16string &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        const int length = *p < 0x80 ? 1 : (*p >> 5) == 0x6 ? 2 : (*p >> 4) == 0xE ? 3 : (*p >> 3) == 0x1E ? 4 : 0;
        if (length == 0) return false;
        char32_t c = length == 1 ? *p : *p & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;  // also stops at the terminator
            c = (c << 6) | (p[k] & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        p += length;
    }
    return true;
}
#endif

// True when the file, which it closes, is a compressed container: loading
// does not switch compression on for a container that is also encrypted, so
// the host restores it before saving.
bool IsCompressedContainer(FILE *file) {
    unsigned char header[16] = {};
    if (!file) return false;
    const size_t n = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return n == sizeof header && std::equal(header, header + 8, "!QZWQZW!") && header[12] != 0;
}

int Fail(const char *what, HRESULT hr) {
    std::fprintf(stderr, "edit_config: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return 1;
}

int EditConfig(const WCHAR *path, bool bCompressed) {
    // 1. A new, closed document.
    KivOwned<IKivXml> doc(GetLibXmlInterface());
    if (!doc) return Fail("GetLibXmlInterface", E_OUTOFMEMORY);

    // 2. Load the file; an encrypted container is decrypted with the key of
    //    its own file name.
    HRESULT hr = doc->LoadFile(path);
    if (FAILED(hr)) return Fail("LoadFile", hr);

    {
        // 3. The element, by XPath.
        IKivXmlNode *found = nullptr;
        hr = doc->GetNode(TEXT16("/config/server"), &found);
        if (FAILED(hr)) return Fail("GetNode /config/server", hr);
        KivOwned<IKivXmlNode> server(found);

        // 4. A numeric attribute: read, then write.
        IKivXmlAttribute *attribute = nullptr;
        hr = server->GetAttribute(TEXT16("port"), &attribute);
        if (FAILED(hr)) return Fail("GetAttribute port", hr);
        KivOwned<IKivXmlAttribute> port(attribute);
        const LONG value = port->GetLongValue();
        if (FAILED(port->isOK())) return Fail("GetLongValue", port->isOK());
        hr = port->SetLongValue(value + 1);
        if (FAILED(hr)) return Fail("SetLongValue", hr);

        // 5. The element's text.
        hr = server->SetText(TEXT16("edited"));
        if (FAILED(hr)) return Fail("SetText", hr);
        std::printf("port %d -> %d\n", static_cast<int>(value), static_cast<int>(value + 1));
    }  // the node and attribute objects are released here, before the document

    // 6. Save in the same mode and under the same name (the key of an
    //    encrypted container comes from that name).
    if (bCompressed) doc->SetCompression(TRUE);
    hr = doc->SaveFile(nullptr);
    if (FAILED(hr)) return Fail("SaveFile", hr);
    return 0;
    // 7. The document is released last, by its owner.
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: edit_config FILE\n");
        return 2;
    }
    return EditConfig(argv[1], IsCompressedContainer(_wfopen(argv[1], L"rb")));
}
#else
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: edit_config FILE\n");
        return 2;
    }
    std::u16string path;
    if (!Widen(argv[1], path)) {
        std::fprintf(stderr, "edit_config: the file name is not UTF-8\n");
        return 2;
    }
    return EditConfig(path.c_str(), IsCompressedContainer(std::fopen(argv[1], "rb")));
}
#endif
