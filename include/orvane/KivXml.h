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
//  - Every object handed out is new and owned by the caller, who destroys it
//    with its Release() (KivOwned.h has owners that do). Node and attribute
//    objects outlive neither their document's next load nor its release:
//    they point into its tree.
//  - Every failure is also reported through the log (KivLogSetSink).
#ifndef ORVANE_KIVXML_H
#define ORVANE_KIVXML_H

#include "KivString.h"

// One line per operation: what it does, and where it has one, its trap.
// Each stores its result for isOK() (the document excepted, which has no
// isOK()). An object that could not find its element or attribute is never
// handed out.

struct IKivXmlAttribute {
    // The value, entities resolved (a default from the DTD counts); NULL once the attribute is gone.
    virtual BSTR ORVANE_CALL GetStringValue() = 0;                 // 0
    // The value read as a decimal, saturated at the limits; text without digits gives 0, so ask isOK().
    virtual LONG ORVANE_CALL GetLongValue() = 0;                   // 1
    // As GetLongValue, in 64 bits.
    virtual LONGLONG ORVANE_CALL GetLong64Value() = 0;             // 2
    // Sets the value (a character XML cannot carry is refused); an attribute removed meanwhile is
    // created again, last on the element.
    virtual HRESULT ORVANE_CALL SetStringValue(LPCWSTR pstrValue) = 0;  // 3
    // Sets the value as a decimal (same rule as SetStringValue).
    virtual HRESULT ORVANE_CALL SetLongValue(LONG lValue) = 0;     // 4
    // Sets the value as a 64-bit decimal (same rule as SetStringValue).
    virtual HRESULT ORVANE_CALL SetLong64Value(LONGLONG llValue) = 0;   // 5
    // The name the object holds: it answers even after the attribute was removed from the element.
    virtual BSTR ORVANE_CALL GetName() = 0;                        // 6
    // Moves the value to the new name, an XML name (last, unless the element has that name: it takes
    // the value in place).
    virtual HRESULT ORVANE_CALL SetName(LPCWSTR pstrName) = 0;     // 7
    // Destroys the object, not the attribute.
    virtual void ORVANE_CALL Release() = 0;                        // 8
    // The result of the last operation on this object.
    virtual HRESULT ORVANE_CALL isOK() = 0;                        // 9

protected:
    ~IKivXmlAttribute() = default;
};

struct IKivXmlNode {
    // The element's name as written; the prefix is included under namespace bindings (see
    // KivXmlSetSelectionNamespaces), and only the local name is given without them.
    virtual BSTR ORVANE_CALL GetName() = 0;                                            // 0
    // Renames the element to an XML name; neither traced nor stored for isOK(), and a name with a colon
    // makes later lookups of the element and its descendants by path fail.
    virtual HRESULT ORVANE_CALL SetName(LPCWSTR pstrNewName) = 0;                      // 1
    // Appends a new empty element named by an XML name, without namespace (under namespace bindings, see
    // KivXmlSetSelectionNamespaces, in the namespace they give the name); it stays even when no object can
    // be made for it.
    virtual HRESULT ORVANE_CALL AddChild(LPCWSTR pstrName, IKivXmlNode **ppNode) = 0;  // 2
    // Element children only: text, CDATA, comments and processing instructions take no index.
    virtual LONG ORVANE_CALL GetChildCount() = 0;                                      // 3
    // The element's node path in libxml2's form, for example "/r/a[2]", written whole.
    virtual BSTR ORVANE_CALL GetXPath() = 0;                                           // 4
    // The element child at lIndex, from 0; past the end E_INVALIDARG.
    virtual HRESULT ORVANE_CALL GetChildAt(LONG lIndex, IKivXmlNode **ppNode) = 0;     // 5
    // Starts an enumeration of the element children at the first.
    virtual HRESULT ORVANE_CALL GetFirstChild(IKivXmlNode **ppNode) = 0;               // 6
    // The next element child; the end shows as E_INVALIDARG, and the cursor moves on regardless.
    virtual HRESULT ORVANE_CALL GetNextChild(IKivXmlNode **ppNode) = 0;                // 7
    // Removes and frees the element child at lIndex with all it holds; objects standing for it or
    // anything inside it must not be used again.
    virtual HRESULT ORVANE_CALL RemoveChild(LONG lIndex) = 0;                          // 8
    // The element's attributes; namespace declarations are not among them.
    virtual LONG ORVANE_CALL GetAttributeCount() = 0;                                  // 9
    // Starts an enumeration of the attributes at the first.
    virtual HRESULT ORVANE_CALL GetFirstAttribute(IKivXmlAttribute **ppAttribute) = 0; // 10
    // The next attribute; the end shows as E_FAIL with *ppAttribute left as it was.
    virtual HRESULT ORVANE_CALL GetNextAttribute(IKivXmlAttribute **ppAttribute) = 0;  // 11
    // The attribute at lIndex, from 0; past the end E_FAIL with *ppAttribute left as it was.
    virtual HRESULT ORVANE_CALL GetAttributeAt(LONG lIndex, IKivXmlAttribute **ppAttribute) = 0;     // 12
    // The attribute of that name; a missing one is E_FAIL and NULL.
    virtual HRESULT ORVANE_CALL GetAttribute(LPCWSTR pstrName, IKivXmlAttribute **ppAttribute) = 0;  // 13
    // A new attribute valued " " (one blank), last; an existing one of that name gets the blank in place.
    virtual HRESULT ORVANE_CALL AddAttribute(LPCWSTR pstrName, IKivXmlAttribute **ppAttribute) = 0;  // 14
    // Removes the attribute of that name; E_FAIL when there is none.
    virtual HRESULT ORVANE_CALL RemoveAttribute(LPCWSTR pstrName) = 0;                 // 15
    // The first text or CDATA child's content without trailing TAB and LF; "" when there is none.
    virtual BSTR ORVANE_CALL GetText() = 0;                                            // 16
    // Replaces the first text or CDATA child's content literally (markup stays text, a character XML
    // cannot carry is refused); an empty element gets a text child, but one holding only other nodes
    // fails with E_FAIL.
    virtual HRESULT ORVANE_CALL SetText(LPCWSTR pstrText) = 0;                         // 17
    // Destroys the object, not the element.
    virtual void ORVANE_CALL Release() = 0;                                            // 18
    // The result of the last operation on this object (SetName excepted).
    virtual HRESULT ORVANE_CALL isOK() = 0;                                            // 19

protected:
    ~IKivXmlNode() = default;
};

struct IKivXml {
    // Loads plain XML, gzip XML or a container; the document held before is closed first, even when
    // loading then fails.
    virtual HRESULT ORVANE_CALL LoadFile(LPCWSTR pstrXMLFile) = 0;          // 0
    // Parses UTF-16 text; the document then has no file, so SaveFile(NULL) has no target.
    virtual HRESULT ORVANE_CALL LoadFromText(LPCWSTR pstrText) = 0;         // 1
    // Writes a new file of a declaration and an empty root, in the protection the settings give, and
    // hands out the root; the root name goes in verbatim.
    virtual HRESULT ORVANE_CALL Create(LPCWSTR pstrXMLFile, LPCWSTR pstrRootName,
                                       IKivXmlNode **ppRootNode) = 0;       // 2
    // Replaces the file as a whole, keeping its permissions and following a link to it (a failed save
    // leaves it as it was); NULL writes to the file last loaded or created, in the mode the settings give.
    virtual HRESULT ORVANE_CALL SaveFile(LPCWSTR pstrXMLFile) = 0;          // 3
    // The first element in document order that the XPath selects; a path without a leading "/" is
    // anchored at the root ("a/b" reads "/a/b"), and a backslash is refused.
    virtual HRESULT ORVANE_CALL GetNode(LPCWSTR pstrNodePath, IKivXmlNode **ppNode) = 0;  // 4
    // The root element.
    virtual HRESULT ORVANE_CALL GetRootNode(IKivXmlNode **ppNode) = 0;      // 5
    // Encrypts the next saves (key of the file's name); needs a document open.
    virtual void ORVANE_CALL SetEncryption(BOOL bEncryption) = 0;           // 6
    // Compresses the next saves; needs a document open. Loading a compressed container switches it
    // on, a compressed and encrypted one does not.
    virtual void ORVANE_CALL SetCompression(BOOL bCompression) = 0;         // 7
    // Destroys the document; release its node and attribute objects first.
    virtual void ORVANE_CALL Release() = 0;                                 // 8
#if defined(ORVANE_EDITION_X86)
    // Serialises the document into memory: TRUE when a dump was produced.
    virtual BOOL ORVANE_CALL DumpDocInMemory() = 0;                         // 9
    // The text of the last dump (not of the current tree).
    virtual HRESULT ORVANE_CALL GetDumpText(CKivString &strText) = 0;       // 10
#endif

protected:
    ~IKivXml() = default;
};

// Log sink. kind: 0 error, 1 entry trace, 2 exit trace. text is the whole
// message as NUL-terminated UTF-16, valid during the call only. A NULL sink
// restores the default: each error written to standard error as one line,
// traces dropped.
typedef void (*KivLogSink)(void *context, int kind, const char16_t *text);

extern "C" {
// A new, closed document object, or NULL when it cannot be made.
ORVANE_API IKivXml *GetLibXmlInterface();
ORVANE_API void KivLogSetSink(KivLogSink sink, void *context);

// The open document as XML text, made in memory: nothing is written to any
// file. It is serialised as a plain save writes it, but declared UTF-8 (the
// encoding a host writes the text in) with every character as it is, where
// a save of a document declared otherwise, or not at all, writes that
// encoding or character references. NULL when pXml is NULL, no document is
// open or memory runs out.
ORVANE_API BSTR KivXmlGetText(IKivXml *pXml);

// The name whose key encrypts and decrypts the containers this document
// object loads, saves and creates from now on, instead of each file's own
// name: a container renamed outside the library opens under its old name,
// and saves back keep that key. Only the last component of a path counts.
// NULL goes back to each file's own name. The setting outlives loads;
// E_POINTER for a NULL pXml, E_INVALIDARG for a name without a last
// component ("" or ending in a slash).
ORVANE_API HRESULT KivXmlSetKeyName(IKivXml *pXml, LPCWSTR pstrKeyName);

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

// The library's version, such as "0.1.0": major.minor.patch in ASCII.
ORVANE_API const char *KivXmlVersion();
}

#endif
