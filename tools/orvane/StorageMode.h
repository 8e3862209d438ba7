// How a document is stored: the mode its file was found in, and the mode a
// command writes, which keeps the found one unless told otherwise.
#ifndef ORVANE_TOOL_STORAGEMODE_H
#define ORVANE_TOOL_STORAGEMODE_H

#include <string>

#include <CLI/CLI.hpp>

#include "FileMode.h"

struct StorageMode {
    bool bCompress = false;
    bool bEncrypt = false;
    // Plain XML in a gzip file, not a container: kept as found, never chosen.
    bool bGzipFile = false;

    static StorageMode Of(const FileMode &mode);
};

// The options that change a mode. Each option names one change, so that a
// protection is dropped only by name.
class ModeOptions {
public:
    // Adds --plain, --compress, --no-compress, --encrypt and --no-encrypt,
    // with the ones that contradict each other excluded, to the group of
    // the command's help given. encryptHelp says where the key comes from.
    void AddTo(CLI::App &command, const std::string &encryptHelp, const std::string &group = "Options");
    StorageMode Apply(StorageMode mode) const;
    // Whether any of them was given.
    bool Given() const;

private:
    bool m_bPlain = false, m_bCompress = false, m_bNoCompress = false, m_bEncrypt = false, m_bNoEncrypt = false;
};

#endif
