// Runs orvane.exe as a Windows user would, command after command, from one
// process: the rows of ToolCases.h, which the Linux tool runs too (every
// subcommand, every storage mode, non-ASCII file names and text, and the
// exit statuses of the errors), then what is Windows' own: the private
// folders, processes side by side, saves under way, and containers to and
// from the Linux tool.
//
//   orvane_tool_table [--compact] ORVANE.EXE WORK [FROM-LINUX TO-LINUX]
//
// WORK is an empty folder. --compact runs every command once, for a build
// whose every program start is costly (32-bit programs under emulation).
// With FROM-LINUX, the containers the Linux tool made there ("<mode>
// Grüße.xml", see tool-interop.sh) are converted, each in its own mode, into
// TO-LINUX ("<mode> Windows ü.xml") for the Linux tool to open.
//
// Run with --editor SOURCE FILE, the program is the editor of the edit rows:
// it checks that FILE is alone in a private folder of the tool's, then
// copies SOURCE over FILE. (Wine keeps no access list of a folder's, so the
// folder's access list is not checked here.)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ToolCases.h"

namespace {

std::wstring Wide(const std::string &utf8) {
    std::wstring out(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), static_cast<int>(out.size()));
    return out;
}

std::string Utf8(const std::wstring &wide) {
    std::string out(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), static_cast<int>(out.size()),
                        nullptr, nullptr);
    return out;
}

// The system's words for an error, as the library reports them: its own
// trailing blanks and full stop dropped.
std::string SystemWords(DWORD error) {
    wchar_t text[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  512, nullptr);
    while (length > 0 && std::wstring(L" .\r\n").find(text[length - 1]) != std::wstring::npos) --length;
    return Utf8(std::wstring(text, length));
}

std::string ReadAll(const std::wstring &path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::wstring &path, const std::string &bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quote(const std::wstring &argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

struct Handle {
    explicit Handle(HANDLE handle = nullptr) : h(handle) {}
    Handle(Handle &&other) noexcept : h(std::exchange(other.h, nullptr)) {}
    Handle &operator=(Handle &&other) noexcept {
        std::swap(h, other.h);
        return *this;
    }
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h) CloseHandle(h);
    }
    HANDLE h;
};

struct Result {
    DWORD status = 0;
    std::string out, err;
};

// Starts the command line with its standard streams in files of the folder
// streams (wine's own processes inherit handles: pipes would outlive the
// command); Collect waits for it and reads them.
struct Started {
    Handle process;
    std::wstring streams;
    std::string error;
};

Started Start(const std::wstring &commandLine, const std::string &input, const std::wstring &streams) {
    const std::wstring in = streams + L"\\in", out = streams + L"\\out", err = streams + L"\\err";
    WriteAll(in, input);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const Handle stdIn{CreateFileW(in.c_str(), GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr)};
    const Handle stdOut{CreateFileW(out.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr)};
    const Handle stdErr{CreateFileW(err.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr)};
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = stdIn.h;
    startup.hStdOutput = stdOut.h;
    startup.hStdError = stdErr.h;
    PROCESS_INFORMATION process = {};
    std::wstring line = commandLine;
    Started started;
    started.streams = streams;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        started.error = "cannot start: error " + std::to_string(GetLastError());
        return started;
    }
    CloseHandle(process.hThread);
    started.process.h = process.hProcess;
    return started;
}

Result Collect(const Started &started) {
    Result result;
    if (!started.process.h) {
        result.status = 0xFFFFFFFF;
        result.err = started.error;
        return result;
    }
    WaitForSingleObject(started.process.h, INFINITE);
    GetExitCodeProcess(started.process.h, &result.status);
    result.out = ReadAll(started.streams + L"\\out");
    result.err = ReadAll(started.streams + L"\\err");
    return result;
}

Result Run(const std::wstring &commandLine, const std::string &input, const std::wstring &streams) {
    return Collect(Start(commandLine, input, streams));
}

// --editor SOURCE FILE: FILE must be the only file in a new folder of the
// tool's under %LOCALAPPDATA%; then SOURCE becomes FILE's text.
int ActAsEditor(const std::wstring &source, const std::wstring &file) {
    const std::wstring folder = file.substr(0, file.find_last_of(L"\\/"));
    wchar_t profile[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", profile, MAX_PATH);
    const std::wstring expected = std::wstring(profile, length) + L"\\orvane-";
    size_t files = 0;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &entry))
        files += (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    if (folder.compare(0, expected.size(), expected) != 0 || files != 1) {
        std::fprintf(stderr, "editor: the file is not alone in a private folder under %%LOCALAPPDATA%%\n");
        return 6;
    }
    return CopyFileW(source.c_str(), file.c_str(), FALSE) ? 0 : 7;
}

// --interrupting-editor SOURCE FILE: presses Ctrl+C on the console it
// shares with the tool, then makes SOURCE FILE's text, as a user who
// interrupts something in the editor and then saves.
HANDLE g_ctrlC = nullptr;

BOOL WINAPI OnCtrlC(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    SetEvent(g_ctrlC);
    return TRUE;
}

int ActAsInterruptingEditor(const std::wstring &source, const std::wstring &file) {
    const Handle delivered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_ctrlC = delivered.h;
    SetConsoleCtrlHandler(OnCtrlC, TRUE);
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        std::fprintf(stderr, "editor: cannot press Ctrl+C: error %lu\n", GetLastError());
        return 8;
    }
    if (WaitForSingleObject(delivered.h, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "editor: the console delivered no Ctrl+C\n");
        return 9;
    }
    // Every process on the console gets the event on a thread of its own:
    // the tool's may come a moment after this one's.
    Sleep(1000);
    return CopyFileW(source.c_str(), file.c_str(), FALSE) ? 0 : 7;
}

// Counts one check and says what failed, on report.
struct Tally {
    void Check(bool bOk, const std::string &what) {
        if (bOk) {
            ++passed;
            return;
        }
        ++failed;
        std::fprintf(report, "FAILED: %s\n", what.c_str());
    }
    int Summary() const {
        std::fprintf(report, "orvane.exe: %d passed, %d failed\n", passed, failed);
        return failed == 0 ? 0 : 1;
    }
    FILE *report = stdout;
    int passed = 0, failed = 0;
};

// No private folder of the tool's is left in profile.
bool NoPrivateFolderIn(const std::wstring &profile) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((profile + L"\\orvane-*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return true;
    FindClose(search);
    return false;
}

// --console-edit ORVANE.EXE WORK, run on a console: edit with an editor that
// presses Ctrl+C. The tool leaves Ctrl+C to the editor, so it goes on,
// saves the editor's text and removes its private folder. The results go to
// WORK\report (a console shows text as it pleases).
int EditWithCtrlC(const std::wstring &tool, const std::wstring &work) {
    // The tool and this program share the console and its Ctrl+C: this one
    // goes on too.
    SetConsoleCtrlHandler(OnCtrlC, TRUE);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring streams = work + L"\\streams", profile = work + L"\\profile";
    CreateDirectoryW(streams.c_str(), nullptr);
    CreateDirectoryW(profile.c_str(), nullptr);
    SetEnvironmentVariableW(L"LOCALAPPDATA", profile.c_str());
    const std::wstring file = work + L"\\Strg+C ü.xml", source = work + L"\\edited ü.xml";
    WriteAll(source, "<config>nach Strg+C ✓</config>\n");
    const std::unique_ptr<FILE, int (*)(FILE *)> report(_wfopen((work + L"\\report").c_str(), L"w"), std::fclose);
    if (!report) return 2;
    Tally tally;
    tally.report = report.get();
    tally.Check(Run(Quote(tool) + L" create " + Quote(file) + L" config --encrypt", "", streams).status == 0,
                "orvane create");
    SetEnvironmentVariableW(L"EDITOR", (Quote(self) + L" --interrupting-editor " + Quote(source)).c_str());
    // Standard streams and all from the console.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring line = Quote(tool) + L" edit " + Quote(file);
    DWORD status = 0xFFFFFFFF;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        const Handle child(process.hProcess), thread(process.hThread);
        WaitForSingleObject(child.h, INFINITE);
        GetExitCodeProcess(child.h, &status);
    }
    SetEnvironmentVariableW(L"EDITOR", nullptr);
    tally.Check(status == 0, "orvane edit with Ctrl+C in the editor: status " + std::to_string(status));
    const Result shown = Run(Quote(tool) + L" show " + Quote(file), "", streams);
    tally.Check(shown.out.find("<config>nach Strg+C ✓</config>") != std::string::npos,
                "the editor's text is saved: " + shown.out + shown.err);
    tally.Check(NoPrivateFolderIn(profile), "a private folder is left in " + Utf8(profile));
    return tally.Summary();
}

// Processes side by side, each setting an attribute of its own, a0, a1...,
// to 1, 2... rounds in one file: every read-modify-write holds the file, so
// no update is lost and each attribute ends at rounds. One more process
// reads the file again and again meanwhile, taking no lock: it finds the
// file whole every time, whatever moment of a save it opens it in.
void NoUpdateIsLost(const std::wstring &tool, const std::string &file, int processes, int rounds,
                    const std::wstring &scratch, Tally &tally) {
    WriteAll(Wide(file), "<config/>\n");
    const int reader = processes;
    std::vector<Started> lanes(processes + 1);
    std::vector<int> done(processes, 0);
    std::vector<bool> bRunning(processes + 1, false);
    int running = 0, setters = processes;
    const auto streams = [&](int lane) { return scratch + L"\\lane " + std::to_wstring(lane); };
    // Starts the lane's next command.
    const auto launch = [&](int lane) {
        const std::wstring command =
            lane == reader ? Quote(tool) + L" get " + Quote(Wide(file)) + L" count(/config)"
                           : Quote(tool) + L" set " + Quote(Wide(file)) + L" /config --attr a" +
                                 std::to_wstring(lane) + L"=" + std::to_wstring(done[lane] + 1);
        lanes[lane] = Start(command, "", streams(lane));
        bRunning[lane] = lanes[lane].process.h != nullptr;
        running += bRunning[lane];
        if (!bRunning[lane]) tally.Check(false, "orvane in a race: " + lanes[lane].error);
    };
    for (int lane = 0; lane <= processes; ++lane) {
        CreateDirectoryW(streams(lane).c_str(), nullptr);
        launch(lane);
    }
    int reads = 0;
    while (running > 0) {
        std::vector<HANDLE> handles;
        std::vector<int> owners;
        for (int lane = 0; lane <= processes; ++lane) {
            if (!bRunning[lane]) continue;
            handles.push_back(lanes[lane].process.h);
            owners.push_back(lane);
        }
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
        const int lane = owners[woken - WAIT_OBJECT_0];
        const Result result = Collect(lanes[lane]);
        bRunning[lane] = false;
        --running;
        if (lane == reader) {
            ++reads;
            tally.Check(result.status == 0 && result.out == "1\n", "orvane get during the race: status " +
                                                                        std::to_string(result.status) + ": " +
                                                                        result.err);
            if (setters > 0) launch(lane);
        } else if (result.status != 0) {
            tally.Check(false, "orvane set a" + std::to_string(lane) + " in a race: status " +
                                   std::to_string(result.status) + ": " + result.err);
            --setters;
        } else if (++done[lane] < rounds) {
            launch(lane);
        } else {
            --setters;
        }
    }
    std::printf("race: %d processes x %d sets, %d reads beside them\n", processes, rounds, reads);
    const Result shown = Run(Quote(tool) + L" show " + Quote(Wide(file)), "", scratch);
    for (int lane = 0; lane < processes; ++lane) {
        const std::string attribute = "a" + std::to_string(lane) + "=\"" + std::to_string(rounds) + "\"";
        tally.Check(shown.out.find(attribute) != std::string::npos, "after the race " + shown.out + " lacks " + attribute);
    }
}

// While a save replaces a file, the file may be between its two names (wine
// moves the old one away first) and only the save's new file, .orvane-*.tmp,
// is in the folder: a command that changes the file waits for it there
// instead of finding no file. Without such a save under way, or past a few
// seconds, a missing file is missing.
void WaitsOutASave(const std::wstring &tool, const std::wstring &work, const std::wstring &scratch, Tally &tally) {
    const std::wstring file = work + L"\\between names ü.xml", pending = work + L"\\.orvane-00c0ffee00c0ffee.tmp";
    WriteAll(pending, "<config/>\n");
    const Started set = Start(Quote(tool) + L" set " + Quote(file) + L" /config --attr a=1", "", scratch);
    Sleep(1500);
    MoveFileExW(pending.c_str(), file.c_str(), 0);
    const Result saved = Collect(set);
    tally.Check(saved.status == 0 && ReadAll(file).find("a=\"1\"") != std::string::npos,
                "orvane set on a file being saved: status " + std::to_string(saved.status) + ": " + saved.err);
    // A new file that a save never finished with.
    WriteAll(pending, "<config/>\n");
    const Result missing =
        Run(Quote(tool) + L" set " + Quote(work + L"\\never saved.xml") + L" /config --attr a=1", "", scratch);
    tally.Check(missing.status == 3 && missing.err.find(SystemWords(ERROR_FILE_NOT_FOUND)) != std::string::npos,
                "orvane set on a missing file beside a stale save: status " + std::to_string(missing.status) + ": " +
                    missing.err);
    DeleteFileW(pending.c_str());

    // The new file has its name, but the save still holds it with delete
    // access (as wine's MoveFileExW and ReplaceFileW do for a moment), which
    // keeps out whoever opens it sharing reading only.
    const auto holdAsASave = [&] {
        return Handle(CreateFileW(file.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    };
    for (const char *command : {"set", "get"}) {
        Handle held = holdAsASave();
        const std::wstring line = Quote(tool) + L" " + Wide(command) + L" " + Quote(file) +
                                  (command == std::string("set") ? L" /config --attr b=2" : L" count(/config)");
        const Started started = Start(line, "", scratch);
        Sleep(1500);
        held = Handle();
        const Result result = Collect(started);
        tally.Check(result.status == 0, std::string("orvane ") + command + " on a file a save still holds: status " +
                                            std::to_string(result.status) + ": " + result.err);
    }
    tally.Check(ReadAll(file).find("b=\"2\"") != std::string::npos, "the set past a held file saved nothing");
    // A reader holds the file sharing reading only (as the library's own
    // load and msvcrt do), which keeps a save from replacing it: the save
    // waits for the reader.
    {
        Handle reader(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        const Started started = Start(Quote(tool) + L" set " + Quote(file) + L" /config --attr c=3", "", scratch);
        Sleep(1000);
        reader = Handle();
        const Result result = Collect(started);
        tally.Check(result.status == 0 && ReadAll(file).find("c=\"3\"") != std::string::npos,
                    "orvane set on a file a reader holds: status " + std::to_string(result.status) + ": " + result.err);
    }
    // Held for longer than any save takes: the file cannot be read, and the
    // command says so once its wait is over.
    const Handle held = holdAsASave();
    const Result stuck = Run(Quote(tool) + L" get " + Quote(file) + L" count(/config)", "", scratch);
    tally.Check(stuck.status == 3 && stuck.err.find("cannot load") != std::string::npos,
                "orvane get on a file held for good: status " + std::to_string(stuck.status) + ": " + stuck.err);
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"--editor") return ActAsEditor(argv[2], argv[3]);
    if (argc == 4 && std::wstring(argv[1]) == L"--interrupting-editor") return ActAsInterruptingEditor(argv[2], argv[3]);
    if (argc == 4 && std::wstring(argv[1]) == L"--console-edit") return EditWithCtrlC(argv[2], argv[3]);
    const bool bCompact = argc > 1 && std::wstring(argv[1]) == L"--compact";
    argv += bCompact;
    argc -= bCompact;
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: orvane_tool_table [--compact] ORVANE.EXE WORK [FROM-LINUX TO-LINUX]\n");
        return 2;
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring tool = argv[1], work = argv[2];
    const std::wstring scratch = work + L"\\streams", profile = work + L"\\profile";
    CreateDirectoryW(scratch.c_str(), nullptr);
    CreateDirectoryW(profile.c_str(), nullptr);
    // The private folders of edit and of standard input go here, to be seen
    // gone afterwards.
    SetEnvironmentVariableW(L"LOCALAPPDATA", profile.c_str());

    std::vector<std::pair<std::string, std::string>> names = {{"d", Utf8(work)}};
    for (const auto &[key, name] : kToolCaseFiles) {
        std::string path = Utf8(work) + "\\" + name;
        std::replace(path.begin(), path.end(), '/', '\\');
        names.emplace_back(key, path);
    }
    for (const auto &[key, bytes] : kToolCaseContents) WriteAll(Wide(ExpandToolCase("{" + key + "}", names)), bytes);
    // The editors of the edit rows: this program as one (see ActAsEditor),
    // one that fails, and one that is nowhere.
    const auto editor = [&](ToolCaseEditor kind) -> std::string {
        switch (kind) {
            case ToolCaseEditor::kTakesEdited:
                return Utf8(Quote(self)) + " --editor " + Utf8(Quote(Wide(ExpandToolCase("{edited}", names))));
            case ToolCaseEditor::kFails: return "cmd /c exit 4";
            case ToolCaseEditor::kMissing: return "no-such-editor-Ω";
            case ToolCaseEditor::kNone: break;
        }
        return "";
    };
    std::vector<ToolCase> rows;
    for (const ToolCase &row : ToolCases()) {
        if (row.bCompact || !bCompact) rows.push_back(row);
    }
    // Each mode from the Linux tool's container to one of orvane.exe's,
    // under another name (so with another key), for the Linux tool to read.
    if (argc == 5) {
        const std::string from = Utf8(argv[3]), to = Utf8(argv[4]);
        const char *const modes[][2] = {
            {"plain", "--plain"}, {"compressed", "--no-encrypt"}, {"encrypted", "--no-compress"}, {"both", "--encrypt"}};
        for (const auto &mode : modes) {
            rows.push_back({{"convert", from + "\\" + mode[0] + " Grüße.xml", to + "\\" + mode[0] + " Windows ü.xml",
                             mode[1]},
                            0, "", "", ""});
        }
    }

    Tally tally;
    for (const ToolCase &row : rows) {
        std::wstring line = Quote(tool);
        std::string shown = "orvane";
        for (const std::string &arg : row.args) {
            line += L" " + Quote(Wide(ExpandToolCase(arg, names)));
            shown += " " + ExpandToolCase(arg, names);
        }
        const std::string command = editor(row.editor);
        SetEnvironmentVariableW(L"EDITOR", command.empty() ? nullptr : Wide(command).c_str());
        const Result result = Run(line, row.input, scratch);
        tally.Check(result.status == static_cast<DWORD>(row.status) &&
                        result.out.find(ExpandToolCase(row.out, names)) != std::string::npos &&
                        result.err.find(ExpandToolCase(row.err, names)) != std::string::npos,
                    shown + "\n  status " + std::to_string(result.status) + " (expected " +
                        std::to_string(row.status) + ")\n  output: " + result.out + "\n  errors: " + result.err);
    }
    // Nothing private is left behind: the folders of edit and of standard
    // input went with their commands.
    tally.Check(NoPrivateFolderIn(profile), "a private folder is left in " + Utf8(profile));
    // Where starting a program is costly, two processes twice each.
    NoUpdateIsLost(tool, Utf8(work) + "\\shared ü.xml", bCompact ? 2 : 3, bCompact ? 2 : 8, scratch, tally);
    WaitsOutASave(tool, work, scratch, tally);
    return tally.Summary();
}
