/*
 * Turns the mode a file was found in into three storage flags and lets command-line flags override
 * them. Of reads the found FileMode; AddTo registers the five flags with CLI11; Apply then
 * rewrites a found mode with whatever was given.
 */
#include "StorageMode.h"

StorageMode StorageMode::Of(const FileMode &mode) {
    StorageMode storage;
    storage.bGzipFile = mode.kind == FileMode::kGzip;
    // A gzip file counts as compressed too, so writing it as a container keeps the compression.
    storage.bCompress = storage.bGzipFile || (mode.kind == FileMode::kContainer && mode.info.dwCompressed);
    storage.bEncrypt = mode.kind == FileMode::kContainer && mode.info.dwEncrypted;
    return storage;
}

void ModeOptions::AddTo(CLI::App &command, const std::string &encryptHelp, const std::string &group) {
    CLI::Option *plain =
        command.add_flag("--plain", m_bPlain, "Write plain XML: no compression, no encryption")->group(group);
    CLI::Option *compress =
        command.add_flag("--compress", m_bCompress, "Store gzip-compressed in a container")->group(group);
    CLI::Option *noCompress =
        command.add_flag("--no-compress", m_bNoCompress, "Store without compression")->group(group);
    CLI::Option *encrypt = command.add_flag("--encrypt", m_bEncrypt, encryptHelp)->group(group);
    CLI::Option *noEncrypt = command.add_flag("--no-encrypt", m_bNoEncrypt, "Store without encryption")->group(group);
    // CLI11 rejects a contradicting pair such as "--plain --encrypt" while parsing, which is why
    // Apply may return at once on m_bPlain.
    plain->excludes(compress)->excludes(noCompress)->excludes(encrypt)->excludes(noEncrypt);
    compress->excludes(noCompress);
    encrypt->excludes(noEncrypt);
}

bool ModeOptions::Given() const { return m_bPlain || m_bCompress || m_bNoCompress || m_bEncrypt || m_bNoEncrypt; }

StorageMode ModeOptions::Apply(StorageMode mode) const {
    if (m_bPlain) return StorageMode{};
    // A change of compression makes a gzip file a container or plain XML; so
    // does encryption, which only a container holds.
    if (m_bCompress || m_bNoCompress || m_bEncrypt) mode.bGzipFile = false;
    // At most one flag of each pair can be set, so the order of these lines does not matter. A
    // gzip file given --encrypt becomes {compress, encrypt}, a compressed encrypted container;
    // --no-encrypt alone keeps it a gzip file.
    if (m_bCompress) mode.bCompress = true;
    if (m_bNoCompress) mode.bCompress = false;
    if (m_bEncrypt) mode.bEncrypt = true;
    if (m_bNoEncrypt) mode.bEncrypt = false;
    return mode;
}
