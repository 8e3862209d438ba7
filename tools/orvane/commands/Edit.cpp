// edit: the document's text in the user's editor, saved back in the
// file's own mode when it changed and is well-formed.
#include "commands/Commands.h"

#include <memory>

#include <zlib.h>

#include "DeferredSignals.h"
#include "HostText.h"
#include "Output.h"
#include "ScratchFile.h"
#include "host/Host.h"

namespace {

// Asks on the terminal whether to edit again; no terminal means no.
bool AskToEditAgain() {
    if (!host::IsTerminal(stdin)) return false;
    host::Write(stderr, "Edit again? [Y/n] ");
    char answer[64];
    const bool bAnswered = std::fgets(answer, sizeof answer, stdin) != nullptr;
    DeferredSignals::ThrowIfPending();
    return bAnswered && answer[0] != 'n' && answer[0] != 'N';
}

// The scratch file takes the document's name, so that an editor that
// chooses its syntax by extension sees XML.
std::string ScratchName(const std::string &file) {
    const std::string name = host::Utf8(host::Path(file).filename());
    return host::Path(name).extension() == ".xml" ? name : name + ".xml";
}

// text as a gzip file.
std::string Gzip(const std::string &text) {
    z_stream stream = {};
    // 15 window bits, and 16 for a gzip header and trailer.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ToolError(kExitFile, "cannot compress the edited text: out of memory");
    const std::unique_ptr<z_stream, int (*)(z_stream *)> owned(&stream, deflateEnd);
    std::string gzip(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(gzip.data());
    stream.avail_out = static_cast<uInt>(gzip.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw ToolError(kExitFile, "cannot compress the edited text");
    gzip.resize(stream.total_out);
    return gzip;
}

// Makes the edited text the document and returns ""; otherwise returns
// the library's reason for refusing it, at the line and column of the file
// the editor was given where the reason has a place in the text. Text that
// is not UTF-8 is refused first: the host side of the interfaces is UTF-8.
// The library writes a gzip XML file only for a document read from one, so
// the text of such a file goes in through a gzip copy of it, beside the
// scratch file.
std::string TakeEditedText(Session &session, const std::string &file, const std::string &edited) {
    if (!IsUtf8(edited)) return "the edited text is not UTF-8: keep the declaration's encoding=\"UTF-8\"";
    if (!session.storage().bGzipFile) {
        if (session.Replace(edited)) return "";
    } else {
        const ScratchFile packed(ScratchName(file) + ".gz", Gzip(edited), false);
        if (session.ReplaceFromFile(packed.path())) return "";
    }
    const LibraryFailure failure = session.LastFailure();
    const std::string located = failure.Located(ScratchName(file));
    return located.empty() ? "the edited text is refused: " + failure.reason : located;
}

class Edit : public Command {
public:
    CLI::App *Define(CLI::App &app, ToolOptions &tool) override {
        CLI::App *command = app.add_subcommand(
            "edit", std::string("Edit the document's text in ") + host::kEditorHelp +
                        " and save it back in the file's mode. " + host::kPrivateTextHelp);
        command->add_option("FILE", m_file, "Document or container")->check(Utf8NameFault)->required();
        AddKeyName(*command, tool);
        return command;
    }

    int Run(Session &session) override {
        session.LoadForChange(m_file);
        const std::string original = session.Text();
        const DeferredSignals signals;
        // Only an encrypted file's text is kept off the disk: the others' text
        // is on the disk already.
        const ScratchFile scratch(ScratchName(m_file), original, session.storage().bEncrypt);
        for (;;) {
            host::RunEditor(scratch.path());
            const std::string edited = scratch.Read();
            if (edited == original) {
                Note("no changes; '" + m_file + "' is left as it was");
                return kExitOk;
            }
            const std::string refused = TakeEditedText(session, m_file, edited);
            if (refused.empty()) break;
            Note(refused);
            if (!AskToEditAgain()) throw ToolError(kExitFile, "nothing saved; '" + m_file + "' is left as it was");
        }
        session.SaveInPlace();
        return kExitOk;
    }

private:
    std::string m_file;
};

}  // namespace

std::unique_ptr<Command> EditCommand() { return std::make_unique<Edit>(); }
