/* A host written in C11 against the public headers: loads the library at
 * run time (LoadLibraryW on Windows, dlopen elsewhere), finds the plain
 * exports by name and calls the document, node and attribute interfaces
 * through their lpVtbl tables. The slot of every operation is pinned below
 * by number, so a header that moved one would not compile here: the slot
 * numbers are the binary contract with hosts built long ago. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <orvane/KivXml.h>

#if defined(_WIN32)
/* UTF-16 literals: WCHAR is wchar_t, UTF-16 on Windows. */
#define U16(text) L##text
#else
#include <dlfcn.h>
/* Elsewhere the u prefix makes char16_t literals, so each literal is a run of UTF-16 units that
   string_is can compare unit by unit with what the library returns. */
#define U16(text) u##text
#endif

/* Fails the build unless the function pointer of an operation sits at its slot times the pointer
   size. For example, GetRootNode at slot 5 is byte 20 of the table on a 32-bit build and byte 40
   on a 64-bit one. */
#define PIN_SLOT(interface, operation, slot)                                         \
    _Static_assert(offsetof(struct interface##Vtbl, operation) == (slot) * sizeof(void *), \
                   #interface "::" #operation " is slot " #slot)
/* Pins the size of the whole table, which catches an operation appended after the last pinned
   slot; the slot checks alone would let that through. */
#define PIN_SLOT_COUNT(interface, count) \
    _Static_assert(sizeof(struct interface##Vtbl) == (count) * sizeof(void *), #interface " has " #count " slots")

PIN_SLOT(IKivXml, LoadFile, 0);
PIN_SLOT(IKivXml, LoadFromText, 1);
PIN_SLOT(IKivXml, Create, 2);
PIN_SLOT(IKivXml, SaveFile, 3);
PIN_SLOT(IKivXml, GetNode, 4);
PIN_SLOT(IKivXml, GetRootNode, 5);
PIN_SLOT(IKivXml, SetEncryption, 6);
PIN_SLOT(IKivXml, SetCompression, 7);
PIN_SLOT(IKivXml, Release, 8);
#if defined(ORVANE_EDITION_X86)
/* The x86 edition has two more operations after Release, so its table holds 11 slots; every other
   build ends at Release with 9. */
PIN_SLOT(IKivXml, DumpDocInMemory, 9);
PIN_SLOT(IKivXml, GetDumpText, 10);
PIN_SLOT_COUNT(IKivXml, 11);
#else
PIN_SLOT_COUNT(IKivXml, 9);
#endif

/* Twenty node slots, Release and isOK last. */
PIN_SLOT(IKivXmlNode, GetName, 0);
PIN_SLOT(IKivXmlNode, SetName, 1);
PIN_SLOT(IKivXmlNode, AddChild, 2);
PIN_SLOT(IKivXmlNode, GetChildCount, 3);
PIN_SLOT(IKivXmlNode, GetXPath, 4);
PIN_SLOT(IKivXmlNode, GetChildAt, 5);
PIN_SLOT(IKivXmlNode, GetFirstChild, 6);
PIN_SLOT(IKivXmlNode, GetNextChild, 7);
PIN_SLOT(IKivXmlNode, RemoveChild, 8);
PIN_SLOT(IKivXmlNode, GetAttributeCount, 9);
PIN_SLOT(IKivXmlNode, GetFirstAttribute, 10);
PIN_SLOT(IKivXmlNode, GetNextAttribute, 11);
PIN_SLOT(IKivXmlNode, GetAttributeAt, 12);
PIN_SLOT(IKivXmlNode, GetAttribute, 13);
PIN_SLOT(IKivXmlNode, AddAttribute, 14);
PIN_SLOT(IKivXmlNode, RemoveAttribute, 15);
PIN_SLOT(IKivXmlNode, GetText, 16);
PIN_SLOT(IKivXmlNode, SetText, 17);
PIN_SLOT(IKivXmlNode, Release, 18);
PIN_SLOT(IKivXmlNode, isOK, 19);
PIN_SLOT_COUNT(IKivXmlNode, 20);

/* Ten attribute slots; the getters come before their setters. */
PIN_SLOT(IKivXmlAttribute, GetStringValue, 0);
PIN_SLOT(IKivXmlAttribute, GetLongValue, 1);
PIN_SLOT(IKivXmlAttribute, GetLong64Value, 2);
PIN_SLOT(IKivXmlAttribute, SetStringValue, 3);
PIN_SLOT(IKivXmlAttribute, SetLongValue, 4);
PIN_SLOT(IKivXmlAttribute, SetLong64Value, 5);
PIN_SLOT(IKivXmlAttribute, GetName, 6);
PIN_SLOT(IKivXmlAttribute, SetName, 7);
PIN_SLOT(IKivXmlAttribute, Release, 8);
PIN_SLOT(IKivXmlAttribute, isOK, 9);
PIN_SLOT_COUNT(IKivXmlAttribute, 10);

/* A CKivString is the one automation string it holds. */
_Static_assert(sizeof(CKivString) == sizeof(BSTR), "CKivString is one automation string");

/* Pointer types for the four exports fetched by name; main casts each AnyFunction to one of these
   before calling it. */
typedef IKivXml *(*GetLibXmlInterfaceFn)(void);
typedef void (*SetSinkFn)(KivLogSink sink, void *context);
typedef void(ORVANE_CALL *FreeStringFn)(BSTR bstr);
typedef unsigned int(ORVANE_CALL *StringLenFn)(BSTR bstr);

/* Totals printed by main, whose exit status is 0 only when failed stays 0. */
static int passed, failed;
/* Raised by count_errors. main zeroes it after the two first loads, so the later check counts only
   what the node and attribute exercises log. */
static int errors_logged;
/* Set in main before anything frees or measures a string; string_is calls both through these. */
static FreeStringFn free_string;
static StringLenFn string_len;

static void check(int condition, const char *what) {
    if (condition) {
        ++passed;
    } else {
        ++failed;
        printf("FAILED: %s\n", what);
    }
}

/* Counts only messages of kind 0, which main treats as errors; every other kind is ignored. */
static void count_errors(void *context, int kind, const char16_t *text) {
    (void)context;
    (void)text;
    if (kind == 0) ++errors_logged;
}

/* The library and the automation-string functions: on Windows the system's
 * (oleaut32), elsewhere the library's own. A function found by name comes
 * as void (*)(void), which converts to the function's own type. */
typedef void (*AnyFunction)(void);
#if defined(_WIN32)
/* The UTF-8 path becomes UTF-16 for LoadLibraryW. A path longer than MAX_PATH units fails the
   conversion and returns NULL without a message. */
static void *open_library(const char *path) {
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH)) return NULL;
    HMODULE library = LoadLibraryW(wide);
    if (!library) fprintf(stderr, "LoadLibraryW failed: %lu\n", (unsigned long)GetLastError());
    return library;
}
static AnyFunction find(void *library, const char *name) {
    return (AnyFunction)GetProcAddress((HMODULE)library, name);
}
/* Ignores the library handle and takes the automation-string functions from oleaut32 on each call. */
static AnyFunction find_string_function(void *library, const char *name) {
    (void)library;
    return find(LoadLibraryW(L"oleaut32.dll"), name);
}
#else
/* RTLD_NOW resolves every symbol of the library at load time, so an unresolved one fails here
   rather than at its first call. */
static void *open_library(const char *path) {
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) fprintf(stderr, "dlopen: %s\n", dlerror());
    return library;
}
/* POSIX lets the data pointer dlsym gives become a function pointer. */
static AnyFunction find(void *library, const char *name) {
    /* Copying the bytes turns the data pointer into a function pointer without a direct cast. A
       name dlsym cannot find gives NULL, which main rejects. */
    AnyFunction function;
    void *symbol = dlsym(library, name);
    memcpy(&function, &symbol, sizeof function);
    return function;
}
/* Outside Windows the library exports its own SysFreeString and SysStringLen. */
static AnyFunction find_string_function(void *library, const char *name) { return find(library, name); }
#endif

/* Whether `text`, a string an operation returned, is `expected`; the
 * string is freed. */
static int string_is(BSTR text, const WCHAR *expected) {
    /* Counts the expected units up to the NUL, then compares the length from string_len and the
       raw units. A NULL text counts as different, and the text is freed in every case, so a caller
       must not free it again. */
    size_t length = 0;
    while (expected[length]) ++length;
    int same = text != NULL && string_len(text) == length && memcmp(text, expected, length * sizeof(WCHAR)) == 0;
    free_string(text);
    return same;
}

/* Node operations on <config><server port="8080">primary</server><b/></config>. */
static void exercise_nodes(IKivXml *doc) {
    /* missing starts as its own address, which is not NULL. The later check therefore proves that
       a failed GetNode writes NULL rather than leaving the out value alone. */
    IKivXmlNode *root = NULL, *server = NULL, *child = NULL, *missing = (IKivXmlNode *)&missing;
    check(doc->lpVtbl->GetRootNode(doc, &root) == S_OK && root != NULL, "GetRootNode hands out the root");
    if (!root) return;
    check(string_is(root->lpVtbl->GetName(root), U16("config")), "node GetName");
    /* Two element children: server and b. */
    check(root->lpVtbl->GetChildCount(root) == 2, "GetChildCount counts element children");
    check(root->lpVtbl->isOK(root) == S_OK, "node isOK");

    check(doc->lpVtbl->GetNode(doc, U16("config/server"), &server) == S_OK && server != NULL, "GetNode finds by XPath");
    /* This lookup is meant to log: it is the single error main expects after both exercises. */
    check(doc->lpVtbl->GetNode(doc, U16("/config/none"), &missing) == E_FAIL && missing == NULL,
          "GetNode reports a path that selects nothing");
    if (!server) return;
    check(string_is(server->lpVtbl->GetXPath(server), U16("/config/server")), "GetXPath");
    check(string_is(server->lpVtbl->GetText(server), U16("primary")), "GetText");
    check(server->lpVtbl->SetText(server, U16("backup")) == S_OK &&
              string_is(server->lpVtbl->GetText(server), U16("backup")),
          "SetText");

    /* GetFirstChild starts the node's own child cursor and GetNextChild advances it, so these
       calls must keep this order. */
    check(root->lpVtbl->GetFirstChild(root, &child) == S_OK && string_is(child->lpVtbl->GetName(child), U16("server")),
          "GetFirstChild");
    child->lpVtbl->Release(child);
    check(root->lpVtbl->GetNextChild(root, &child) == S_OK && string_is(child->lpVtbl->GetName(child), U16("b")),
          "GetNextChild");
    check(child->lpVtbl->SetName(child, U16("renamed")) == S_OK &&
              string_is(child->lpVtbl->GetName(child), U16("renamed")),
          "node SetName");
    child->lpVtbl->Release(child);
    /* Past the last child the cursor returns E_INVALIDARG and writes NULL. */
    check(root->lpVtbl->GetNextChild(root, &child) == E_INVALIDARG && child == NULL, "GetNextChild past the end");
    /* The new child follows server and b, which is why GetChildAt and RemoveChild below use index
       2. */
    check(root->lpVtbl->AddChild(root, U16("added"), &child) == S_OK &&
              string_is(child->lpVtbl->GetXPath(child), U16("/config/added")),
          "AddChild");
    child->lpVtbl->Release(child);
    check(root->lpVtbl->GetChildAt(root, 2, &child) == S_OK && string_is(child->lpVtbl->GetName(child), U16("added")),
          "GetChildAt");
    child->lpVtbl->Release(child);
    /* Removing index 2 takes the added child away, and the count is back to 2. */
    check(root->lpVtbl->RemoveChild(root, 2) == S_OK && root->lpVtbl->GetChildCount(root) == 2, "RemoveChild");

    server->lpVtbl->Release(server);
    root->lpVtbl->Release(root);
}

/* Attribute access through the node and attribute interfaces. */
static void exercise_attributes(IKivXml *doc) {
    IKivXmlNode *server = NULL;
    IKivXmlAttribute *port = NULL, *attribute = NULL;
    /* Relies on exercise_nodes leaving /config/server in place, with its text now backup. */
    if (doc->lpVtbl->GetNode(doc, U16("/config/server"), &server) != S_OK) return;
    check(server->lpVtbl->GetAttributeCount(server) == 1, "GetAttributeCount");
    check(server->lpVtbl->GetAttribute(server, U16("port"), &port) == S_OK && port != NULL, "GetAttribute");
    if (port) {
        check(port->lpVtbl->GetLongValue(port) == 8080, "GetLongValue");
        check(port->lpVtbl->SetLongValue(port, -8443) == S_OK &&
                  string_is(port->lpVtbl->GetStringValue(port), U16("-8443")),
              "SetLongValue, GetStringValue");
        /* 1099511627776 is 2^40, beyond a 32-bit LONG, so it needs the 64-bit pair. */
        check(port->lpVtbl->SetLong64Value(port, 1099511627776LL) == S_OK &&
                  port->lpVtbl->GetLong64Value(port) == 1099511627776LL,
              "SetLong64Value, GetLong64Value");
        /* The full-width digits four and two must read as 42. */
        check(port->lpVtbl->SetStringValue(port, U16("\uff14\uff12")) == S_OK && port->lpVtbl->GetLongValue(port) == 42,
              "SetStringValue, GetLongValue of full-width digits");
        /* After the rename the attribute is called p, and GetFirstAttribute below must find that
           name. */
        check(port->lpVtbl->SetName(port, U16("p")) == S_OK && string_is(port->lpVtbl->GetName(port), U16("p")),
              "attribute SetName, GetName");
        check(port->lpVtbl->isOK(port) == S_OK, "attribute isOK");
        port->lpVtbl->Release(port);
    }
    check(server->lpVtbl->GetFirstAttribute(server, &attribute) == S_OK &&
              string_is(attribute->lpVtbl->GetName(attribute), U16("p")),
          "GetFirstAttribute");
    attribute->lpVtbl->Release(attribute);
    /* The out value is set to its own address. Past the end GetNextAttribute returns E_FAIL and
       leaves it untouched, unlike GetNextChild, which returns E_INVALIDARG and writes NULL. */
    attribute = (IKivXmlAttribute *)&attribute;
    check(server->lpVtbl->GetNextAttribute(server, &attribute) == E_FAIL && attribute == (IKivXmlAttribute *)&attribute,
          "GetNextAttribute past the end");
    /* A new attribute reads as a single space. */
    check(server->lpVtbl->AddAttribute(server, U16("n"), &attribute) == S_OK &&
              string_is(attribute->lpVtbl->GetStringValue(attribute), U16(" ")),
          "AddAttribute");
    attribute->lpVtbl->Release(attribute);
    /* The added attribute comes after p, at index 1. */
    check(server->lpVtbl->GetAttributeAt(server, 1, &attribute) == S_OK &&
              string_is(attribute->lpVtbl->GetName(attribute), U16("n")),
          "GetAttributeAt");
    attribute->lpVtbl->Release(attribute);
    check(server->lpVtbl->RemoveAttribute(server, U16("n")) == S_OK && server->lpVtbl->GetAttributeCount(server) == 1,
          "RemoveAttribute");
    server->lpVtbl->Release(server);
}

/* The text of the node at `path`, compared with `expected`. */
static int node_text_is(IKivXml *doc, const WCHAR *path, const WCHAR *expected) {
    /* A path that selects nothing gives 0. The node is released after its text is compared. */
    IKivXmlNode *node = NULL;
    if (doc->lpVtbl->GetNode(doc, path, &node) != S_OK) return 0;
    int same = string_is(node->lpVtbl->GetText(node), expected);
    node->lpVtbl->Release(node);
    return same;
}

/* The edited document saved, plain and then compressed, and loaded back. */
static void exercise_files(IKivXml *doc) {
    /* The same file in the working directory: the wide name goes to the library and the narrow one
       to remove. */
    static const char file_name[] = "orvane_c_host.xml";
    static const WCHAR wide_file_name[] = U16("orvane_c_host.xml");
    IKivXmlNode *root = NULL;
    check(doc->lpVtbl->SaveFile(doc, wide_file_name) == S_OK, "SaveFile writes the edited document");
    check(doc->lpVtbl->LoadFile(doc, wide_file_name) == S_OK && node_text_is(doc, U16("/config/server"), U16("backup")),
          "LoadFile reads the saved edit");
    doc->lpVtbl->SetCompression(doc, TRUE);
    /* A NULL name saves to the file loaded last, here orvane_c_host.xml, now compressed; the
       following LoadFile must read it back. */
    check(doc->lpVtbl->SaveFile(doc, NULL) == S_OK, "SaveFile(NULL) writes the file loaded, compressed");
    check(doc->lpVtbl->LoadFile(doc, wide_file_name) == S_OK && node_text_is(doc, U16("/config/server"), U16("backup")),
          "LoadFile reads the compressed file");
    /* Create writes a fresh file under the same name and replaces the document with a single root
       named fresh. */
    check(doc->lpVtbl->Create(doc, wide_file_name, U16("fresh"), &root) == S_OK &&
              string_is(root->lpVtbl->GetName(root), U16("fresh")),
          "Create writes a new file and hands out its root");
    if (root) root->lpVtbl->Release(root);
    remove(file_name);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void *library = open_library(argv[1]);
    if (!library) return 1;
    /* Each found function is cast to its own pointer type before use. */
    GetLibXmlInterfaceFn get_interface = (GetLibXmlInterfaceFn)find(library, "GetLibXmlInterface");
    SetSinkFn set_sink = (SetSinkFn)find(library, "KivLogSetSink");
    free_string = (FreeStringFn)find_string_function(library, "SysFreeString");
    string_len = (StringLenFn)find_string_function(library, "SysStringLen");
    check(get_interface && set_sink && free_string && string_len, "plain export names");
    /* All four exports are needed: the string functions are used by every string check. */
    if (!get_interface || !set_sink || !free_string || !string_len) return 1;
    /* The sink is set before the first load, so every message of the run reaches count_errors. */
    set_sink(count_errors, NULL);

    IKivXml *doc = get_interface();
    check(doc != NULL, "GetLibXmlInterface returns a document");
    if (!doc) return 1;

    check(doc->lpVtbl->LoadFromText(doc, U16("<config><name>x</name></config>")) == S_OK, "LoadFromText loads");
    check(errors_logged == 0, "a good load logs nothing");
    /* Broken XML is refused with E_INVALIDARG and logs exactly one error. */
    check(doc->lpVtbl->LoadFromText(doc, U16("<config>")) == E_INVALIDARG, "LoadFromText refuses broken XML");
    check(errors_logged == 1, "a failed load logs one error");
    check(doc->lpVtbl->LoadFromText(doc, U16("<config><server port=\"8080\">primary</server><b/></config>")) == S_OK,
          "LoadFromText loads again");
    /* Clears the one error from the broken load. */
    errors_logged = 0;
    exercise_nodes(doc);
    exercise_attributes(doc);
    check(errors_logged == 1, "only the path that selects nothing logs");
    exercise_files(doc);
    /* é is loaded for the dump check below. */
    check(doc->lpVtbl->LoadFromText(doc, U16("<a>\u00e9</a>")) == S_OK, "LoadFromText loads once more");

#if defined(ORVANE_EDITION_X86)
    {
        /* A CKivString holds a single automation string, so it starts empty with bstrText NULL. */
        CKivString dump = {NULL};
        /* libxml2 writes é as a character reference, after a declaration with no encoding. */
        static const WCHAR expected[] = U16("<?xml version=\"1.0\"?>\n<a>&#xE9;</a>\n");
        check(doc->lpVtbl->DumpDocInMemory(doc) == TRUE, "DumpDocInMemory produces a dump");
        check(doc->lpVtbl->GetDumpText(doc, &dump) == S_OK && dump.bstrText != NULL,
              "GetDumpText fills the caller's string");
        /* string_is also frees the dump text. */
        check(string_is(dump.bstrText, expected), "the dump text is the serialised document");
    }
#endif

    doc->lpVtbl->Release(doc);
    /* The sink is removed only after the document is released. */
    set_sink(NULL, NULL);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
