// What the commands that change a document share: loading it for the
// change and saving it back, choosing the elements to change, and the
// values and names they write.
#ifndef ORVANE_TOOL_CHANGE_H
#define ORVANE_TOOL_CHANGE_H

#include <string>
#include <utility>
#include <vector>

#include "Selection.h"
#include "Session.h"
#include "StorageMode.h"

// The start of a change: a file is locked for the whole cycle and loaded, a
// stream is read. The storage options choose what standard output gets: a
// file keeps its mode, so they are refused for one.
void LoadToChange(Session &session, const std::string &file, const ModeOptions &output);

// Saves the file back with the signals that end the tool held off: one
// received meanwhile ends it once the save is whole, with no temporary
// file left beside.
void SaveWhole(Session &session);

// The end of a change: a file is saved back in its mode; a stream's
// document goes to standard output, plain XML unless the storage options
// say otherwise.
void SaveChange(Session &session, const std::string &file, const ModeOptions &output);

// Why nothing has the attribute name: the element path names, or none of
// the several elements it matches.
std::string NoAttribute(const std::string &path, bool bSeveral, const std::string &name);

// How many of a command's matches it changes: the only one, each (--all)
// or the first (--first); more than one without either is refused before
// anything changes. what names the matches ("elements", "attributes").
LONG CountToChange(LONG matches, const std::string &xpath, bool bAll, bool bFirst, const std::string &verb,
                   const std::string &what);

// The elements of a selection that set, rm, add and rename change.
struct Targets {
    std::vector<NodeHandle> nodes;
    LONG matches = 0;
};

Targets ChooseTargets(const Selection &selection, const std::string &xpath, const std::string &file, bool bAll,
                      bool bFirst, const std::string &verb);

// Notes that of several matches each or the first was changed.
void NoteTargets(LONG matches, size_t changed, const std::string &xpath, const std::string &done,
                 const std::string &what = "elements");

// What is wrong with a name for a new element or attribute, or "": an XML
// name with one colon at most, which then follows a namespace prefix.
std::string XmlNameFault(const std::string &name);

void SetText(IKivXmlNode &node, const std::string &text, const std::string &xpath);

// Sets an element's attribute, adding it when the element has none of that
// name.
void SetAttribute(Session &session, IKivXmlNode &node, const std::string &name, const std::string &value,
                  const std::string &xpath);

// What set and add write: texts and NAME=VALUE assignments from the
// command line, and values read from files or standard input.
struct SetValues {
    std::vector<std::string> texts, attrs, textFiles, attrFiles;

    std::vector<std::string> Texts() const;
    std::vector<std::pair<std::string, std::string>> Attributes() const;
};

#endif
