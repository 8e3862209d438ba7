#include "Output.h"

#include <cstdio>

#include "DeferredSignals.h"
#include "ScratchFile.h"
#include "host/Host.h"

void Print(const std::string &text) { host::Write(stdout, text); }

void Note(const std::string &text) { host::Write(stderr, "orvane: " + text + "\n"); }

void PrintDocument(Session &session, const StorageMode &storage) {
    if (!storage.bCompress && !storage.bEncrypt) return Print(session.Text());
    if (storage.bEncrypt)
        throw ToolError(kExitUsage, "an encrypted container takes its key from the name of the file it is stored "
                                    "in: write it to that file, or give --no-encrypt or --plain for standard output");
    if (host::IsTerminal(stdout))
        throw ToolError(kExitUsage, "a compressed document is binary and is not written to a terminal: redirect "
                                    "standard output to a file or a pipe, or give --plain");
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
