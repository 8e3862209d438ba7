/*
 * Writes to standard output and standard error. While a NamedLines lives, each line and note is
 * prefixed with the name it sets. Print keeps whether a line is open across calls, so output split
 * over several calls is still prefixed once per line. PrintDocument saves binary storage modes
 * through a memory-only scratch file and prints its bytes.
 */
#include "Output.h"

#include <cstdio>

#include "DeferredSignals.h"
#include "ScratchFile.h"
#include "host/Host.h"

namespace {

// The name lines start with ("" : none), and whether the next character
// printed starts a line.
std::string g_lineName;
bool g_bLineStart = true;

}  // namespace

void Print(const std::string &text) {
    if (g_lineName.empty()) return host::Write(stdout, text);
    std::string named;
    for (const char c : text) {
        // g_bLineStart carries over between calls. With the name a.xml, Print("x\ny") writes
        // a.xml:x and a.xml:y, and a later Print("z") continues that last line without a prefix.
        if (g_bLineStart) named += g_lineName + ":";
        named += c;
        g_bLineStart = c == '\n';
    }
    host::Write(stdout, named);
}

void Note(const std::string &text) {
    // A note that starts with "NAME:" already, such as a.xml:3:4: reason, is written unprefixed.
    // Any other note gets "a.xml: ".
    const bool bNamed = g_lineName.empty() || text.compare(0, g_lineName.size() + 1, g_lineName + ":") == 0;
    host::Write(stderr, "orvane: " + (bNamed ? "" : g_lineName + ": ") + text + "\n");
}

NamedLines::NamedLines(const std::string &name) {
    g_lineName = name;
    // Each new name starts at a line start, even if the previous output left a line open.
    g_bLineStart = true;
}

NamedLines::~NamedLines() { g_lineName.clear(); }

bool NamedLines::Active() { return !g_lineName.empty(); }

void PrintDocument(Session &session, const StorageMode &storage) {
    // Plain XML needs no file: the text comes from memory.
    if (!storage.bCompress && !storage.bEncrypt) return Print(session.Text());
    if (storage.bEncrypt && !session.HasKeyFile())
        throw ToolError(kExitUsage, "an encrypted container takes its key from the name of the file it is stored "
                                    "in: write it to that file, give its secret key file with --key-file, or give "
                                    "--no-encrypt or --plain for standard output");
    // The key check runs first, so a key problem is reported even on a terminal.
    if (host::IsTerminal(stdout))
        throw ToolError(kExitUsage, std::string(storage.bCompress ? "a compressed" : "an encrypted") +
                                        " document is binary and is not written to a terminal: redirect standard "
                                        "output to a file or a pipe, or give --plain");
    std::string bytes;
    {
        const DeferredSignals deferred;
        const ScratchFile scratch("document", "", true);
        session.SaveAs(scratch.path(), storage);
        bytes = scratch.Read();
    }
    DeferredSignals::ThrowIfPending();
    Print(bytes);
}
