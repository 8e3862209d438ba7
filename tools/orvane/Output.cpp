#include "Output.h"

#include <unistd.h>

#include <cstdio>

#include "DeferredSignals.h"
#include "ScratchFile.h"

void Print(const std::string &text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void Note(const std::string &text) { std::fprintf(stderr, "orvane: %s\n", text.c_str()); }

void PrintDocument(Session &session, const StorageMode &storage) {
    if (!storage.bCompress && !storage.bEncrypt) return Print(session.Text());
    if (storage.bEncrypt)
        throw ToolError(kExitUsage, "an encrypted container takes its key from the name of the file it is stored "
                                    "in: write it to that file, or give --no-encrypt or --plain for standard output");
    if (::isatty(STDOUT_FILENO))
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
