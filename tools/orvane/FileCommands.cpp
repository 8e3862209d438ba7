#include "FileCommands.h"

#include <filesystem>
#include <memory>

#include <zlib.h>

#include "DeferredSignals.h"
#include "HostText.h"
#include "Output.h"
#include "ScratchFile.h"
#include "StandIn.h"
#include "host/Host.h"

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------------ edit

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

}  // namespace

int Edit(Session &session, const std::string &file) {
    session.LoadForChange(file);
    const std::string original = session.Text();
    const DeferredSignals signals;
    // Only an encrypted file's text is kept off the disk: the others' text
    // is on the disk already.
    const ScratchFile scratch(ScratchName(file), original, session.storage().bEncrypt);
    for (;;) {
        host::RunEditor(scratch.path());
        const std::string edited = scratch.Read();
        if (edited == original) {
            Note("no changes; '" + file + "' is left as it was");
            return kExitOk;
        }
        const std::string refused = TakeEditedText(session, file, edited);
        if (refused.empty()) break;
        Note(refused);
        if (!AskToEditAgain()) throw ToolError(kExitFile, "nothing saved; '" + file + "' is left as it was");
    }
    session.SaveInPlace();
    return kExitOk;
}

// The new file is saved under a temporary name that is first a second name
// of the old file, so that the save gives it everything the old one is set
// up with (owner, group, permissions, access lists), and takes its name in
// one step; until then the target is as it was.
int Move(Session &session, const std::string &from, const std::string &target, bool bForce) {
    std::error_code error;
    const fs::path fromPath = host::Path(from);
    const std::string to =
        fs::is_directory(host::Path(target), error) ? host::Utf8(host::Path(target) / fromPath.filename()) : target;
    const fs::path toPath = host::Path(to);
    const bool bSame = fs::equivalent(fromPath, toPath, error);
    if (bSame && session.keyName().empty())
        throw ToolError(kExitUsage, "'" + from + "' and '" + to + "' are the same file");
    if (!bSame && fs::symlink_status(toPath, error).type() != fs::file_type::not_found && !bForce)
        throw ToolError(kExitFile, "'" + to + "' exists; give --force to replace it");
    session.LoadForChange(from);
    session.Lock(to);
    // A file whose bytes do not depend on its name keeps them: a rename is
    // atomic and keeps everything. Across file systems it is saved anew.
    if (!session.storage().bEncrypt && !bSame && host::Rename(from, to)) {
        host::FlushFolder(FolderOf(to));
        if (FolderOf(to) != FolderOf(from)) host::FlushFolder(FolderOf(from));
        return kExitOk;
    }
    const DeferredSignals signals;
    StandIn standIn(to, from);
    session.SaveAs(standIn.path(), session.storage(), host::Utf8(toPath.filename()));
    DeferredSignals::ThrowIfPending();
    standIn.TakeName(bSame || bForce);
    if (bSame) return kExitOk;
    if (!fs::remove(fromPath, error))
        throw ToolError(kExitFile, "'" + to + "' is written, but '" + from + "' cannot be removed: " + error.message());
    host::FlushFolder(FolderOf(from));
    return kExitOk;
}
