/* A host in C:
 *
 *   hello FILE
 *
 * builds a small configuration from text, reads and edits it through the
 * document, node and attribute interfaces, saves it to FILE, loads FILE
 * into a second document and prints what that one holds. In C each
 * interface is reached through its lpVtbl table, the object passed first;
 * every object handed out is released and every string freed by the host.
 * It builds for Linux and for Windows, where the interfaces' strings are
 * wchar_t (windows.h) and the file name comes in as UTF-16 (wmain). */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvane/KivXml.h>

/* UTF-16 literals: wchar_t on Windows (windows.h types), char16_t elsewhere. */
#if defined(_WIN32)
#define TEXT16(text) L##text
#else
#define TEXT16(text) u##text
#endif

/* Prints a returned string as UTF-8 (text of the Basic Multilingual Plane
 * is enough here) and frees it. */
static void print_text(const char *label, BSTR text) {
    printf("%s: ", label);
    for (const WCHAR *p = text; p && *p; ++p) {
        const unsigned c = *p;
        if (c < 0x80) {
            putchar((int)c);
        } else if (c < 0x800) {
            putchar((int)(0xC0 | (c >> 6)));
            putchar((int)(0x80 | (c & 0x3F)));
        } else {
            putchar((int)(0xE0 | (c >> 12)));
            putchar((int)(0x80 | ((c >> 6) & 0x3F)));
            putchar((int)(0x80 | (c & 0x3F)));
        }
    }
    putchar('\n');
    SysFreeString(text);
}

static int fail(const char *what, HRESULT hr) {
    fprintf(stderr, "hello: %s failed (0x%08X)\n", what, (unsigned)hr);
    return 1;
}

/* Reads and edits the greeting, the version attribute and the children. */
static HRESULT edit(IKivXml *doc) {
    IKivXmlNode *greeting = NULL, *root = NULL, *added = NULL;
    IKivXmlAttribute *version = NULL;
    HRESULT hr = doc->lpVtbl->GetNode(doc, TEXT16("/config/greeting"), &greeting);
    if (FAILED(hr)) return hr;
    print_text("greeting", greeting->lpVtbl->GetText(greeting));
    hr = greeting->lpVtbl->SetText(greeting, TEXT16("Servus"));
    greeting->lpVtbl->Release(greeting);
    if (FAILED(hr)) return hr;

    hr = doc->lpVtbl->GetRootNode(doc, &root);
    if (FAILED(hr)) return hr;
    hr = root->lpVtbl->GetAttribute(root, TEXT16("version"), &version);
    if (SUCCEEDED(hr)) {
        const LONG lVersion = version->lpVtbl->GetLongValue(version);
        hr = version->lpVtbl->SetLongValue(version, lVersion + 1);
        printf("version %ld -> %ld\n", (long)lVersion, (long)lVersion + 1);
        version->lpVtbl->Release(version);
    }
    if (SUCCEEDED(hr)) hr = root->lpVtbl->AddChild(root, TEXT16("added"), &added);
    if (SUCCEEDED(hr)) {
        hr = added->lpVtbl->SetText(added, TEXT16("by a C host"));
        added->lpVtbl->Release(added);
    }
    root->lpVtbl->Release(root);
    return hr;
}

/* Loads the saved file into a new document and prints it. */
static int show(const WCHAR *path) {
    IKivXml *doc = GetLibXmlInterface();
    if (!doc) return fail("GetLibXmlInterface", E_OUTOFMEMORY);
    HRESULT hr = doc->lpVtbl->LoadFile(doc, path);
    if (SUCCEEDED(hr)) {
#if defined(ORVANE_EDITION_X86)
        /* The x86 edition dumps into a caller's string: in C, a struct of
         * the automation string it holds, which the host frees. */
        CKivString dump = {NULL};
        if (!doc->lpVtbl->DumpDocInMemory(doc)) hr = E_FAIL;
        if (SUCCEEDED(hr)) hr = doc->lpVtbl->GetDumpText(doc, &dump);
        if (SUCCEEDED(hr)) print_text("saved", dump.bstrText);
#else
        print_text("saved", KivXmlGetText(doc));
#endif
    }
    doc->lpVtbl->Release(doc);
    return FAILED(hr) ? fail("LoadFile", hr) : 0;
}

static int run(const WCHAR *path) {
    IKivXml *doc = GetLibXmlInterface();
    if (!doc) return fail("GetLibXmlInterface", E_OUTOFMEMORY);
    HRESULT hr =
        doc->lpVtbl->LoadFromText(doc, TEXT16("<config version=\"2\"><name>Orvane</name><greeting>Grüß dich</greeting></config>"));
    if (FAILED(hr)) {
        doc->lpVtbl->Release(doc);
        return fail("LoadFromText", hr);
    }
    hr = edit(doc);
    if (SUCCEEDED(hr)) hr = doc->lpVtbl->SaveFile(doc, path);
    doc->lpVtbl->Release(doc);
    if (FAILED(hr)) return fail("editing and saving", hr);
    return show(path);
}

#if defined(_WIN32)
int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hello FILE\n");
        return 2;
    }
    return run(argv[1]);
}
#else
/* The file name from the command line, in the locale's encoding, as UTF-16. */
static WCHAR *widen(const char *text) {
    const size_t size = strlen(text) + 1;
    WCHAR *wide = malloc(size * sizeof *wide);
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t n = 0;
    for (const char *p = text, *end = text + size; wide && p < end;) {
        const size_t used = mbrtoc16(&wide[n], p, (size_t)(end - p), &state);
        if (used == (size_t)-1 || used == (size_t)-2) {
            free(wide);
            return NULL;
        }
        /* (size_t)-3: the second unit of a surrogate pair, no byte read. */
        if (used != (size_t)-3) p += used == 0 ? 1 : used;
        ++n;
    }
    return wide;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hello FILE\n");
        return 2;
    }
    setlocale(LC_CTYPE, "");
    WCHAR *path = widen(argv[1]);
    if (!path) {
        fprintf(stderr, "hello: the file name is not text of this locale\n");
        return 2;
    }
    const int status = run(path);
    free(path);
    return status;
}
#endif
