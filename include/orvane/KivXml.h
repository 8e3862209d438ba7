// Orvane: XML documents for host applications, over libxml2.
//
// A host calls GetLibXmlInterface for a document object and works through
// three interfaces. The order of the operations in each interface is the
// binary contract: hosts call them by slot position.
//
//  - Strings passed in are NUL-terminated UTF-16 and are not kept.
//  - Strings returned are automation strings (BSTR); free them with
//    SysFreeString.
//  - Operations return an HRESULT; those returning a string, a count or a
//    value return NULL or 0 on failure, and isOK() then gives the code.
//    Each operation's line below names the codes it gives besides S_OK;
//    any operation that allocates may also give E_OUTOFMEMORY.
//  - Every object handed out is new and owned by the caller, who destroys it
//    with its Release() (KivOwned.h has owners that do). Node and attribute
//    objects outlive neither their document's next load nor its release:
//    they point into its tree.
//  - Failures are reported through the log (KivLogSetSink), some loads and
//    saves excepted; KivXmlGetLastError gives the reason of every failed
//    load, save, create or lookup, logged or not.
#ifndef ORVANE_KIVXML_H
#define ORVANE_KIVXML_H

#include "KivString.h"

// Each interface is declared once for both languages, as COM headers
// declare theirs. In C++ it is a struct of pure virtual operations. In C it
// is a struct whose one member, lpVtbl, points to a table of function
// pointers in the same order, each taking the object first:
//
//   IKivXml *pXml = GetLibXmlInterface();
//   HRESULT hr = pXml->lpVtbl->LoadFromText(pXml, u"<r/>");
//   pXml->lpVtbl->Release(pXml);
//
// Both have the calling convention of ORVANE_CALL, so the slot numbers
// below are the binary contract in either language.
#if defined(__cplusplus)
#define ORVANE_BEGIN_INTERFACE(name) struct name {
#define ORVANE_END_INTERFACE(name) \
  protected:                       \
    ~name() = default;             \
    };
#define ORVANE_METHOD(type, name) virtual type ORVANE_CALL name
#define ORVANE_THIS void
#define ORVANE_THIS_
#define ORVANE_PURE = 0
#define ORVANE_REF &
#else
#define ORVANE_BEGIN_INTERFACE(name)     \
    typedef struct name name;            \
    struct name {                        \
        const struct name##Vtbl *lpVtbl; \
    };                                   \
    struct name##Vtbl {
#define ORVANE_END_INTERFACE(name) };
#define ORVANE_METHOD(type, name) type(ORVANE_CALL *name)
#define ORVANE_THIS ORVANE_INTERFACE *This
#define ORVANE_THIS_ ORVANE_INTERFACE *This,
#define ORVANE_PURE
#define ORVANE_REF *
#endif

// One line per operation: what it does, where it has one its trap, and its
// failure codes. Each stores its result for isOK() (the document excepted,
// which has no isOK()). An object that could not find its element or
// attribute is never handed out, so a host never meets the E_HANDLE such an
// object would give.

#define ORVANE_INTERFACE IKivXmlAttribute
ORVANE_BEGIN_INTERFACE(IKivXmlAttribute)
    // The value, entities resolved (a default from the DTD counts); NULL and E_FAIL once the attribute is
    // gone.
    ORVANE_METHOD(BSTR, GetStringValue)(ORVANE_THIS) ORVANE_PURE;                        // 0
    // The value read as a decimal, saturated at the limits. Text without digits gives 0 and S_OK, an
    // attribute that is gone 0 and E_FAIL: ask isOK().
    ORVANE_METHOD(LONG, GetLongValue)(ORVANE_THIS) ORVANE_PURE;                          // 1
    // As GetLongValue, in 64 bits.
    ORVANE_METHOD(LONGLONG, GetLong64Value)(ORVANE_THIS) ORVANE_PURE;                    // 2
    // Sets the value; an attribute removed meanwhile is created again, last on the element. E_POINTER
    // for NULL, E_INVALIDARG for a character XML cannot carry, E_FAIL when libxml2 cannot set it.
    ORVANE_METHOD(HRESULT, SetStringValue)(ORVANE_THIS_ LPCWSTR pstrValue) ORVANE_PURE;  // 3
    // Sets the value as a decimal (same rule as SetStringValue); E_FAIL when libxml2 cannot set it.
    ORVANE_METHOD(HRESULT, SetLongValue)(ORVANE_THIS_ LONG lValue) ORVANE_PURE;          // 4
    // Sets the value as a 64-bit decimal (same rule as SetStringValue); E_FAIL when libxml2 cannot set it.
    ORVANE_METHOD(HRESULT, SetLong64Value)(ORVANE_THIS_ LONGLONG llValue) ORVANE_PURE;   // 5
    // The name the object holds: it answers even after the attribute was removed from the element, and
    // is NULL only when memory runs out.
    ORVANE_METHOD(BSTR, GetName)(ORVANE_THIS) ORVANE_PURE;                               // 6
    // Moves the value to the new name, an XML name (last, unless the element has that name: it takes
    // the value in place). E_POINTER for NULL, E_INVALIDARG for no XML name, E_FAIL once the attribute
    // is gone or when libxml2 cannot set it.
    ORVANE_METHOD(HRESULT, SetName)(ORVANE_THIS_ LPCWSTR pstrName) ORVANE_PURE;          // 7
    // Destroys the object, not the attribute.
    ORVANE_METHOD(void, Release)(ORVANE_THIS) ORVANE_PURE;                               // 8
    // The result of the last operation on this object: S_OK or its failure code.
    ORVANE_METHOD(HRESULT, isOK)(ORVANE_THIS) ORVANE_PURE;                               // 9
ORVANE_END_INTERFACE(IKivXmlAttribute)
#undef ORVANE_INTERFACE

#define ORVANE_INTERFACE IKivXmlNode
ORVANE_BEGIN_INTERFACE(IKivXmlNode)
    // The element's name as written; the prefix is included under namespace bindings (see
    // KivXmlSetSelectionNamespaces), and only the local name is given without them. NULL only when
    // memory runs out.
    ORVANE_METHOD(BSTR, GetName)(ORVANE_THIS) ORVANE_PURE;                                                            // 0
    // Renames the element to an XML name; neither traced nor stored for isOK(), and a name with a colon
    // makes later lookups of the element and its descendants by path fail. E_INVALIDARG for NULL or no
    // XML name.
    ORVANE_METHOD(HRESULT, SetName)(ORVANE_THIS_ LPCWSTR pstrNewName) ORVANE_PURE;                                    // 1
    // Appends a new empty element named by an XML name, without namespace (under namespace bindings, see
    // KivXmlSetSelectionNamespaces, in the namespace they give the name). E_POINTER for a NULL argument,
    // E_INVALIDARG for no XML name or a 258th level (no load takes one), E_FAIL when the element cannot
    // be added or no object can be made for it (it stays then); *ppNode is NULL on failure.
    ORVANE_METHOD(HRESULT, AddChild)(ORVANE_THIS_ LPCWSTR pstrName, IKivXmlNode **ppNode) ORVANE_PURE;                // 2
    // Element children only: text, CDATA, comments and processing instructions take no index. It does
    // not fail otherwise: 0 is no children.
    ORVANE_METHOD(LONG, GetChildCount)(ORVANE_THIS) ORVANE_PURE;                                                      // 3
    // The element's node path in libxml2's form, for example "/r/a[2]", written whole; NULL and E_FAIL
    // when libxml2 makes none.
    ORVANE_METHOD(BSTR, GetXPath)(ORVANE_THIS) ORVANE_PURE;                                                           // 4
    // The element child at lIndex, from 0; past the end E_INVALIDARG, a negative index E_FAIL, and E_FAIL
    // when the child has no node object (see SetName). E_POINTER for NULL; *ppNode is NULL on failure.
    ORVANE_METHOD(HRESULT, GetChildAt)(ORVANE_THIS_ LONG lIndex, IKivXmlNode **ppNode) ORVANE_PURE;                   // 5
    // Starts an enumeration of the element children at the first: GetChildAt(0), so E_INVALIDARG when
    // there is none. E_POINTER for NULL.
    ORVANE_METHOD(HRESULT, GetFirstChild)(ORVANE_THIS_ IKivXmlNode **ppNode) ORVANE_PURE;                             // 6
    // The next element child; the end shows as E_INVALIDARG, and the cursor moves on regardless.
    // E_POINTER for NULL; otherwise as GetChildAt.
    ORVANE_METHOD(HRESULT, GetNextChild)(ORVANE_THIS_ IKivXmlNode **ppNode) ORVANE_PURE;                              // 7
    // Removes and frees the element child at lIndex with all it holds; objects standing for it or
    // anything inside it must not be used again. E_INVALIDARG when there is no child at lIndex (a
    // negative one included) or it has no node object, the tree then staying as it was.
    ORVANE_METHOD(HRESULT, RemoveChild)(ORVANE_THIS_ LONG lIndex) ORVANE_PURE;                                        // 8
    // The element's attributes; namespace declarations are not among them. It does not fail otherwise:
    // 0 is no attributes.
    ORVANE_METHOD(LONG, GetAttributeCount)(ORVANE_THIS) ORVANE_PURE;                                                  // 9
    // Starts an enumeration of the attributes at the first: GetAttributeAt(0), so E_FAIL when there is
    // none. E_POINTER for NULL.
    ORVANE_METHOD(HRESULT, GetFirstAttribute)(ORVANE_THIS_ IKivXmlAttribute **ppAttribute) ORVANE_PURE;               // 10
    // The next attribute; the end shows as E_FAIL with *ppAttribute left as it was. E_POINTER for NULL.
    ORVANE_METHOD(HRESULT, GetNextAttribute)(ORVANE_THIS_ IKivXmlAttribute **ppAttribute) ORVANE_PURE;                // 11
    // The attribute at lIndex, from 0; past the end E_FAIL with *ppAttribute left as it was, a negative
    // index E_FAIL and NULL. E_POINTER for NULL.
    ORVANE_METHOD(HRESULT, GetAttributeAt)(ORVANE_THIS_ LONG lIndex, IKivXmlAttribute **ppAttribute) ORVANE_PURE;     // 12
    // The attribute of that name; a missing one is E_FAIL and NULL. E_POINTER for a NULL argument.
    ORVANE_METHOD(HRESULT, GetAttribute)(ORVANE_THIS_ LPCWSTR pstrName, IKivXmlAttribute **ppAttribute) ORVANE_PURE;  // 13
    // A new attribute valued " " (one blank), last; an existing one of that name gets the blank in place.
    // E_POINTER for a NULL argument; E_INVALIDARG for no XML name, and for a new one beyond 5,000
    // attributes and namespace declarations, which no load takes; E_FAIL when libxml2 cannot set it or
    // no object can be made for it (it stays then). *ppAttribute is NULL on failure.
    ORVANE_METHOD(HRESULT, AddAttribute)(ORVANE_THIS_ LPCWSTR pstrName, IKivXmlAttribute **ppAttribute) ORVANE_PURE;  // 14
    // Removes the attribute of that name; E_FAIL when there is none, E_POINTER for NULL.
    ORVANE_METHOD(HRESULT, RemoveAttribute)(ORVANE_THIS_ LPCWSTR pstrName) ORVANE_PURE;                               // 15
    // The first text or CDATA child's content as stored, markup-like characters included, without
    // trailing TAB and LF; a text that is a whole CDATA section written out as text ("<![CDATA[",
    // content, "]]>") gives the content. "" when there is none; NULL and E_FAIL for a text child that
    // libxml2 holds no content for.
    ORVANE_METHOD(BSTR, GetText)(ORVANE_THIS) ORVANE_PURE;                                                            // 16
    // Replaces the first text or CDATA child's content literally (markup stays text); an empty element
    // gets a text child, but one holding only other nodes fails with E_FAIL. E_POINTER for NULL,
    // E_INVALIDARG for a character XML cannot carry or a text beyond the 10,000,000 UTF-8 bytes a load
    // takes.
    ORVANE_METHOD(HRESULT, SetText)(ORVANE_THIS_ LPCWSTR pstrText) ORVANE_PURE;                                       // 17
    // Destroys the object, not the element.
    ORVANE_METHOD(void, Release)(ORVANE_THIS) ORVANE_PURE;                                                            // 18
    // The result of the last operation on this object (SetName excepted): S_OK or its failure code.
    ORVANE_METHOD(HRESULT, isOK)(ORVANE_THIS) ORVANE_PURE;                                                            // 19
ORVANE_END_INTERFACE(IKivXmlNode)
#undef ORVANE_INTERFACE

#define ORVANE_INTERFACE IKivXml
ORVANE_BEGIN_INTERFACE(IKivXml)
    // Loads plain XML, gzip XML or a container; the document held before is closed first, even when
    // loading then fails. E_INVALIDARG for NULL (which closes nothing), for a text that is no well-formed
    // XML, and for a container whose payload is none or is not what its header announces. E_FAIL, not
    // logged, for a file that cannot be opened or holds fewer than 8 bytes, and for a container whose
    // header is cut short, sets neither flag or announces more bytes than the file or the decrypted
    // payload holds, or that does not decrypt under its key. The x86 edition reads a file it cannot
    // open or probe as plain XML: E_INVALIDARG, or S_OK for a short document.
    ORVANE_METHOD(HRESULT, LoadFile)(ORVANE_THIS_ LPCWSTR pstrXMLFile) ORVANE_PURE;                                                // 0
    // Parses UTF-16 text; the document then has no file, so SaveFile(NULL) has no target. E_INVALIDARG
    // for NULL (which closes nothing) and for a text that is no well-formed XML.
    ORVANE_METHOD(HRESULT, LoadFromText)(ORVANE_THIS_ LPCWSTR pstrText) ORVANE_PURE;                                               // 1
    // Writes a new file of a declaration and an empty root, in the protection the settings give, and
    // hands out the root. E_POINTER for a NULL argument. A root name that is no XML name fails with
    // E_FAIL, closes the document and writes nothing; a save that fails is E_FAIL too.
    ORVANE_METHOD(HRESULT, Create)(ORVANE_THIS_ LPCWSTR pstrXMLFile, LPCWSTR pstrRootName, IKivXmlNode **ppRootNode) ORVANE_PURE;  // 2
    // Replaces the file as a whole, keeping its permissions and following a link to it (a failed save
    // leaves it as it was); NULL writes to the file last loaded or created, in the mode the settings give.
    // E_HANDLE when no document is open. A save that fails is E_FAIL, but E_HANDLE in the encrypted
    // modes when the new file cannot be made or take the target's place.
    ORVANE_METHOD(HRESULT, SaveFile)(ORVANE_THIS_ LPCWSTR pstrXMLFile) ORVANE_PURE;                                                // 3
    // The first element in document order that the XPath selects; a path without a leading "/" is
    // anchored at the root ("a/b" reads "/a/b"). E_POINTER for a NULL argument, E_INVALIDARG for a path
    // holding a backslash, E_HANDLE when no document is open, E_FAIL when the path selects no element or
    // is no XPath.
    ORVANE_METHOD(HRESULT, GetNode)(ORVANE_THIS_ LPCWSTR pstrNodePath, IKivXmlNode **ppNode) ORVANE_PURE;                          // 4
    // The root element. E_POINTER for NULL, E_HANDLE when no document is open.
    ORVANE_METHOD(HRESULT, GetRootNode)(ORVANE_THIS_ IKivXmlNode **ppNode) ORVANE_PURE;                                            // 5
    // Encrypts the next saves (key of the file's name); needs a document open, and without one only
    // logs.
    ORVANE_METHOD(void, SetEncryption)(ORVANE_THIS_ BOOL bEncryption) ORVANE_PURE;                                                 // 6
    // Compresses the next saves; needs a document open, and without one only logs. Loading a compressed
    // container switches it on, a compressed and encrypted one does not.
    ORVANE_METHOD(void, SetCompression)(ORVANE_THIS_ BOOL bCompression) ORVANE_PURE;                                               // 7
    // Destroys the document; release its node and attribute objects first.
    ORVANE_METHOD(void, Release)(ORVANE_THIS) ORVANE_PURE;                                                                         // 8
#if defined(ORVANE_EDITION_X86)
    // Serialises the document into memory: TRUE when a dump was produced, FALSE (not logged) when no
    // document is open or libxml2 cannot serialise it.
    ORVANE_METHOD(BOOL, DumpDocInMemory)(ORVANE_THIS) ORVANE_PURE;                                                                 // 9
    // The text of the last dump (not of the current tree), empty when there is none; S_OK.
    ORVANE_METHOD(HRESULT, GetDumpText)(ORVANE_THIS_ CKivString ORVANE_REF strText) ORVANE_PURE;                                   // 10
#endif
ORVANE_END_INTERFACE(IKivXml)
#undef ORVANE_INTERFACE

#undef ORVANE_BEGIN_INTERFACE
#undef ORVANE_END_INTERFACE
#undef ORVANE_METHOD
#undef ORVANE_THIS
#undef ORVANE_THIS_
#undef ORVANE_PURE
#undef ORVANE_REF

// Log sink. kind: 0 error, 1 entry trace, 2 exit trace. text is the whole
// message as NUL-terminated UTF-16, valid during the call only. A NULL sink
// restores the default: each error written to standard error as one line,
// traces dropped.
typedef void (*KivLogSink)(void *context, int kind, const char16_t *text);

ORVANE_BEGIN_C_EXPORTS
// A new, closed document object, or NULL when it cannot be made.
ORVANE_API IKivXml *GetLibXmlInterface(void);
ORVANE_API void KivLogSetSink(KivLogSink sink, void *context);

// The open document as XML text, made in memory: nothing is written to any
// file. It is serialised as a plain save writes it, but declared UTF-8 (the
// encoding a host writes the text in) with every character as it is, where
// a save of a document declared otherwise, or not at all, writes that
// encoding or character references. NULL when pXml is NULL, no document is
// open, libxml2 cannot serialise it or memory runs out.
ORVANE_API BSTR KivXmlGetText(IKivXml *pXml);

// The name whose key encrypts and decrypts the containers this document
// object loads, saves and creates from now on, instead of each file's own
// name: a container renamed outside the library opens under its old name,
// and saves back keep that key. Only the last component of a path counts.
// NULL goes back to each file's own name. The setting outlives loads;
// E_POINTER for a NULL pXml, E_INVALIDARG for a name without a last
// component ("" or ending in a slash).
ORVANE_API HRESULT KivXmlSetKeyName(IKivXml *pXml, LPCWSTR pstrKeyName);

// A secret key of cbKey = 32 bytes that encrypts the containers this
// document object saves from now on, instead of the key of the file's name,
// and decrypts the containers saved with it (any other container still
// opens under the key of its name). Such a container is marked in its
// header so that a reader without secret keys refuses it, authenticates
// its header, and opens under any file name: renames and copies need no
// key name (docs/format.md has the format). A load of one fails as a
// container that does not decrypt (E_FAIL) when no secret or another one
// is set, and KivXmlGetLastError says that it needs its secret key. NULL
// pKey clears the secret: the next encrypted save is keyed by the name
// again. The setting outlives loads; E_POINTER for a NULL pXml,
// E_INVALIDARG when cbKey is not 32.
ORVANE_API HRESULT KivXmlSetSecretKey(IKivXml *pXml, const BYTE *pKey, DWORD cbKey);

// KivXmlSetSecretKey with the key a key file holds: exactly 32 raw bytes,
// or 64 hexadecimal digits followed by at most one line end. A key file
// others may read or write is refused, as ssh refuses such private keys: on
// POSIX one its group or others have any permission for, on Windows one
// whose access list lets Everyone, Authenticated Users or Users read,
// write or change its access, or that has no access list.
// E_INVALIDARG for a NULL path, a key file that is not private or holds no
// key, E_FAIL when it cannot be opened; KivXmlGetLastError gives the
// reason. A failure leaves the secret as it was.
ORVANE_API HRESULT KivXmlSetSecretKeyFile(IKivXml *pXml, LPCWSTR pstrPath);

// What the next SaveFile of the open document writes: *pbEncryption TRUE
// for an encrypted container, *pbCompression TRUE when its bytes are gzip
// (a compressed container, or, unencrypted and without SetCompression, a
// gzip file as the document was read from). The settings as they stand
// after loads and SetCompression/SetEncryption, which need not be what was
// last asked for: a load of a compressed and encrypted container leaves
// compression as it was, SetEncryption(FALSE) ends encryption only once a
// key was made for a save or load. S_OK; E_POINTER for a NULL argument,
// E_HANDLE when no document is open.
ORVANE_API HRESULT KivXmlGetProtection(IKivXml *pXml, BOOL *pbCompression, BOOL *pbEncryption);

// Why the last failed load, save, create or lookup of this document object
// failed (LoadFile, LoadFromText, Create, SaveFile, GetNode, GetRootNode,
// KivXmlSetSecretKeyFile), in words, with the place in the text where the
// failure has one: for a file, the system's own words ("No such file or
// directory", "Is a directory", "Permission denied"), for a text that is no
// well-formed XML libxml2's message with its line and column (both 1-based),
// for a container what does not add up ("the header announces 96 bytes and the
// file holds 80", "the container does not decrypt under the name 'app.cfg'"),
// or the bound a load ran into. The designed log messages stay as they are, and
// so do the failures they leave silent; this has the reason of every one.
// *plLine and *plColumn are 0 where the failure has no place in a text; either
// pointer may be NULL.
// S_OK with a new string the caller frees with SysFreeString; S_FALSE with NULL
// and 0 when the last of those operations succeeded (or none ran); E_POINTER
// for a NULL pXml or pbstrReason, E_OUTOFMEMORY.
ORVANE_API HRESULT KivXmlGetLastError(IKivXml *pXml, BSTR *pbstrReason, LONG *plLine, LONG *plColumn);

// The memory a tree that this document object loads (LoadFile, LoadFromText,
// and so Create) may take, in bytes, counted on its nodes and text as they
// are built; a load that would need more fails with its usual code and
// message, and KivXmlGetLastError says so. 0 goes back to the default: the
// larger of 256 MiB and 64 times the bytes the document is read from (the
// file's, compressed or not; the text's in UTF-8). A few kilobytes of gzip
// can inflate to millions of elements: the budget keeps such a file from
// taking the machine's memory. S_OK; E_POINTER for a NULL pXml,
// E_INVALIDARG for a negative llBytes.
ORVANE_API HRESULT KivXmlSetMemoryBudget(IKivXml *pXml, LONGLONG llBytes);

// Namespaces. Without these settings a path knows no namespace prefix, an
// unprefixed name selects only elements in no namespace, and elements with
// a prefixed name have no node object. With either setting on, GetNode,
// KivXmlEvaluate and the node objects' own lookups read paths under
// namespace bindings:
//  - a bound prefix selects elements of its namespace: p:item;
//  - with a default element namespace, an unprefixed element name selects
//    elements of that namespace (attribute names without a prefix still
//    select attributes in no namespace). It is done by giving every
//    unprefixed element name test the reserved prefix "_orvane.default",
//    bound to that namespace, before the evaluation;
//  - node objects stand for every element, prefixed ones included; GetName
//    gives the name with its prefix, GetXPath a path that GetNode finds the
//    element by under the same bindings (a step that no binding can name is
//    written "*[k]");
//  - AddChild("p:x") with p bound makes the element in p's namespace, and an
//    unprefixed name while a default element namespace is set makes it in
//    that namespace; each is declared on the new element unless it is in
//    scope already;
//  - a path that fails because of a prefix says so in its message.
// Both settings outlive loads and apply to the document open at once.

// Sets the host's bindings in the form of MSXML's SelectionNamespaces
// property: xmlns:p='uri' xmlns:q="uri2", separated by blanks, where
// xmlns='uri' sets the default element namespace (xmlns='' sets none). They
// go over the document's own (KivXmlUseDocumentNamespaces). NULL or ""
// clears them.
// E_POINTER for a NULL pXml; E_INVALIDARG for a malformed string, with a
// message naming the fault, the bindings then staying as they were.
ORVANE_API HRESULT KivXmlSetSelectionNamespaces(IKivXml *pXml, LPCWSTR pstrBindings);

// bUse TRUE: on each load, binds every prefix that the document declares on
// any element to its namespace (a prefix declared with two different
// namespaces is bound to neither, and the message of a path using it says
// so) and takes the root element's default namespace as the default element
// namespace. FALSE stops it. E_POINTER for a NULL pXml.
ORVANE_API HRESULT KivXmlUseDocumentNamespaces(IKivXml *pXml, BOOL bUse);

// The namespaces the open document declares, in the form
// KivXmlSetSelectionNamespaces reads: the root element's default namespace
// as xmlns='uri', then every prefix declared with one namespace only. ""
// for a document without any; NULL when pXml is NULL, no document is open
// or memory runs out.
ORVANE_API BSTR KivXmlGetDocumentNamespaces(IKivXml *pXml);

// What KivXmlInspectFile finds in a file. The header fields are the
// container header's, as stored (little-endian on disk), and zero for any
// other file.
typedef struct KIV_FILE_INFO {
    LONGLONG llFileSize;      // bytes in the file
    DWORD dwKind;             // KIV_FILE_PLAIN, KIV_FILE_GZIP, KIV_FILE_CONTAINER, KIV_FILE_SHORT_CONTAINER
    DWORD dwKeySource;        // KIV_KEY_NONE, KIV_KEY_FILE_NAME or KIV_KEY_SECRET
    HRESULT hrLoad;           // see KivXmlInspectFile
    DWORD dwHeaderSize;       // 36 as written; a load does not read it
    DWORD dwCompressed;       // nonzero: the payload is, or decrypts to, a gzip XML file
    DWORD dwEncrypted;        // nonzero: the payload is ciphertext; 2 under a secret key
    DWORD dwCompressedSize;   // bytes of the gzip file
    DWORD dwProbeSize;        // a compressed save's first (probe) size; a load does not read it
    DWORD dwCipherSize;       // bytes of ciphertext
    DWORD dwPlainSize;        // bytes the ciphertext decrypts to
} KIV_FILE_INFO;

// KIV_FILE_SHORT_CONTAINER starts with the container magic and ends inside
// the 36-byte header.
enum { KIV_FILE_PLAIN = 0, KIV_FILE_GZIP = 1, KIV_FILE_CONTAINER = 2, KIV_FILE_SHORT_CONTAINER = 3 };
enum { KIV_KEY_NONE = 0, KIV_KEY_FILE_NAME = 1, KIV_KEY_SECRET = 2 };

// Reads what a file's first bytes and, for a container, its header say,
// without a key and without reading the payload: plain XML (KIV_FILE_PLAIN,
// or KIV_FILE_GZIP when it starts as gzip) or a container (it starts with
// the container magic), its header's fields, the key it needs, and the
// verdict LoadFile reaches from them. pInfo->hrLoad is S_OK when LoadFile
// goes on to decrypt, inflate and parse the payload (or the plain file),
// which may still fail; otherwise it is the result LoadFile returns for the
// file (E_FAIL or E_INVALIDARG), reached on the same checks: a file too
// short to probe (x64), a container that ends inside its header, is marked
// neither compressed nor encrypted, announces more payload than follows the
// header or less than the file holds, or whose cipher, plain and compressed
// sizes disagree (the verdict a load reaches once the key fits). With
// pbstrReason, *pbstrReason receives the reason in the words
// KivXmlGetLastError gives after such a load (a string the caller frees
// with SysFreeString), or NULL when nothing is refused.
// S_OK when the file was read; E_FAIL, with the system's words in
// *pbstrReason and hrLoad E_FAIL, when it cannot be opened; E_INVALIDARG
// for a NULL pstrPath, E_POINTER for a NULL pInfo, E_OUTOFMEMORY.
ORVANE_API HRESULT KivXmlInspectFile(LPCWSTR pstrPath, KIV_FILE_INFO *pInfo, BSTR *pbstrReason);

// Validation of the open document as it was loaded. iKind says against
// what:
//  - KIV_VALIDATE_OWN_DTD: the DTD the document declares, its internal
//    subset and the file its system identifier names, looked for relative
//    to the file the document was loaded from; pstrSchema is not read;
//  - KIV_VALIDATE_DTD, KIV_VALIDATE_XML_SCHEMA, KIV_VALIDATE_RELAX_NG: the
//    DTD, XML Schema or RELAX NG schema (XML syntax) at the path pstrSchema.
// Nothing is fetched over the network: a DTD, entity, import or include
// named by a network address fails to load, and local files and the XML
// catalogs are read instead. The tree is validated as the load built it,
// so an error's line is the line of the text that was read, whatever the
// file's storage (for a container, of its payload); a tree edited since
// the load gives 0 for the elements added. The tree is left as it was.
// Each error goes to sink, in libxml2's words, or each warning when there
// is no error: pstrFile is NULL for the document itself, or names the DTD
// or schema the report is about; lLine is 1-based, 0 where the report has
// no line. The strings are valid during the call only.
// S_OK when the document is valid, S_FALSE when it is not (its errors
// given to sink). E_FAIL when the validation cannot start: the DTD or
// schema cannot be read, or, with KIV_VALIDATE_OWN_DTD, the document
// declares no DTD; sink then gets why, with pstrFile NULL for a document
// that declares none and the DTD's system identifier or the schema's path
// otherwise. E_POINTER for a NULL pXml or sink, E_INVALIDARG for another
// iKind or a NULL pstrSchema where one is read, E_HANDLE when no document
// is open.
#define KIV_VALIDATE_OWN_DTD 0
#define KIV_VALIDATE_DTD 1
#define KIV_VALIDATE_XML_SCHEMA 2
#define KIV_VALIDATE_RELAX_NG 3
typedef void (*KivXmlValidationSink)(void *context, const char16_t *pstrFile, LONG lLine,
                                     const char16_t *pstrMessage);
ORVANE_API HRESULT KivXmlValidate(IKivXml *pXml, int iKind, LPCWSTR pstrSchema, KivXmlValidationSink sink,
                                  void *pContext);

// The library's version, such as "0.1.0": major.minor.patch in ASCII.
ORVANE_API const char *KivXmlVersion(void);
ORVANE_END_C_EXPORTS

#endif
