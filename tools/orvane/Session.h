// One document as the tool works on it: loads and saves with the library's
// reasons for what fails, keeps the library's log to itself unless asked to
// show it, saves in the mode the file was loaded in.
#ifndef ORVANE_TOOL_SESSION_H
#define ORVANE_TOOL_SESSION_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <orvane/KivOwned.h>
#include <orvane/KivXml.h>

#include "FileLock.h"
#include "FileMode.h"
#include "StorageMode.h"

// Exit statuses of the tool.
enum ExitStatus { kExitOk = 0, kExitNotFound = 1, kExitUsage = 2, kExitFile = 3 };

// A failure the tool reports on standard error and exits with.
class ToolError : public std::runtime_error {
public:
    ToolError(ExitStatus status, const std::string &message) : std::runtime_error(message), m_status(status) {}
    ExitStatus status() const { return m_status; }

private:
    ExitStatus m_status;
};

// Why the library refused the last load, save or lookup, in its words, and
// where in the text when the text is no well-formed XML (1-based; 0 when
// the failure has no place in a text).
struct LibraryFailure {
    std::string reason;
    long line = 0;
    long column = 0;

    // "name:line:column: reason" when the failure has a place in the text
    // that name stands for, as compilers write it; otherwise empty.
    std::string Located(const std::string &name) const;
};

using NodeHandle = KivOwned<IKivXmlNode>;
using AttributeHandle = KivOwned<IKivXmlAttribute>;

class Session {
public:
    explicit Session(bool bVerbose);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    IKivXml &document() { return *m_document; }

    // The file name whose key opens encrypted containers instead of their
    // own; the files loaded then keep that key when saved in place.
    void SetKeyName(const std::string &keyName);
    const std::string &keyName() const { return m_keyName; }
    // The secret key file that opens secret-keyed containers and keys every
    // encrypted save (--key-file, ORVANE_KEY_FILE); empty: none, the key of
    // the name again.
    void SetKeyFile(const std::string &keyFile);
    // Whether a secret key file keys the encrypted saves.
    bool HasKeyFile() const { return m_bKeyFile; }
    // Loads a file; throws ToolError with the library's reason. source,
    // when given, is what the user named for a copy at path: "-" for
    // standard input, or a pipe.
    void Load(const std::string &path, const std::string &source = "");
    // Locks the file (see FileLock) until the session ends, then loads it:
    // the start of a read-modify-write cycle.
    void LoadForChange(const std::string &path);
    // Locks a file the session is about to replace, unless it holds it.
    void Lock(const std::string &path);
    // The loaded file's mode.
    const StorageMode &storage() const { return m_storage; }
    // Saves to another file, in the mode given, with the key of that file's
    // own name, or of keyName when given (a file that takes another name
    // once it is saved).
    void SaveAs(const std::string &path, const StorageMode &storage, const std::string &keyName = "");
    // Saves back to the loaded file, in its mode and with its key.
    void SaveInPlace();
    // The document as XML text, made in memory.
    std::string Text();
    // Replaces the document by one parsed from text; false when the library
    // refuses it (LastFailure says why).
    bool Replace(const std::string &text);
    // Replaces the document by the one a file holds, as Load reads it (a
    // gzip file's compression is kept for the next save); false when the
    // file holds no document.
    bool ReplaceFromFile(const std::string &path);
    // The library's reason for the last failed load, save or lookup.
    LibraryFailure LastFailure();

    // Namespaces. Every load binds the document's own prefixes, and its root
    // element's default namespace both for plain element names and as the
    // prefix "_"; the bindings given here (prefix, URI) go over them.
    void SetNamespaces(const std::vector<std::pair<std::string, std::string>> &bindings);
    // The namespaces the loaded document declares, as xmlns='URI'
    // xmlns:p='URI'; empty when it declares none.
    const std::string &documentNamespaces() const { return m_documentNamespaces; }
    // A ToolError(kExitUsage) when xpath uses a prefix bound nowhere,
    // naming it and the bindings in force.
    void CheckPrefixes(const std::string &xpath) const;

    // The attribute of an element, or NULL.
    AttributeHandle Attribute(IKivXmlNode &node, const std::string &name);

private:
    static void Collect(void *context, int kind, const char16_t *text);
    void Save(const std::string &path, const StorageMode &storage);
    // Binds the loaded document's namespaces and the session's.
    void BindNamespaces();

    bool m_bVerbose;
    std::vector<std::string> m_messages;
    KivOwned<IKivXml> m_document;
    std::vector<FileLock> m_locks;
    std::string m_path;
    std::string m_keyName;
    bool m_bKeyFile = false;
    StorageMode m_storage;
    std::vector<std::pair<std::string, std::string>> m_namespaces;
    std::string m_documentNamespaces;
    // Every binding in force, in the form of m_documentNamespaces.
    std::string m_bindings;
};

#endif
