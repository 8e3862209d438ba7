// End-to-end tests of the orvane command-line tool: run the built binary as
// a user would and check its output, its errors and its exit status.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include <zlib.h>

#include "CaseNames.h"
#include "GzipText.h"
#include "LoopbackListener.h"
#include "OrvaneTest.h"
#include "TestFolder.h"
#include "ToolCases.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using casenames::operator<<;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string Quote(const std::string &arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTestFolder("orvane-tool-");
        std::ofstream(folder / "plain.xml") << "<?xml version=\"1.0\"?>\n"
                                               "<config version=\"3\"><name>Orvane</name>"
                                               "<item id=\"1\">first</item><item id=\"2\">second</item></config>\n";
        // The runtime folder edit keeps its text in: memory-backed.
        runtime = fs::path("/dev/shm") / folder.filename();
        if (fs::is_directory("/dev/shm")) fs::create_directories(runtime);
    }
    void TearDown() override {
        RemoveTestFolder(folder);
        fs::remove_all(runtime);
    }

    // The command line that runs the tool with these arguments.
    static std::string ToolCommand(const std::vector<std::string> &args) {
        // A 32-bit tool may have to run under the same emulator as the tests.
        std::string command = std::string(ORVANE_TOOL_EMULATOR).empty() ? "" : Quote(ORVANE_TOOL_EMULATOR) + " ";
        command += Quote(ORVANE_TOOL_PATH);
        for (const std::string &a : args) command += " " + Quote(a);
        return command;
    }

    using Environment = std::vector<std::pair<std::string, std::string>>;
    // The shell's assignments of these variables (name, value) to a command.
    static std::string Assignments(const Environment &env) {
        std::string assignments;
        for (const auto &[name, value] : env) assignments += name + "=" + Quote(value) + " ";
        return assignments;
    }

    // Runs the tool with these arguments and environment variables, input
    // on its standard input and its standard output captured, or sent to
    // the file stdoutPath.
    ToolRun Tool(const std::vector<std::string> &args, const Environment &env = {}, const std::string &input = "",
                 const std::string &stdoutPath = "") {
        std::string command = Assignments(env) + ToolCommand(args);
        const fs::path errPath = folder / "stderr.txt", inPath = folder / "stdin.txt";
        std::ofstream(inPath, std::ios::binary) << input;
        command += " <" + Quote(inPath.string()) + " 2>" + Quote(errPath.string());
        if (!stdoutPath.empty()) command += " >" + Quote(stdoutPath);
        FILE *pipe = ::popen(command.c_str(), "r");
        std::string out;
        std::array<char, 4096> buffer;
        for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
        const int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ReadFile(errPath)};
    }
    std::string P(const std::string &name) { return (folder / name).string(); }

    // An editor for edit: a shell script with this body, given the file as $1.
    std::string Editor(const std::string &body) {
        const fs::path script = folder / ("editor-" + std::to_string(++editors) + ".sh");
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }
    // The environment of an edit with this editor.
    Environment EditEnvironment(const std::string &editorBody) {
        return {{"VISUAL", ""}, {"EDITOR", Editor(editorBody)}, {"XDG_RUNTIME_DIR", runtime.string()}};
    }
    ToolRun Edit(const std::string &file, const std::string &editorBody) {
        return Tool({"edit", file}, EditEnvironment(editorBody));
    }
    // The shell command of an edit, for a test that runs it itself.
    std::string EditCommand(const std::string &file, const std::string &editorBody) {
        return Assignments(EditEnvironment(editorBody)) + "exec " + ToolCommand({"edit", file});
    }
    // Starts the shell command in a child process of its own, to be ended by
    // a signal; the caller waits for it.
    static pid_t Spawn(const std::string &command) {
        const pid_t child = ::fork();
        if (child != 0) return child;
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // What is left in the runtime folder.
    size_t LeftInRuntime() const {
        return static_cast<size_t>(std::distance(fs::recursive_directory_iterator(runtime), {}));
    }

    fs::path folder;
    fs::path runtime;
    int editors = 0;
};

const char *const kCommands[] = {"show", "info",    "get",    "set",  "rm", "add",     "rename",
                                 "tree", "convert", "create", "edit", "mv", "validate"};

struct ModeCase {
    const char *name;
    std::vector<std::string> flags;
    const char *description;
};

class ToolModeTest : public ToolTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    ToolRun Convert(const std::string &out) {
        std::vector<std::string> args = {"convert", P("plain.xml"), out};
        args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
        return Tool(args);
    }
};

TEST_P(ToolModeTest, ConvertInfoGetSetShowTreeRm) {
    const std::string file = P("caf\u00e9 \u00e9t\u00e9.cfg");
    ASSERT_EQ(Convert(file).status, 0);
    ToolRun info = Tool({"info", file});
    EXPECT_EQ(info.status, 0);
    EXPECT_THAT(info.out, HasSubstr(GetParam().description));

    EXPECT_EQ(Tool({"get", file, "/config/name"}).out, "Orvane\n");
    EXPECT_EQ(Tool({"get", file, "//item[2]", "--attr", "id"}).out, "2\n");

    ASSERT_EQ(Tool({"set", file, "/config/name", "--text", "\u00c5ngstr\u00f6m \u2603", "--attr", "lang=sv"}).status, 0);
    EXPECT_EQ(Tool({"get", file, "/config/name"}).out, "\u00c5ngstr\u00f6m \u2603\n");
    EXPECT_EQ(Tool({"get", file, "/config/name", "--attr", "lang"}).out, "sv\n");
    EXPECT_THAT(Tool({"info", file}).out, HasSubstr(GetParam().description)) << "set keeps the mode";

    ASSERT_EQ(Tool({"rm", file, "//item[1]"}).status, 0);
    ASSERT_EQ(Tool({"rm", file, "/config", "--attr", "version"}).status, 0);
    ASSERT_EQ(Tool({"add", file, "/config", "port", "--attr", "n=80", "--text", "\u2603"}).status, 0);
    ASSERT_EQ(Tool({"rename", file, "/config/item", "entry"}).status, 0);
    ASSERT_EQ(Tool({"rename", file, "/config/name", "--attr", "lang=language"}).status, 0);
    EXPECT_EQ(Tool({"tree", file}).out, "config\n  name language=\"sv\": \u00c5ngstr\u00f6m \u2603\n"
                                        "  entry id=\"2\": second\n  port n=\"80\": \u2603\n");
    ToolRun show = Tool({"show", file});
    EXPECT_EQ(show.status, 0);
    EXPECT_THAT(show.out, HasSubstr("<entry id=\"2\">second</entry>"));
    EXPECT_THAT(Tool({"info", file}).out, HasSubstr(GetParam().description));
}

INSTANTIATE_TEST_SUITE_P(Modes, ToolModeTest,
                         ::testing::Values(ModeCase{"Plain", {}, "plain XML"},
                                           ModeCase{"Compressed", {"--compress"}, "compressed container"},
                                           ModeCase{"Encrypted", {"--encrypt"}, "encrypted container"},
                                           ModeCase{"Both", {"--compress", "--encrypt"},
                                                    "compressed and encrypted container"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Edit saves the changed text back in the file's mode, through nothing that
// is left behind; unchanged text saves nothing.
TEST_P(ToolModeTest, EditSavesInTheFilesMode) {
    if (!fs::is_directory(runtime)) GTEST_SKIP() << "no /dev/shm";
    const std::string file = P("app.cfg");
    ASSERT_EQ(Convert(file).status, 0);
    ToolRun run = Edit(file, "sed -i 's/Orvane/\u00c9dit\u00e9/' \"$1\"");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Tool({"get", file, "/config/name"}).out, "\u00c9dit\u00e9\n");
    EXPECT_THAT(Tool({"info", file}).out, HasSubstr(GetParam().description));
    EXPECT_EQ(LeftInRuntime(), 0u);

    const std::string bytes = ReadFile(file);
    run = Edit(file, "true");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, HasSubstr("no changes"));
    EXPECT_EQ(ReadFile(file), bytes);
}

// 8 processes set an attribute of their own 25 times in one file: each
// read-modify-write cycle holds the file, so no update is lost. Under an
// emulator or AddressSanitizer, where each run costs many times as much,
// 5 times. A reader beside them, taking no lock, finds the file whole every
// time.
TEST_P(ToolModeTest, ConcurrentChangesAreSerialised) {
    constexpr int kProcesses = 8;
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool bCostly = true;
#else
    const bool bCostly = !std::string(ORVANE_TOOL_EMULATOR).empty();
#endif
    const std::string rounds = bCostly ? "5" : "25";
    const std::string file = P("shared.cfg");
    ASSERT_EQ(Convert(file).status, 0);
    std::vector<FILE *> processes;
    for (int k = 0; k < kProcesses; ++k) {
        const std::string set = ToolCommand({"set", file, "/config", "--attr"}) + " a" + std::to_string(k) + "=$i";
        const std::string loop = "i=1; while [ $i -le " + rounds + " ]; do " + set + " || exit 1; i=$((i + 1)); done";
        processes.push_back(::popen(("sh -c " + Quote(loop) + " 2>&1").c_str(), "r"));
    }
    const std::string get = ToolCommand({"get", file, "count(/config)"});
    const std::string reads = "i=1; while [ $i -le " + rounds + " ]; do [ \"$(" + get +
                              ")\" = 1 ] || exit 1; i=$((i + 1)); done";
    processes.push_back(::popen(("sh -c " + Quote(reads) + " 2>&1").c_str(), "r"));
    for (FILE *process : processes) EXPECT_EQ(::pclose(process), 0);
    for (int k = 0; k < kProcesses; ++k)
        EXPECT_EQ(Tool({"get", file, "/config", "--attr", "a" + std::to_string(k)}).out, rounds + "\n") << k;
}

TEST_F(ToolTest, CreateInEachMode) {
    EXPECT_EQ(Tool({"create", P("new.xml"), "settings"}).status, 0);
    EXPECT_EQ(Tool({"tree", P("new.xml")}).out, "settings\n");
    EXPECT_EQ(Tool({"create", P("new.bin"), "r\u00e9glages", "--compress", "--encrypt"}).status, 0);
    EXPECT_THAT(Tool({"info", P("new.bin")}).out, HasSubstr("compressed and encrypted container"));
    EXPECT_EQ(Tool({"tree", P("new.bin")}).out, "r\u00e9glages\n");
    ToolRun bad = Tool({"create", P("bad.xml"), "two words"});
    EXPECT_EQ(bad.status, 3);
    EXPECT_THAT(bad.err, HasSubstr("not an XML name"));
}

// create and convert write a new file, and replace one only when told;
// a refusal leaves the file and no temporary file beside it.
TEST_F(ToolTest, CreateAndConvertReplaceOnlyWhenForced) {
    std::ofstream(folder / "other.xml") << "<other>kept</other>";
    const std::vector<std::vector<std::string>> commands = {
        {"create", P("target.xml"), "fresh"},
        {"convert", P("other.xml"), P("target.xml")},
        {"convert", P("other.xml"), P("target.xml"), "--encrypt"},
        {"convert", P("target.xml"), P("target.xml")},
    };
    for (const auto &args : commands) {
        std::ofstream(folder / "target.xml", std::ios::trunc) << "<target>as it was</target>";
        const std::string bytes = ReadFile(folder / "target.xml");
        ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 3) << args[0] << " " << args.back();
        EXPECT_THAT(run.err, HasSubstr("'" + P("target.xml") + "' exists; give --force")) << args[0];
        EXPECT_EQ(ReadFile(folder / "target.xml"), bytes) << args[0];
        for (const auto &entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().rfind(".orvane-", 0), std::string::npos) << entry.path();
    }
    EXPECT_EQ(Tool({"create", P("target.xml"), "fresh", "--force"}).status, 0);
    EXPECT_EQ(Tool({"tree", P("target.xml")}).out, "fresh\n");
    EXPECT_EQ(Tool({"convert", P("other.xml"), P("target.xml"), "--encrypt", "--force"}).status, 0);
    EXPECT_THAT(Tool({"info", P("target.xml")}).out, HasSubstr("encrypted container"));
    EXPECT_EQ(Tool({"get", P("target.xml"), "/other"}).out, "kept\n");
    EXPECT_EQ(Tool({"convert", P("target.xml"), P("new.cfg"), "--compress"}).status, 0);
    EXPECT_EQ(Tool({"get", P("new.cfg"), "/other"}).out, "kept\n");
}

// Several commands making one new file at once: one makes it, the others
// find it there; a create that fails leaves no file behind.
TEST_F(ToolTest, CreateOfOneNewFileAtOnceHasOneWinner) {
    constexpr int kProcesses = 8;
    const std::string file = P("race.cfg");
    std::vector<FILE *> processes;
    for (int k = 0; k < kProcesses; ++k)
        processes.push_back(::popen((ToolCommand({"create", file, "root" + std::to_string(k), "--encrypt"}) +
                                     " >/dev/null 2>&1").c_str(), "r"));
    int made = 0;
    for (FILE *process : processes) made += ::pclose(process) == 0;
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Tool({"get", file, "count(/*)"}).out, "1\n");

    EXPECT_EQ(Tool({"create", P("failed.xml"), "two words"}).status, 3);
    EXPECT_FALSE(fs::exists(folder / "failed.xml"));
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".orvane-", 0), std::string::npos) << entry.path();
}

// A create ended by a signal at any moment leaves nothing, or the whole
// file: never an empty file that a second create would refuse, nor its
// temporary file.
TEST_F(ToolTest, InterruptedCreateLeavesNothingOrTheWholeFile) {
    constexpr int kAttempts = 40;
    for (int i = 0; i < kAttempts; ++i) {
        const std::string name = "new" + std::to_string(i) + ".cfg";
        const std::string command = "exec " + ToolCommand({"create", P(name), "root", "--compress", "--encrypt"});
        const pid_t child = Spawn(command);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(i * 400));
        ::kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (fs::exists(folder / name)) {
            EXPECT_EQ(Tool({"tree", P(name)}).out, "root\n") << name;
        }
    }
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind(".orvane-", 0), std::string::npos) << name;
        if (name.rfind("new", 0) == 0) {
            EXPECT_GT(fs::file_size(entry.path()), 0u) << name;
        }
    }
}

// The mode of OUT: IN's, changed only by the options given; contradicting
// options are refused.
TEST_F(ToolTest, ConvertKeepsTheModeUnlessTold) {
    struct Case {
        const char *in;
        std::vector<std::string> options;
        int status;
        const char *description;
    };
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("both.cfg"), "--compress", "--encrypt"}).status, 0);
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("compressed.cfg"), "--compress"}).status, 0);
    {
        const std::string xml = ReadFile(folder / "plain.xml");
        gzFile gz = gzopen(P("plain.xml.gz").c_str(), "wb");
        gzwrite(gz, xml.data(), static_cast<unsigned>(xml.size()));
        gzclose(gz);
    }
    const Case cases[] = {
        {"both.cfg", {}, 0, "compressed and encrypted container"},
        {"both.cfg", {"--no-encrypt"}, 0, "compressed container"},
        {"both.cfg", {"--no-compress"}, 0, "encrypted container"},
        {"both.cfg", {"--plain"}, 0, "plain XML"},
        {"compressed.cfg", {"--encrypt"}, 0, "compressed and encrypted container"},
        {"plain.xml", {}, 0, "plain XML"},
        {"plain.xml.gz", {}, 0, "plain XML, gzip-compressed"},
        {"plain.xml.gz", {"--encrypt"}, 0, "compressed and encrypted container"},
        {"plain.xml.gz", {"--no-compress"}, 0, "plain XML"},
        {"both.cfg", {"--plain", "--encrypt"}, 2, nullptr},
        {"both.cfg", {"--compress", "--no-compress"}, 2, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string out = P("out-" + std::to_string(++n) + ".cfg");
        std::vector<std::string> args = {"convert", P(c.in), out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string what = std::string(c.in) + " " + (c.options.empty() ? "" : c.options[0]);
        EXPECT_EQ(Tool(args).status, c.status) << what;
        if (!c.description) {
            EXPECT_FALSE(fs::exists(out)) << what;
            continue;
        }
        EXPECT_THAT(Tool({"info", out}).out, HasSubstr(std::string(": ") + c.description + "\n")) << what;
        EXPECT_EQ(Tool({"get", out, "/config/name"}).out, "Orvane\n") << what;
    }
}

// mv gives an encrypted container the key of its new name and keeps its
// mode and permissions; --key-name opens one renamed elsewhere, and mv
// with it gives the container the key of the name it has.
TEST_F(ToolTest, MoveRenamesWithTheNewKey) {
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("app.cfg"), "--compress", "--encrypt"}).status, 0);
    fs::permissions(folder / "app.cfg", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_directories(folder / "sub");
    ASSERT_EQ(Tool({"mv", P("app.cfg"), P("prod.cfg")}).status, 0);
    ASSERT_EQ(Tool({"mv", P("prod.cfg"), P("sub")}).status, 0);
    const std::string moved = P("sub/prod.cfg");
    EXPECT_FALSE(fs::exists(folder / "app.cfg"));
    EXPECT_FALSE(fs::exists(folder / "prod.cfg"));
    EXPECT_EQ(Tool({"get", moved, "/config/name"}).out, "Orvane\n");
    EXPECT_THAT(Tool({"info", moved}).out, HasSubstr("compressed and encrypted container"));
    EXPECT_EQ(fs::status(moved).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A plain file is renamed as it is; an existing target needs --force.
    const std::string plain = ReadFile(folder / "plain.xml");
    ToolRun refused = Tool({"mv", P("plain.xml"), moved});
    EXPECT_EQ(refused.status, 3);
    EXPECT_THAT(refused.err, HasSubstr("exists; give --force"));
    EXPECT_EQ(Tool({"mv", P("plain.xml"), P("copy.xml")}).status, 0);
    EXPECT_EQ(ReadFile(folder / "copy.xml"), plain);
    EXPECT_EQ(Tool({"mv", P("copy.xml"), P("copy.xml")}).status, 2);

    // Renamed outside the tool.
    fs::rename(moved, folder / "outside.cfg");
    const std::string outside = P("outside.cfg");
    ToolRun locked = Tool({"show", outside});
    EXPECT_EQ(locked.status, 3);
    EXPECT_THAT(locked.err, HasSubstr("--key-name"));
    EXPECT_EQ(Tool({"set", outside, "/config/name", "--text", "kept", "--key-name", "prod.cfg"}).status, 0);
    EXPECT_EQ(Tool({"get", outside, "/config/name", "--key-name", "prod.cfg"}).out, "kept\n")
        << "saved in place, it keeps the key it was opened with";
    EXPECT_EQ(Tool({"mv", outside, outside, "--key-name", "prod.cfg"}).status, 0);
    EXPECT_EQ(Tool({"get", outside, "/config/name"}).out, "kept\n");
    EXPECT_THAT(Tool({"show", outside, "--key-name", "prod.cfg"}).err, HasSubstr("the container does not decrypt under the name 'prod.cfg' (--key-name)"));
}

// mv of a container saves it anew under its new name: the new file has
// everything the old one was set up with (owner, group, mode, extended
// attributes), and is never more open than the old one while it is made.
TEST_F(ToolTest, MoveKeepsOwnerGroupModeAndAttributes) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("app.cfg"), "--encrypt"}).status, 0);
    const std::string app = P("app.cfg");
    ASSERT_EQ(::chown(app.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(app.c_str(), 0640), 0);
    const bool bAttributes = ::setxattr(app.c_str(), "user.tag", "kept", 4, 0) == 0;

    ASSERT_EQ(Tool({"mv", app, P("prod.cfg")}).status, 0);
    struct stat st = {};
    ASSERT_EQ(::stat(P("prod.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (bAttributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(P("prod.cfg").c_str(), "user.tag", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(Tool({"get", P("prod.cfg"), "/config/name"}).out, "Orvane\n");
    EXPECT_FALSE(fs::exists(app));
}

// Reading commands make the document's text in memory: they work with no
// usable temporary folder, and write nothing beside the file.
TEST_F(ToolTest, ReadingWritesNoFile) {
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("app.cfg"), "--compress", "--encrypt"}).status, 0);
    std::ofstream(folder / "a-file");
    const Environment env = {{"TMPDIR", P("a-file")}, {"XDG_RUNTIME_DIR", P("a-file")}};
    std::vector<fs::path> before{fs::directory_iterator(folder), {}};
    std::sort(before.begin(), before.end());
    for (const auto &[command, expected] : {std::pair<const char *, const char *>{"show", "<name>Orvane</name>"},
                                            {"get", "Orvane"},
                                            {"tree", "  name: Orvane\n"}}) {
        std::vector<std::string> args = {command, P("app.cfg")};
        if (std::string(command) == "get") args.push_back("/config/name");
        ToolRun run = Tool(args, env);
        EXPECT_EQ(run.status, 0) << command << ": " << run.err;
        EXPECT_THAT(run.out, HasSubstr(expected)) << command;
        std::vector<fs::path> after{fs::directory_iterator(folder), {}};
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << command;
    }
}

// The edit's file is private and in memory; what cannot be saved is not,
// and leaves the file as it was.
TEST_F(ToolTest, EditRefusesWhatItCannotSave) {
    if (!fs::is_directory(runtime)) GTEST_SKIP() << "no /dev/shm";
    const std::string file = P("app.cfg");
    ASSERT_EQ(Tool({"convert", P("plain.xml"), file, "--compress", "--encrypt"}).status, 0);
    const std::string bytes = ReadFile(file);
    struct Case {
        const char *editor;
        const char *message;
    };
    const Case cases[] = {
        {"printf '<config>\\n<name>' > \"$1\"", "orvane: app.cfg.xml:2:7: "},
        // The library's bounds hold for edited text as for a file, in the
        // same words.
        {"{ printf '<config'; i=0; while [ $i -le 5000 ]; do printf ' a%d=\"x\"' $i; i=$((i+1)); done; "
         "printf '/>'; } > \"$1\"",
         "orvane: app.cfg.xml:1:48908: the element 'config' has more than 5000 attributes"},
        {"printf '<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><config>\\351</config>' > \"$1\"",
         "not UTF-8"},
        {"exit 4", "exited with status 4; nothing saved"},
        {"/nonexistent-editor", "cannot be run"},
    };
    for (const Case &c : cases) {
        ToolRun run = Edit(file, c.editor);
        EXPECT_EQ(run.status, 3) << c.editor;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.editor;
        EXPECT_EQ(ReadFile(file), bytes) << c.editor;
        EXPECT_EQ(LeftInRuntime(), 0u) << c.editor;
    }

    const std::string record = P("record.txt");
    ASSERT_EQ(Edit(file, "{ stat -c %a \"$1\"; stat -c %a \"$(dirname \"$1\")\"; echo \"$1\"; } > " + Quote(record) +
                             "; sed -i s/Orvane/Seen/ \"$1\"")
                  .status,
              0);
    EXPECT_THAT(ReadFile(record),
                ::testing::MatchesRegex("600\n700\n" + runtime.string() + "/orvane-[^/]*/app\\.cfg\\.xml\n"));
    EXPECT_EQ(Tool({"get", file, "/config/name"}).out, "Seen\n");
}

// A gzip XML file is edited as any other, and stays a gzip XML file.
TEST_F(ToolTest, EditKeepsAGzipFileGzip) {
    if (!fs::is_directory(runtime)) GTEST_SKIP() << "no /dev/shm";
    const std::string file = P("plain.xml.gz");
    std::ofstream(file, std::ios::binary) << Gzip(ReadFile(folder / "plain.xml"));
    ToolRun run = Edit(file, "sed -i 's/Orvane/Gzip \u00e9dit\u00e9/' \"$1\"");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(file).substr(0, 2), "\x1f\x8b");
    EXPECT_THAT(Tool({"info", file}).out, HasSubstr(": plain XML, gzip-compressed\n"));
    EXPECT_EQ(Tool({"get", file, "/config/name"}).out, "Gzip \u00e9dit\u00e9\n");
    EXPECT_EQ(LeftInRuntime(), 0u);

    const std::string bytes = ReadFile(file);
    run = Edit(file, "printf '<config>' > \"$1\"");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(ReadFile(file), bytes);
}

// Not well-formed text on a terminal: the user edits again, or gives up.
TEST_F(ToolTest, EditAgainOrGiveUpOnATerminal) {
    if (!fs::is_directory(runtime)) GTEST_SKIP() << "no /dev/shm";
    const std::string file = P("app.cfg");
    ASSERT_EQ(Tool({"convert", P("plain.xml"), file, "--encrypt"}).status, 0);
    const std::string bytes = ReadFile(file);
    // First round: broken text; second round: a document.
    const std::string mark = Quote(P("mark"));
    const std::string editor = "if [ -e " + mark + " ]; then printf '<config><name>Again</name></config>' > \"$1\"; " +
                               "else touch " + mark + "; printf '<config>' > \"$1\"; fi";
    for (const auto &[answer, status, name] : {std::tuple<const char *, int, const char *>{"n\n", 3, "Orvane\n"},
                                               {"\n", 0, "Again\n"}}) {
        fs::remove(folder / "mark");
        const std::string command = EditCommand(file, editor);
        int terminal = -1;
        const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        std::string seen;
        bool bAnswered = false;
        char buffer[512];
        for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) {
            seen.append(buffer, static_cast<size_t>(n));
            if (!bAnswered && seen.find("Edit again? [Y/n]") != std::string::npos) {
                bAnswered = ::write(terminal, answer, std::strlen(answer)) > 0;
            }
        }
        int result = 0;
        ::waitpid(pid, &result, 0);
        ::close(terminal);
        EXPECT_TRUE(bAnswered) << seen;
        EXPECT_THAT(seen, HasSubstr("orvane: app.cfg.xml:1:9: "));
        EXPECT_EQ(WIFEXITED(result) ? WEXITSTATUS(result) : -1, status) << seen;
        EXPECT_EQ(Tool({"get", file, "/config/name"}).out, name);
        EXPECT_EQ(LeftInRuntime(), 0u);
    }
    EXPECT_THAT(Tool({"info", file}).out, HasSubstr("encrypted container"));
}

// An edit ended by a signal (SIGINT from the terminal reaches the editor
// too) leaves nothing behind and the file as it was, and the tool ends by
// that signal.
TEST_F(ToolTest, InterruptedEditLeavesNothing) {
    if (!fs::is_directory(runtime)) GTEST_SKIP() << "no /dev/shm";
    const std::string file = P("app.cfg");
    ASSERT_EQ(Tool({"convert", P("plain.xml"), file, "--compress", "--encrypt"}).status, 0);
    const std::string bytes = ReadFile(file);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string command = EditCommand(file, "exec sleep 60") + " </dev/null 2>/dev/null";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setpgid(0, 0);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        // The scratch file is there once the editor runs.
        for (int wait = 0; wait < 600 && LeftInRuntime() < 2; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(LeftInRuntime(), 2u) << "the private folder and its file";
        const auto sent = std::chrono::steady_clock::now();
        ::kill(signal == SIGINT ? -pid : pid, signal);
        int result = 0;
        ::waitpid(pid, &result, 0);
        ::kill(-pid, SIGKILL);
        // SIGTERM and SIGHUP are passed on to the editor. A SIGINT that
        // reaches the editor's shell as it starts its command can be waited
        // out by that shell until the command ends.
        if (signal != SIGINT) {
            EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(30)) << "waited: " << signal;
        }
        EXPECT_TRUE(WIFSIGNALED(result) && WTERMSIG(result) == signal) << signal << ": " << result;
        EXPECT_EQ(LeftInRuntime(), 0u) << signal;
        EXPECT_EQ(ReadFile(file), bytes) << signal;
    }
}

TEST_F(ToolTest, ErrorsInPlainWordsAndStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    std::ofstream(folder / "broken.xml") << "<a><b></a>";
    std::ofstream(folder / "short.cfg") << "!QZWQZW!abc";
    const Case cases[] = {
        // The library's reasons: libxml2's for a text that is not
        // well-formed, where it is as compilers say it, the system's for a
        // file, the library's own for a container.
        {{"show", P("missing.xml")}, 3, "orvane: cannot load '" + P("missing.xml") + "': No such file or directory\n"},
        {{"show", P("broken.xml")}, 3, "orvane: " + P("broken.xml") + ":1:11: Opening and ending tag mismatch: b line 1 and a\n"},
        {{"get", P("broken.xml"), "/a"}, 3, "orvane: " + P("broken.xml") + ":1:11: Opening and ending tag mismatch"},
        {{"show", P("short.cfg")}, 3, "orvane: cannot load '" + P("short.cfg") + "': the file ends inside the 36-byte container header\n"},
        {{"show", folder.string()}, 3, "orvane: cannot load '" + folder.string() + "': Is a directory\n"},
        {{"set", folder.string(), "/a", "--text", "x"}, 3, "orvane: cannot load '" + folder.string() + "': Is a directory\n"},
        {{"convert", P("plain.xml"), P("no/such/folder.xml")}, 3, "No such file or directory"},
        {{"get", P("plain.xml"), "/config/nothing"}, 1, "nothing matches '/config/nothing'"},
        {{"get", P("plain.xml"), "/config", "--attr", "nothing"}, 1, "no attribute 'nothing'"},
        {{"rm", P("plain.xml"), "/config"}, 2, "root element"},
        {{"set", P("plain.xml"), "/config", "--text", "a\x01b"}, 2, "a character XML cannot carry"},
        {{"set", P("plain.xml"), "/config", "--text", "ab"}, 1, "has child elements"},
        {{"frobnicate"}, 2, ""},
        {{"get", P("plain.xml")}, 2, ""},
        {{"set", P("plain.xml"), "/config"}, 2, ""},
    };
    for (const Case &c : cases) {
        ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
    }
}

// A name that is no UTF-8 cannot reach the library as it is: it would name
// another file (its bytes decoded with U+FFFD). Every command refuses it
// before anything is opened or written.
TEST_F(ToolTest, NamesThatAreNoUtf8AreRefused) {
    const std::string bad = P("x\xff.xml"), lookalike = P("x\xef\xbf\xbd.xml");
    std::ofstream(lookalike) << "<kept/>";
    const std::vector<std::vector<std::string>> commands = {
        {"create", bad, "root"},
        {"create", bad, "root", "--force"},
        {"convert", P("plain.xml"), bad},
        {"set", bad, "/kept", "--text", "x"},
        {"show", bad},
        {"mv", P("plain.xml"), bad},
        {"mv", bad, P("moved.xml")},
        {"set", P("plain.xml"), "/config/name", "--text-file", bad},
        {"set", P("plain.xml"), "/config", "--attr-file", "a=" + bad},
        {"show", P("plain.xml"), "--key-name", "x\xff.xml"},
    };
    const std::vector<std::string> before = {"plain.xml", "stderr.txt", "stdin.txt", "x\xef\xbf\xbd.xml"};
    for (const auto &args : commands) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
        EXPECT_THAT(run.err, HasSubstr("not UTF-8")) << args[0] << " " << args[1];
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, before) << args[0] << " " << args[1];
    }
    EXPECT_EQ(ReadFile(lookalike), "<kept/>");
}

TEST_F(ToolTest, RenamedContainerSaysWhy) {
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("app.cfg"), "--encrypt"}).status, 0);
    fs::create_directories(folder / "elsewhere");
    fs::copy_file(folder / "app.cfg", folder / "elsewhere" / "app.cfg");
    fs::rename(folder / "app.cfg", folder / "renamed.cfg");
    EXPECT_EQ(Tool({"get", (folder / "elsewhere" / "app.cfg").string(), "/config/name"}).out, "Orvane\n")
        << "moved under its name it opens";
    ToolRun run = Tool({"show", P("renamed.cfg")});
    EXPECT_EQ(run.status, 3);
    EXPECT_THAT(run.err, HasSubstr("renamed"));
    EXPECT_EQ(Tool({"--verbose", "show", P("plain.xml")}).err, "");
}

TEST_F(ToolTest, HelpOnEverySubcommand) {
    for (const char *sub : kCommands) {
        ToolRun run = Tool({sub, "--help"});
        EXPECT_EQ(run.status, 0) << sub;
        EXPECT_THAT(run.out, HasSubstr("Usage")) << sub;
    }
    EXPECT_THAT(Tool({"convert", "--help"}).out, HasSubstr("file name"));
}

// Where the tool is given or prints more than one match, and what it says
// of expressions that select attributes, text, numbers or nothing. Nothing
// here changes the file.
TEST_F(ToolTest, MatchesAreExplicit) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *out;
        const char *err;  // a part of standard error; "" for none at all
    };
    const std::string file = P("plain.xml");
    const std::string before = ReadFile(file);
    const Case cases[] = {
        {{"get", file, "//item"}, 0, "first\n", "'//item' matches 2 nodes; printed the first (--all prints each)"},
        {{"get", file, "//item", "--all"}, 0, "first\nsecond\n", ""},
        {{"get", file, "(//item)[2]"}, 0, "second\n", ""},
        {{"get", file, "//item", "--attr", "id", "--all"}, 0, "1\n2\n", ""},
        {{"get", file, "//item/@id", "--all"}, 0, "1\n2\n", ""},
        {{"get", file, "//item/text()"}, 0, "first\n", "matches 2 nodes"},
        {{"get", file, "count(//*)"}, 0, "4\n", ""},
        {{"get", file, "//item[1]/@id = 1"}, 0, "true\n", ""},
        {{"get", file, "concat(/config/name, '!')"}, 0, "Orvane!\n", ""},
        {{"get", file, "//nothing"}, 1, "", "nothing matches '//nothing'"},
        {{"get", file, "//*["}, 2, "", "'//*[' is not an XPath expression: syntax error"},
        {{"get", file, "frobnicate(1)"}, 2, "", "cannot be evaluated"},
        {{"get", file, "//item/@id", "--attr", "x"}, 2, "", "selects attributes, not elements"},
        {{"set", file, "//item", "--attr", "a=1"}, 1, "", "'//item' matches 2 elements; nothing was changed"},
        {{"rm", file, "//item"}, 1, "", "'//item' matches 2 elements; nothing was changed"},
        {{"rm", file, "//item", "--attr", "id"}, 1, "", "matches 2 elements"},
        {{"set", file, "//item/@id", "--text", "x"}, 2, "", "selects attributes, not elements"},
        {{"set", file, "count(//item)", "--text", "x"}, 2, "", "selects a number, string or boolean"},
        {{"rm", file, "//item/text()", "--all"}, 2, "", "selects text, not elements"},
        {{"set", file, "//item", "--all", "--first", "--text", "x"}, 2, "", "excludes"},
        {{"tree", file, "//item"}, 0, "item id=\"1\": first\n", "matches 2 elements"},
        {{"tree", file, "//item", "--all"}, 0, "item id=\"1\": first\nitem id=\"2\": second\n", ""},
    };
    for (const Case &c : cases) {
        ToolRun run = Tool(c.args);
        const std::string which = c.args[0] + " " + c.args[2];
        EXPECT_EQ(run.status, c.status) << which;
        EXPECT_EQ(run.out, c.out) << which;
        if (*c.err) {
            EXPECT_THAT(run.err, HasSubstr(c.err)) << which;
        } else {
            EXPECT_EQ(run.err, "") << which;
        }
    }
    EXPECT_EQ(ReadFile(file), before);
}

// --all changes every match, --first the first; elements inside other
// matches go with them.
TEST_F(ToolTest, SetAndRemoveEachOrTheFirst) {
    const std::string file = P("plain.xml");
    ToolRun set = Tool({"set", file, "//item", "--attr", "port=99", "--all"});
    EXPECT_EQ(set.status, 0);
    EXPECT_THAT(set.err, HasSubstr("'//item' matches 2 elements; set each"));
    EXPECT_EQ(Tool({"get", file, "//item/@port", "--all"}).out, "99\n99\n");
    ASSERT_EQ(Tool({"set", file, "//item", "--first", "--text", "one"}).status, 0);
    EXPECT_EQ(Tool({"get", file, "//item", "--all"}).out, "one\nsecond\n");
    ASSERT_EQ(Tool({"rm", file, "//item", "--attr", "port", "--all"}).status, 0);
    EXPECT_EQ(Tool({"get", file, "count(//@port)"}).out, "0\n");

    std::ofstream(folder / "nested.xml") << "<r><a><b/><a><a/></a></a><c/><a/></r>";
    ToolRun rm = Tool({"rm", P("nested.xml"), "//a", "--all"});
    EXPECT_EQ(rm.status, 0);
    EXPECT_THAT(rm.err, HasSubstr("'//a' matches 4 elements; removed each"));
    EXPECT_EQ(Tool({"tree", P("nested.xml")}).out, "r\n  c\n");
    ASSERT_EQ(Tool({"rm", file, "//item", "--first"}).status, 0);
    EXPECT_EQ(Tool({"get", file, "//item/@id", "--all"}).out, "2\n");
}

// One row of a table of commands run one after the other on the same
// files: the status, the whole standard output, and a part of standard
// error ("" for none at all).
struct CommandCase {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// Checks a run against its row: the status, the whole standard output,
// and a part of standard error ("" for none at all). Gives the command as
// the failures name it.
std::string ExpectRun(const ToolRun &run, const CommandCase &c) {
    std::string described;
    for (const std::string &arg : c.args) described += " " + arg;
    EXPECT_EQ(run.status, c.status) << described << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << described;
    if (c.err.empty()) {
        EXPECT_EQ(run.err, "") << described;
    } else {
        EXPECT_THAT(run.err, HasSubstr(c.err)) << described;
    }
    return described;
}

// Runs each row in turn; with a file, that file's bytes after the row when
// the row gives them.
void RunCommands(const std::function<ToolRun(const std::vector<std::string> &)> &tool,
                 const std::vector<CommandCase> &cases) {
    for (const CommandCase &c : cases) {
        const ToolRun run = tool(c.args);
        ExpectRun(run, c);
    }
}

// The rows both systems run (ToolCases.h), on files under non-ASCII names
// in the test's folder: every command, each storage mode, the standard
// streams, several files at once and the errors.
TEST_F(ToolTest, CasesOfBothSystems) {
    std::vector<std::pair<std::string, std::string>> names = {{"d", folder.string()}};
    for (const auto &[key, name] : kToolCaseFiles) names.emplace_back(key, P(name));
    for (const auto &[key, bytes] : kToolCaseContents)
        std::ofstream(ExpandToolCase("{" + key + "}", names), std::ios::binary) << bytes;
    const auto environment = [&](ToolCaseEditor editor) -> Environment {
        switch (editor) {
            case ToolCaseEditor::kTakesEdited:
                return EditEnvironment("cp " + Quote(ExpandToolCase("{edited}", names)) + " \"$1\"");
            case ToolCaseEditor::kFails: return EditEnvironment("exit 4");
            case ToolCaseEditor::kMissing:
                return {{"VISUAL", ""}, {"EDITOR", "no-such-editor-Ω"}, {"XDG_RUNTIME_DIR", runtime.string()}};
            case ToolCaseEditor::kNone: break;
        }
        return {};
    };
    for (const ToolCase &row : ToolCases()) {
        std::vector<std::string> args;
        std::string described = "orvane";
        for (const std::string &arg : row.args) {
            args.push_back(ExpandToolCase(arg, names));
            described += " " + args.back();
        }
        const ToolRun run = Tool(args, environment(row.editor), row.input);
        EXPECT_EQ(run.status, row.status) << described << "\n" << run.err;
        EXPECT_THAT(run.out, HasSubstr(ExpandToolCase(row.out, names))) << described;
        EXPECT_THAT(run.err, HasSubstr(ExpandToolCase(row.err, names))) << described;
    }
}

// add appends an element with its attributes and text to each match it is
// given; rename renames elements (keeping their namespace) or attributes
// (keeping their values). A refusal changes nothing.
TEST_F(ToolTest, AddAndRename) {
    const std::string file = P("plain.xml");
    const auto tool = [this](const std::vector<std::string> &args) { return Tool(args); };
    RunCommands(tool, {
        {{"add", file, "/config", "server", "--attr", "host=a.example", "--attr", "port=80", "--text", "main"},
         0, "", ""},
        {{"add", file, "//item", "note"}, 1, "", "'//item' matches 2 elements; nothing was changed. Give --all"},
        {{"add", file, "//item", "note", "--all", "--text", "n"}, 0, "", "'//item' matches 2 elements; added to each"},
        {{"add", file, "//nothing", "note"}, 1, "", "no element matches '//nothing'"},
        {{"add", file, "/config", "two words"}, 2, "", "'two words' is no XML name"},
        {{"add", file, "/config", "1st"}, 2, "", "'1st' is no XML name"},
        {{"add", file, "/config", "p:q:r"}, 2, "", "is no XML name"},
        {{"add", file, "/config", "s", "--attr", "a b=1"}, 2, "", "'a b' is no XML name"},
        {{"add", file, "/config", "x:server"}, 2, "", "'x:server' uses the prefix 'x', which is bound to no namespace"},
        {{"add", file, "/config", "s", "--text", "a\x01"}, 2, "", "a character XML cannot carry"},
        {{"add", file, "//item/@id", "s"}, 2, "", "selects attributes, not elements"},
        {{"rename", file, "//item", "entry", "--first"}, 0, "", "'//item' matches 2 elements; renamed the first"},
        {{"rename", file, "/config/server", "--attr", "host=name"}, 0, "", ""},
        {{"rename", file, "/config/server", "--attr", "port=name"}, 1, "",
         "'/config/server' has an attribute 'name' already; nothing was changed"},
        {{"rename", file, "/config/*", "--attr", "id=key", "--all"}, 0, "", "matches 4 elements"},
        {{"rename", file, "/config/*", "--attr", "id=key", "--all"}, 1, "", "no match of '/config/*' has an attribute 'id'"},
        {{"rename", file, "/config/name", "--attr", "id=key"}, 1, "", "'/config/name' has no attribute 'id'"},
        {{"rename", file, "/config/name", "na me"}, 2, "", "'na me' is no XML name"},
        {{"rename", file, "/config/name", "--attr", "a=b c"}, 2, "", "'b c' is no XML name"},
        {{"rename", file, "/config/name"}, 2, "", "give NEWNAME or --attr OLD=NEW"},
        {{"rename", file, "/config/name", "title", "--attr", "a=b"}, 2, "", "excludes"},
        {{"rename", file, "count(//*)", "title"}, 2, "", "selects a number, string or boolean, not elements"},
    });
    EXPECT_EQ(ReadFile(file), "<?xml version=\"1.0\"?>\n<config version=\"3\"><name>Orvane</name>"
                              "<entry key=\"1\">first<note>n</note></entry><item key=\"2\">second<note>n</note></item>"
                              "<server port=\"80\" name=\"a.example\">main</server></config>\n");

    // Under a default namespace a new element takes it, as a plain name in a
    // path does; a prefixed element keeps its prefix.
    std::ofstream(folder / "mime.xml") << "<mime-info xmlns=\"urn:mime\"><mime-type type=\"a\"/></mime-info>";
    std::ofstream(folder / "bus.xml") << "<node xmlns:doc=\"urn:doc\"><doc:doc><doc:para>R</doc:para></doc:doc></node>";
    const std::string mime = P("mime.xml"), bus = P("bus.xml");
    RunCommands(tool, {
        {{"add", mime, "/mime-info/mime-type", "glob", "--attr", "pattern=*.a"}, 0, "", ""},
        {{"get", mime, "/mime-info/mime-type/glob/@pattern"}, 0, "*.a\n", ""},
        {{"rename", mime, "//glob", "pattern"}, 0, "", ""},
        {{"rename", bus, "//doc:para", "text"}, 0, "", ""},
        {{"rename", bus, "//doc:doc", "doc:docs"}, 0, "", ""},
        {{"rename", bus, "//doc:docs", "other:docs"}, 2, "", "an element keeps its namespace, and with it its prefix"},
        {{"add", bus, "/node", "doc:extra", "--text", "e"}, 0, "", ""},
        {{"add", bus, "/node", "d:more", "-N", "d=urn:d"}, 0, "", ""},
    });
    EXPECT_EQ(ReadFile(folder / "mime.xml"), "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"urn:mime\"><mime-type "
                                             "type=\"a\"><pattern pattern=\"*.a\"/></mime-type></mime-info>\n");
    EXPECT_EQ(ReadFile(folder / "bus.xml"),
              "<?xml version=\"1.0\"?>\n<node xmlns:doc=\"urn:doc\"><doc:docs><doc:text>R</doc:text></doc:docs>"
              "<doc:extra>e</doc:extra><d:more xmlns:d=\"urn:d\"/></node>\n");
}

// get prints an element's string value, all the text inside it (entity
// text included), and with --value the string values of paths below each
// match; --attr --all passes over matches without the attribute, and rm
// takes attribute paths.
TEST_F(ToolTest, StringValuesAndAttributesOfSeveralMatches) {
    std::ofstream(folder / "ent.xml") << "<!DOCTYPE r [<!ENTITY who \"World\">]>"
                                         "<r><a>Hello &who;</a><m>x<b>y</b>z<!--c--></m><e/></r>";
    std::ofstream(folder / "m.xml") << "<r><a k=\"1\" xml:lang=\"de\"><n>one</n></a><a/><a k=\"3\"><n>three</n></a></r>";
    const std::string ent = P("ent.xml"), m = P("m.xml");
    const std::string before = ReadFile(folder / "m.xml");
    const auto tool = [this](const std::vector<std::string> &args) { return Tool(args); };
    RunCommands(tool, {
        {{"get", ent, "/r/a"}, 0, "Hello World\n", ""},
        {{"get", ent, "/r/m"}, 0, "xyz\n", ""},
        {{"get", ent, "/r/e"}, 0, "\n", ""},
        {{"get", ent, "/r"}, 0, "Hello Worldxyz\n", ""},
        {{"get", m, "//a", "--attr", "k", "--all"}, 0, "1\n3\n", ""},
        {{"get", m, "//a[2]", "--attr", "k"}, 1, "", "'//a[2]' has no attribute 'k'"},
        {{"get", m, "//a", "--attr", "z", "--all"}, 1, "", "no match of '//a' has an attribute 'z'"},
        {{"get", m, "//a", "--all", "--value", "@k", "--value", "n", "--value", "@xml:lang"}, 0,
         "1\tone\tde\n\t\t\n3\tthree\t\n", ""},
        {{"get", m, "//a", "--value", "n"}, 0, "one\n", "'//a' matches 3 nodes; printed the first"},
        {{"get", m, "//a/@k", "--all", "--value", "."}, 0, "1\n3\n", ""},
        {{"get", m, "//a", "--all", "--value", "count(n)"}, 2, "", "--value 'count(n)' is no relative location path"},
        {{"get", m, "//a", "--all", "--value", "q:n"}, 2, "", "'q:n' uses the prefix 'q'"},
        {{"get", m, "count(//a)", "--value", "n"}, 2, "", "--value reads below each node"},
        {{"get", m, "//a", "--value", "n", "--attr", "k"}, 2, "", "excludes"},
        {{"rm", m, "//a/@k"}, 1, "", "'//a/@k' matches 2 attributes; nothing was changed"},
        {{"rm", m, "//a/@k", "--attr", "k"}, 2, "", "selects attributes: --attr names an attribute"},
        {{"rm", m, "//a", "--attr", "z", "--all"}, 1, "", "no match of '//a' has an attribute 'z'"},
        {{"rm", m, "//a[2]", "--attr", "k"}, 1, "", "'/r/a[2]' has no attribute 'k'"},
    });
    EXPECT_EQ(ReadFile(folder / "m.xml"), before);
    RunCommands(tool, {
        {{"rm", m, "//a/@k", "--first"}, 0, "", "'//a/@k' matches 2 attributes; removed the first"},
        {{"rm", m, "//@xml:lang"}, 0, "", ""},
        {{"get", m, "//a", "--attr", "k", "--all"}, 0, "3\n", ""},
        {{"rm", m, "//a", "--attr", "k", "--all"}, 0, "", "'//a' matches 3 elements"},
        {{"get", m, "count(//@*)"}, 0, "0\n", ""},
        {{"rm", m, "//a/@k", "--all"}, 1, "", "no element matches '//a/@k'"},
    });
    // Attributes go by their local name: one that another shares is refused.
    std::ofstream(folder / "m.xml", std::ios::trunc) << "<r><a k=\"1\" j=\"2\"/><a/><a k=\"3\"/></r>";
    EXPECT_EQ(Tool({"rm", m, "//a/@*", "--all"}).status, 0);
    EXPECT_EQ(ReadFile(folder / "m.xml"), "<?xml version=\"1.0\"?>\n<r><a/><a/><a/></r>\n");
    std::ofstream(folder / "m.xml", std::ios::trunc) << "<r><a xml:lang=\"de\" lang=\"x\"/></r>";
    ToolRun shared = Tool({"rm", m, "//@xml:lang"});
    EXPECT_EQ(shared.status, 2);
    EXPECT_THAT(shared.err, HasSubstr("cannot remove 'xml:lang' of '/r/a': attributes go by their local name"));
    EXPECT_EQ(ReadFile(folder / "m.xml"), "<r><a xml:lang=\"de\" lang=\"x\"/></r>");
}

// Values from files and standard input, kept byte for byte.
TEST_F(ToolTest, ValuesFromFilesAndStandardInput) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char *err;
        std::string text, password;  // afterwards, when the set succeeded
    };
    std::ofstream(folder / "secret.txt", std::ios::binary) << "S3cret \xe2\x98\x83\nline two\n";
    std::ofstream(folder / "latin1.txt", std::ios::binary) << "caf\xe9";
    const std::string file = P("plain.xml");
    const Case cases[] = {
        {{"--text-file", P("secret.txt")}, "", 0, "", "S3cret \u2603\nline two\n", ""},
        {{"--attr-file", "password=" + P("secret.txt")}, "", 0, "", "Orvane", "S3cret \u2603\nline two\n"},
        {{"--text-file", "-", "--attr-file", "password=" + P("secret.txt")}, "from a pipe", 0, "", "from a pipe",
         "S3cret \u2603\nline two\n"},
        {{"--attr-file", "password=-"}, "p\xc3\xa4ss", 0, "", "Orvane", "p\u00e4ss"},
        {{"--text-file", P("latin1.txt")}, "", 2, "is not UTF-8 text", "", ""},
        {{"--attr", std::string("password=\xff")}, "", 2, "is not UTF-8 text", "", ""},
        {{"--text-file", P("missing.txt")}, "", 3, "cannot read the text from", "", ""},
        {{"--text-file", "-", "--attr-file", "password=-"}, "x", 2, "standard input (-) can give one value only", "",
         ""},
        {{"--text", "a", "--text-file", P("secret.txt")}, "", 2, "excludes", "", ""},
    };
    for (const Case &c : cases) {
        std::ofstream(file) << "<config><name>Orvane</name></config>";
        std::vector<std::string> args = {"set", file, "/config/name"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = Tool(args, {}, c.input);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1];
        EXPECT_THAT(run.err, HasSubstr(c.err)) << c.args[0];
        if (c.status != 0) continue;
        EXPECT_EQ(Tool({"get", file, "string(/config/name)"}).out, c.text + "\n") << c.args[0];
        EXPECT_EQ(Tool({"get", file, "string(/config/name/@password)"}).out, c.password + "\n") << c.args[0];
    }
}

TEST_F(ToolTest, StandardInputAndOutput) {
    const std::string plain = ReadFile(folder / "plain.xml");
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("packed.cfg"), "--compress"}).status, 0);
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("locked.cfg"), "--encrypt"}).status, 0);
    const std::string shown = Tool({"show", P("plain.xml")}).out;

    EXPECT_EQ(Tool({"show", "-"}, {}, plain).out, shown);
    EXPECT_EQ(Tool({"show", "-"}, {}, ReadFile(folder / "packed.cfg")).out, shown);
    ToolRun encrypted = Tool({"show", "-"}, {}, ReadFile(folder / "locked.cfg"));
    EXPECT_EQ(encrypted.status, 3);
    EXPECT_THAT(encrypted.err, HasSubstr("cannot load standard input: an encrypted container takes its key"));
    ToolRun broken = Tool({"show", "-"}, {}, "<a><b></a>");
    EXPECT_EQ(broken.status, 3);
    EXPECT_THAT(broken.err, HasSubstr("orvane: standard input:1:11: Opening and ending tag mismatch"));

    EXPECT_EQ(Tool({"convert", "-", P("piped.cfg"), "--compress", "--encrypt"}, {}, plain).status, 0);
    EXPECT_EQ(Tool({"show", P("piped.cfg")}).out, shown);
    EXPECT_EQ(Tool({"show", "-", "--key-name", "locked.cfg"}, {}, ReadFile(folder / "locked.cfg")).out, shown);
    EXPECT_EQ(Tool({"convert", P("locked.cfg"), "-", "--plain"}).out, shown);

    ASSERT_EQ(Tool({"convert", P("plain.xml"), "-", "--compress"}, {}, "", P("stdout.cfg")).status, 0);
    EXPECT_THAT(Tool({"info", P("stdout.cfg")}).out, HasSubstr("compressed container"));
    EXPECT_EQ(Tool({"show", P("stdout.cfg")}).out, shown);
    ToolRun key = Tool({"convert", P("locked.cfg"), "-"});
    EXPECT_EQ(key.status, 2);
    EXPECT_THAT(key.err, HasSubstr("takes its key from the name of the file"));

    // A terminal for standard output.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    ToolRun tty = Tool({"convert", P("plain.xml"), "-", "--compress"}, {}, "", ::ptsname(terminal));
    ::close(terminal);
    EXPECT_EQ(tty.status, 2);
    EXPECT_THAT(tty.err, HasSubstr("a compressed document is binary and is not written to a terminal"));
}

// set, rm, add and rename with FILE - are filters: the document comes from
// standard input and goes to standard output, plain XML whatever it came
// as. Nothing is locked or written: with no usable temporary folder they
// work, and the folder is left as it was.
TEST_F(ToolTest, ChangingCommandsFilterStandardInput) {
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("packed.cfg"), "--compress"}).status, 0);
    const std::string plain = ReadFile(folder / "plain.xml"), packed = ReadFile(folder / "packed.cfg");
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"3\">";
    const std::string name = "<name>Orvane</name>", items = "<item id=\"1\">first</item><item id=\"2\">second</item>";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"set", "-", "/config/name", "--text", "X"}, plain, 0, head + "<name>X</name>" + items + "</config>\n", ""},
        {{"set", "-", "/config/name", "--text", "X"}, packed, 0, head + "<name>X</name>" + items + "</config>\n", ""},
        {{"rm", "-", "//item", "--all"}, plain, 0, head + name + "</config>\n",
         "'//item' matches 2 elements; removed each"},
        {{"rm", "-", "//item/@id", "--first"}, packed, 0,
         head + name + "<item>first</item><item id=\"2\">second</item></config>\n", "removed the first"},
        {{"add", "-", "/config", "server", "--attr", "port=80"}, plain, 0,
         head + name + items + "<server port=\"80\"/></config>\n", ""},
        {{"rename", "-", "/config/name", "title"}, plain, 0, head + "<title>Orvane</title>" + items + "</config>\n",
         ""},
        {{"rename", "-", "//item[2]", "--attr", "id=key"}, plain, 0,
         head + name + "<item id=\"1\">first</item><item key=\"2\">second</item></config>\n", ""},
        {{"set", "-", "//nothing", "--text", "X"}, plain, 1, "", "no element matches '//nothing' in standard input"},
        {{"set", "-", "/config", "--attr", "a=1"}, "", 3, "", "cannot load standard input: it is empty"},
        {{"rm", "-", "//b"}, "<a><b></a>", 3, "", "orvane: standard input:1:11: Opening and ending tag mismatch"},
        {{"add", "-", "/a", "b"}, "plain words", 3, "", "cannot load standard input: it is neither XML nor"},
        {{"set", "-", "/config", "--text-file", "-"}, plain, 2, "", "standard input (-) gives the document"},
        {{"set", "-", "/config", "--attr-file", "a=-"}, plain, 2, "", "standard input (-) gives the document"},
        {{"rm", "-", "//item", "--all", "--encrypt"}, plain, 2, "", "give its secret key file with --key-file"},
        {{"set", P("plain.xml"), "/config/name", "--text", "X", "--compress"}, "", 2, "",
         "'" + P("plain.xml") + "' keeps its mode ('orvane convert' changes it)"},
        {{"rename", P("plain.xml"), "/config/name", "title", "--plain"}, "", 2, "", "keeps its mode"},
    };
    std::ofstream(folder / "a-file");
    const Environment env = {{"TMPDIR", P("a-file")}, {"XDG_RUNTIME_DIR", P("a-file")}};
    const std::vector<fs::path> before{fs::directory_iterator(folder), {}};
    for (const Case &c : cases) {
        const ToolRun run = Tool(c.args, env, c.input);
        const std::string described = ExpectRun(run, {c.args, c.status, c.out, c.err});
        std::vector<fs::path> after{fs::directory_iterator(folder), {}};
        EXPECT_TRUE(std::is_permutation(after.begin(), after.end(), before.begin(), before.end())) << described;
        EXPECT_EQ(ReadFile(folder / "plain.xml"), plain) << described;
    }

    // A storage option makes standard output a container; an encrypted one
    // is keyed by a secret key file, as it has no file name.
    ASSERT_EQ(Tool({"add", "-", "/config", "server", "--compress"}, {}, plain, P("out.cfg")).status, 0);
    EXPECT_THAT(Tool({"info", P("out.cfg")}).out, HasSubstr("compressed container"));
    EXPECT_EQ(Tool({"get", P("out.cfg"), "count(/config/server)"}).out, "1\n");
    ASSERT_EQ(Tool({"keygen", P("app.key")}).status, 0);
    ASSERT_EQ(Tool({"set", "-", "/config/name", "--text", "s3cret", "--encrypt", "--key-file", P("app.key")}, {}, plain,
                   P("out.cfg"))
                  .status,
              0);
    EXPECT_THAT(Tool({"info", P("out.cfg")}).out, HasSubstr("key: a secret key file"));
    EXPECT_EQ(Tool({"get", "-", "/config/name", "--key-file", P("app.key")}, {}, ReadFile(folder / "out.cfg")).out,
              "s3cret\n");
}

// Every line of the text, each starting with "name:".
std::string NamedLines(const std::string &name, const std::string &text) {
    std::string named;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        named += name + ":" + text.substr(start, end - start + 1);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return named;
}

// get, show, info and tree over several files: every line starts with its
// file's name, as grep's do, and every note names the file it is about. A
// file that fails does not stop the others; the status is the worst.
TEST_F(ToolTest, SeveralFilesAtOnce) {
    std::ofstream(folder / "b.xml") << "<config><name>B</name><item id=\"7\">seventh</item></config>";
    std::ofstream(folder / "broken.xml") << "<a><b></a>";
    ASSERT_EQ(Tool({"convert", P("b.xml"), P("b.cfg"), "--compress", "--encrypt"}).status, 0);
    const std::string a = P("plain.xml"), b = P("b.cfg"), broken = P("broken.xml"), missing = P("missing.xml");
    const auto tool = [this](const std::vector<std::string> &args) { return Tool(args); };
    RunCommands(tool, {
        {{"get", a, b, "/config/name"}, 0, a + ":Orvane\n" + b + ":B\n", ""},
        {{"get", a, b, "//item/@id", "--all"}, 0, a + ":1\n" + a + ":2\n" + b + ":7\n", ""},
        {{"get", a, b, "//item", "--all", "--value", "@id", "--value", "."}, 0,
         a + ":1\tfirst\n" + a + ":2\tsecond\n" + b + ":7\tseventh\n", ""},
        {{"get", a, b, "//item"}, 0, a + ":first\n" + b + ":seventh\n",
         "orvane: " + a + ": '//item' matches 2 nodes; printed the first"},
        {{"get", a, missing, b, "count(//item)"}, 3, a + ":2\n" + b + ":1\n",
         "orvane: " + missing + ": cannot load '" + missing + "': No such file or directory"},
        {{"get", a, b, "//item[@id='7']"}, 1, b + ":seventh\n",
         "orvane: " + a + ": nothing matches '//item[@id='7']'\n"},
        {{"get", broken, a, "/config/name"}, 3, a + ":Orvane\n", "orvane: " + broken + ":1:11: Opening"},
        {{"get", a, b, "//item["}, 2, "", "orvane: " + b + ": '//item[' is not an XPath expression"},
        {{"get", a}, 2, "", "XPATH is required"},
        {{"tree", a, b, "//item", "--all"}, 0,
         a + ":item id=\"1\": first\n" + a + ":item id=\"2\": second\n" + b + ":item id=\"7\": seventh\n", ""},
        {{"tree", a, P("b.xml")}, 0,
         NamedLines(a, Tool({"tree", a}).out) + NamedLines(P("b.xml"), Tool({"tree", b}).out), ""},
        {{"tree", a, folder.string()}, 3, NamedLines(a, Tool({"tree", a}).out), "Is a directory"},
        {{"show", a, broken, b}, 3, NamedLines(a, Tool({"show", a}).out) + NamedLines(b, Tool({"show", b}).out),
         "orvane: " + broken + ":1:11"},
        {{"info", a, P("b.xml")}, 0, a + ": plain XML\n" + P("b.xml") + ": plain XML\n", ""},
    });
    // A file's own line names it already; the header's lines are named.
    const ToolRun info = Tool({"info", P("broken.xml"), b});
    EXPECT_EQ(info.status, 3);
    EXPECT_THAT(info.out, ::testing::StartsWith(broken + ": plain XML\n" + b +
                                                ": compressed and encrypted container\n" + b + ":  header size: 36\n"));
    // Standard input among them.
    EXPECT_EQ(Tool({"get", a, "-", "/config/name"}, {}, ReadFile(folder / "b.xml")).out,
              a + ":Orvane\n(standard input):B\n");
}

// Overwrites the 32-bit little-endian header field at offset.
void PatchField(const fs::path &file, int offset, uint32_t value) {
    std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(offset);
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    io.write(bytes, 4);
}

uint32_t Field(const fs::path &file, int offset) {
    const std::string bytes = ReadFile(file).substr(offset, 4);
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// A container header of these seven fields, and a payload.
std::string Container(std::vector<uint32_t> fields, const std::string &payload) {
    std::string bytes = "!QZWQZW!";
    for (uint32_t value : fields) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
    }
    return bytes + payload;
}

// info's verdicts, and the one message each kind of unloadable file gets
// from every reading command. info reads the header through the library's
// inspector, so it refuses exactly the files a load refuses, on the
// header in the load's words.
TEST_F(ToolTest, InfoChecksTheFileAndLoadsSayWhy) {
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> make;  // turns a sound encrypted container into the case
        std::vector<std::string> info;  // parts of info's standard output
        std::string loadError;          // part of show's error; "" when it loads
    };
    auto truncate = [](int bytes) {
        return [bytes](const fs::path &f) { fs::resize_file(f, fs::file_size(f) - bytes); };
    };
    auto write = [](std::string content) {
        return [content](const fs::path &f) { std::ofstream(f, std::ios::binary | std::ios::trunc) << content; };
    };
    const std::string first = Gzip("<?xml version=\"1.0\"?>\n<a>one</a>\n");
    const std::string twoMembers = first + Gzip("<!--more-->");
    const uint32_t kFirst = static_cast<uint32_t>(first.size()), kBoth = static_cast<uint32_t>(twoMembers.size());
    const std::string firstAnnounced =
        "the header announces " + std::to_string(kFirst) + " bytes and the file holds " + std::to_string(kBoth);
    const Case cases[] = {
        {"sound", [](const fs::path &) {}, {"encrypted container", "cipher size: "}, ""},
        {"truncated", truncate(10), {"refused: the header announces 150 bytes and the file holds 140\n"},
         "the header announces 150 bytes and the file holds 140\n"},
        {"trailing", [](const fs::path &f) { std::ofstream(f, std::ios::app) << "12345"; },
         {"refused: the header announces 150 bytes and the file holds 155\n"},
         "the header announces 150 bytes and the file holds 155\n"},
        // The load does not read the header size.
        {"header size", [](const fs::path &f) { PatchField(f, 8, 40); }, {"header size: 40\n"}, ""},
        {"encrypted flag 3", [](const fs::path &f) { PatchField(f, 16, 3); },
         {"encrypted: 3\n", "key: its file name"}, ""},
        {"no flags", [](const fs::path &f) { PatchField(f, 16, 0); },
         {"refused: the container header says neither compressed nor encrypted"},
         "the container header says neither compressed nor encrypted"},
        {"plain size", [](const fs::path &f) { PatchField(f, 32, Field(f, 32) - 5); },
         {"refused: the header announces 117 plain bytes and the payload decrypts to 122"},
         "the header announces 117 plain bytes and the payload decrypts to 122"},
        {"altered", [](const fs::path &f) { PatchField(f, 60, Field(f, 60) ^ 1); }, {"encrypted container"},
         "the container does not decrypt under the name 'app.cfg'. Its key comes from the file name it was saved "
         "under: if it was renamed, open it with --key-name ORIGINAL-NAME"},
        {"compressed, not gzip", write(Container({36, 1, 0, 3, 3, 0, 0}, "xyz")), {"compressed container"},
         "the gzip data is damaged: incorrect header check\n"},
        {"short container", write("!QZWQZW!" + std::string(20, '\0')),
         {"refused: the file ends inside the 36-byte container header"},
         "the file ends inside the 36-byte container header"},
        // A compressed payload is one gzip member, ending where the file ends.
        {"first member announced", write(Container({36, 1, 0, kFirst, kFirst, 0, 0}, twoMembers)),
         {"refused: " + firstAnnounced}, firstAnnounced + "\n"},
        {"two members", write(Container({36, 1, 0, kBoth, kBoth, 0, 0}, twoMembers)), {"compressed container"},
         "bytes follow the end of the gzip data\n"},
        {"empty", write(""), {}, "it is empty\n"},
        {"not XML", write("\x7f" "ELF\x02\x01\x01"), {}, "it is neither XML nor an Orvane container"},
        {"broken XML", write("<a>\n  <b></a>"), {"plain XML"}, "app.cfg:2:10: Opening and ending tag mismatch: b line 2 and a\n"},
    };
    for (const Case &c : cases) {
        const fs::path file = folder / "app.cfg";
        ASSERT_EQ(Tool({"convert", P("plain.xml"), file.string(), "--encrypt", "--force"}).status, 0);
        c.make(file);
        ToolRun info = Tool({"info", file.string()});
        for (const std::string &part : c.info) EXPECT_THAT(info.out, HasSubstr(part)) << c.name;
        ToolRun show = Tool({"show", file.string()});
        EXPECT_EQ(show.status, c.loadError.empty() ? 0 : 3) << c.name;
        EXPECT_THAT(show.err, HasSubstr(c.loadError)) << c.name;
        EXPECT_EQ(info.status, show.status) << c.name << ": " << info.err;
        EXPECT_EQ(info.err.empty(), show.err.empty()) << c.name << ": " << info.err;
    }
    ToolRun folderInfo = Tool({"info", folder.string()});
    EXPECT_EQ(folderInfo.status, 3);
    EXPECT_THAT(folderInfo.err, HasSubstr("is a folder"));
}

// Namespaced documents: plain names and "_" stand for the root's default
// namespace, the document's prefixes are bound, -N binds more before or
// after the command, and a prefix bound nowhere is a usage error that says
// what is bound.
TEST_F(ToolTest, NamespacedDocumentsAreReachedByName) {
    std::ofstream(folder / "mime.xml")
        << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"urn:mime\"><mime-type type=\"text/plain\">"
           "<comment>plain text document</comment><comment xml:lang=\"de\">Text</comment></mime-type>"
           "<mime-type type=\"text/x-note\"><comment>note</comment><local xmlns=\"\">out</local></mime-type>"
           "</mime-info>\n";
    std::ofstream(folder / "bus.xml")
        << "<node name=\"/\" xmlns:doc=\"urn:doc\"><interface name=\"i\"><doc:doc><doc:para>Reads.</doc:para>"
           "</doc:doc><method name=\"Open\"><doc:doc><doc:para>Opens.</doc:para></doc:doc></method></interface>"
           "</node>\n";
    const std::string mime = P("mime.xml"), bus = P("bus.xml");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;  // a part of it
    };
    const Case cases[] = {
        {{"get", mime, "/mime-info/mime-type[@type='text/plain']/comment"}, 0, "plain text document\n", "2 nodes"},
        {{"get", mime, "/_:mime-info/_:mime-type[@type='text/plain']/_:comment[1]"}, 0, "plain text document\n", ""},
        {{"get", mime, "/mime-info/mime-type[2]/comment"}, 0, "note\n", ""},
        {{"get", mime, "//m:comment[@xml:lang]", "-N", "m=urn:mime"}, 0, "Text\n", ""},
        {{"-N", "m=urn:mime", "--namespace", "o=urn:other", "get", mime, "count(//m:comment | //o:comment)"}, 0,
         "3\n", ""},
        {{"get", "-N", "m=urn:mime", mime, "count(//m:comment)", "-N", "n=urn:n", "-N", "o=urn:o"}, 0, "3\n", ""},
        {{"get", mime, "//*[local-name()='local']"}, 0, "out\n", ""},
        {{"get", mime, "//local"}, 1, "", "nothing matches '//local'"},
        {{"get", mime, "//q:comment"}, 2, "",
         "'//q:comment' uses the prefix 'q', which is bound to no namespace. Bound: xmlns='urn:mime' "
         "xmlns:_='urn:mime'; bind it with -N q=URI"},
        {{"get", bus, "/node/interface/method/doc:doc/doc:para"}, 0, "Opens.\n", ""},
        {{"get", bus, "//d:para", "-N", "d=urn:doc"}, 0, "Reads.\n", "2 nodes"},
        {{"get", bus, "//_:para"}, 2, "", "Bound: xmlns:doc='urn:doc'; bind it with -N _=URI"},
        {{"get", P("plain.xml"), "//x:item"}, 2, "", "The document declares no namespaces; bind it with -N x=URI"},
        {{"tree", bus}, 0,
         "node name=\"/\"\n  interface name=\"i\"\n    doc:doc\n      doc:para: Reads.\n    method name=\"Open\"\n"
         "      doc:doc\n        doc:para: Opens.\n", ""},
        {{"tree", mime, "//mime-type[2]"}, 0, "mime-type type=\"text/x-note\"\n  comment: note\n  local: out\n", ""},
        {{"info", mime}, 0, "  namespaces: xmlns='urn:mime'\n", ""},
        {{"get", bus, "/node", "-N", "d"}, 2, "", "expected PREFIX=URI"},
        {{"get", bus, "/node", "-N", "1d=urn:d"}, 2, "", "'1d' is no namespace prefix"},
        {{"get", bus, "/node", "-N", "xml=urn:d"}, 2, "", "the prefix xml cannot be bound"},
        {{"get", bus, "/node", "-N", "d="}, 2, "", "a namespace URI is expected"},
    };
    for (const Case &c : cases) {
        const ToolRun run = Tool(c.args);
        std::string described;
        for (const std::string &arg : c.args) described += " " + arg;
        EXPECT_EQ(run.status, c.status) << described << "\n" << run.err;
        if (c.args[0] == "info") {
            EXPECT_THAT(run.out, HasSubstr(c.out)) << described;
        } else {
            EXPECT_EQ(run.out, c.out) << described;
        }
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << described;
        } else {
            EXPECT_THAT(run.err, HasSubstr(c.err)) << described;
        }
    }
    // Changes by name, plain and prefixed; the files keep their
    // declarations.
    EXPECT_EQ(Tool({"set", mime, "/mime-info/mime-type[2]/comment", "--text", "changed"}).status, 0);
    EXPECT_EQ(Tool({"rm", mime, "//comment[@xml:lang]"}).status, 0);
    EXPECT_EQ(Tool({"rm", bus, "//doc:doc", "--all"}).status, 0);
    EXPECT_EQ(Tool({"set", bus, "//method", "--attr", "name=Close"}).status, 0);
    EXPECT_EQ(ReadFile(folder / "mime.xml"),
              "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"urn:mime\"><mime-type type=\"text/plain\">"
              "<comment>plain text document</comment></mime-type><mime-type type=\"text/x-note\">"
              "<comment>changed</comment><local xmlns=\"\">out</local></mime-type></mime-info>\n");
    EXPECT_EQ(ReadFile(folder / "bus.xml"),
              "<?xml version=\"1.0\"?>\n<node xmlns:doc=\"urn:doc\" name=\"/\"><interface name=\"i\">"
              "<method name=\"Close\"/></interface></node>\n");
}

// Elements whose paths libxml2 cannot read: below a root whose name starts
// beyond ASCII, a path with a position ("[k]") is no XPath for libxml2.
TEST_F(ToolTest, TreeNamesWhatItCannotReach) {
    std::ofstream(folder / "far.xml") << "<\xE9\x80\xB1><x><a/><a><b/></a></x><y/></\xE9\x80\xB1>";
    ToolRun run = Tool({"tree", P("far.xml")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "\xE9\x80\xB1\n  x\n  y\n");
    EXPECT_THAT(run.err, HasSubstr("skipped /\xE9\x80\xB1/x/*[1] and what it holds: the library finds an element "
                                   "by its path, and this element's path cannot be evaluated"));
    EXPECT_THAT(run.err, HasSubstr("skipped /\xE9\x80\xB1/x/*[2] and what it holds"));
    // A string value needs no node object; an attribute does.
    EXPECT_EQ(Tool({"get", P("far.xml"), "/*/*[1]/*[2]"}).status, 0);
    ToolRun get = Tool({"get", P("far.xml"), "/*/*[1]/*[2]", "--attr", "k"});
    EXPECT_EQ(get.status, 1);
    EXPECT_THAT(get.err, HasSubstr("match 1 of '/*/*[1]/*[2]' cannot be reached"));
}

// A configuration with an invalid item on line 5 and an undeclared element
// on line 6, the DTD it names beside it, and the same rules as an XML Schema
// and as a RELAX NG schema.
const char kDtd[] = "<!ELEMENT config (name, item*)>\n<!ELEMENT name (#PCDATA)>\n<!ELEMENT item (#PCDATA)>\n"
                    "<!ATTLIST item id CDATA #REQUIRED>\n";
const char kValid[] = "<?xml version=\"1.0\"?>\n<!DOCTYPE config SYSTEM \"config.dtd\">\n<config>\n<name>a</name>\n"
                      "<item id=\"1\">x</item>\n</config>\n";
const char kInvalid[] = "<?xml version=\"1.0\"?>\n<!DOCTYPE config SYSTEM \"config.dtd\">\n<config>\n<name>a</name>\n"
                        "<item>x</item>\n<extra/>\n</config>\n";
const char kXmlSchema[] =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"config\"><xs:complexType>"
    "<xs:sequence><xs:element name=\"name\" type=\"xs:string\"/><xs:element name=\"item\" minOccurs=\"0\" "
    "maxOccurs=\"unbounded\"><xs:complexType><xs:simpleContent><xs:extension base=\"xs:string\"><xs:attribute "
    "name=\"id\" type=\"xs:integer\" use=\"required\"/></xs:extension></xs:simpleContent></xs:complexType>"
    "</xs:element></xs:sequence></xs:complexType></xs:element></xs:schema>\n";
const char kRelaxNg[] =
    "<element name=\"config\" xmlns=\"http://relaxng.org/ns/structure/1.0\" "
    "datatypeLibrary=\"http://www.w3.org/2001/XMLSchema-datatypes\"><element name=\"name\"><text/></element>"
    "<zeroOrMore><element name=\"item\"><attribute name=\"id\"><data type=\"integer\"/></attribute><text/>"
    "</element></zeroOrMore></element>\n";

class ValidateTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        std::ofstream(folder / "config.dtd") << kDtd;
        std::ofstream(folder / "valid.xml") << kValid;
        std::ofstream(folder / "invalid.xml") << kInvalid;
        std::ofstream(folder / "config.xsd") << kXmlSchema;
        std::ofstream(folder / "config.rng") << kRelaxNg;
    }
};

// Every storage mode is checked against the DTD the document names, found
// beside the file, with the same errors at the same lines: plain, gzip, and
// each kind of container, keyed by its name or by a secret key file.
TEST_F(ValidateTest, EveryModeAgainstItsOwnDtd) {
    ASSERT_EQ(Tool({"keygen", P("app.key")}).status, 0);
    std::ofstream(folder / "invalid.xml.gz", std::ios::binary) << Gzip(kInvalid);
    std::ofstream(folder / "valid.xml.gz", std::ios::binary) << Gzip(kValid);
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--compress"}, {"--encrypt"}, {"--compress", "--encrypt"}, {"--encrypt", "--key-file", P("app.key")}};
    std::vector<std::pair<std::string, std::vector<std::string>>> files = {{"invalid.xml", {}}, {"invalid.xml.gz", {}}};
    for (size_t i = 0; i < modes.size(); ++i) {
        const std::string name = "invalid " + std::to_string(i) + " \u00fc.cfg";
        std::vector<std::string> convert = {"convert", P("invalid.xml"), P(name)};
        convert.insert(convert.end(), modes[i].begin(), modes[i].end());
        ASSERT_EQ(Tool(convert).status, 0);
        files.push_back({name, modes[i].size() == 3 ? std::vector<std::string>{"--key-file", P("app.key")}
                                                    : std::vector<std::string>{}});
    }
    for (const auto &[name, options] : files) {
        std::vector<std::string> args = {"validate", P(name)};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_EQ(run.err, "orvane: " + P(name) + ":3: Element config content does not follow the DTD, expecting "
                                                  "(name , item*), got (name item extra )\n"
                           "orvane: " + P(name) + ":5: Element item does not carry attribute id\n"
                           "orvane: " + P(name) + ":6: No declaration for element extra\n")
            << name;
    }
    for (const char *valid : {"valid.xml", "valid.xml.gz"}) {
        const ToolRun run = Tool({"validate", P(valid)});
        EXPECT_EQ(run.status, 0) << valid << run.err;
        EXPECT_EQ(run.out + run.err, "") << valid;
    }
    EXPECT_EQ(Tool({"validate", "-"}, {}, kValid).status, 3) << "config.dtd is not beside standard input";
    const ToolRun fromInput = Tool({"validate", "-", "--dtd", P("config.dtd")}, {}, kInvalid);
    EXPECT_EQ(fromInput.status, 1);
    EXPECT_THAT(fromInput.err, HasSubstr("orvane: -:5: Element item does not carry attribute id\n"));
}

// The lines are the file's own, not those of the text the library writes
// of it: a document without an XML declaration and with a four-line
// internal DTD has its undeclared element on line 7, plain, gzip, or as
// the payload of a compressed container (built here byte for byte: a
// container the tool writes holds the library's text).
TEST_F(ValidateTest, LinesOfTheFileItself) {
    const std::string text = "<!DOCTYPE config [\n<!ELEMENT config (name)>\n<!ELEMENT name (#PCDATA)>\n]>\n"
                             "<config>\n<name>a</name>\n<extra/>\n</config>\n";
    const std::string gzip = Gzip(text);
    std::string container = "!QZWQZW!";
    for (const uint32_t field : {36u, 1u, 0u, static_cast<uint32_t>(gzip.size()), static_cast<uint32_t>(gzip.size()),
                                 0u, 0u})
        for (int i = 0; i < 4; ++i) container += static_cast<char>((field >> (8 * i)) & 0xFF);
    std::ofstream(folder / "undeclared.xml", std::ios::binary) << text;
    std::ofstream(folder / "undeclared.xml.gz", std::ios::binary) << gzip;
    std::ofstream(folder / "undeclared.cfg", std::ios::binary) << container + gzip;
    for (const char *name : {"undeclared.xml", "undeclared.xml.gz", "undeclared.cfg"}) {
        const ToolRun run = Tool({"validate", P(name)});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.err, "orvane: " + P(name) + ":5: Element config content does not follow the DTD, expecting "
                                                  "(name), got (name extra )\n"
                           "orvane: " + P(name) + ":7: No declaration for element extra\n")
            << name;
    }
    const ToolRun fromInput = Tool({"validate", "-"}, {}, text);
    EXPECT_THAT(fromInput.err, HasSubstr("orvane: -:7: No declaration for element extra\n"));
}

// The DTD, XML Schema or RELAX NG schema given instead: libxml2's words for
// each error at its line; several files give the worst status of them, an
// unreadable schema status 3 before any file is read.
TEST_F(ValidateTest, AgainstADtdOrSchemaGiven) {
    const std::string valid = P("valid.xml"), invalid = P("invalid.xml"), dtd = P("config.dtd");
    std::ofstream(folder / "none.xml") << "<config><name>a</name></config>\n";
    std::ofstream(folder / "broken.xsd") << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element/>"
                                            "</xs:schema>\n";
    std::ofstream(folder / "broken.dtd") << "<!ELEMENT config (name>\n";
    std::ofstream(folder / "lost.xml") << "<!DOCTYPE config SYSTEM \"lost.dtd\"><config/>\n";
    const auto tool = [this](const std::vector<std::string> &args) { return Tool(args); };
    RunCommands(tool, {
        {{"validate", valid, P("none.xml"), "--dtd", dtd}, 0, "", ""},
        {{"validate", invalid, "--dtd", dtd}, 1, "", invalid + ":5: Element item does not carry attribute id"},
        {{"validate", valid, P("none.xml"), "--schema", P("config.xsd")}, 0, "", ""},
        {{"validate", invalid, "--schema", P("config.xsd")}, 1, "",
         invalid + ":5: Element 'item': The attribute 'id' is required but missing."},
        {{"validate", invalid, "--schema", P("config.xsd")}, 1, "",
         invalid + ":6: Element 'extra': This element is not expected."},
        {{"validate", valid, P("none.xml"), "--relaxng", P("config.rng")}, 0, "", ""},
        {{"validate", invalid, "--relaxng", P("config.rng")}, 1, "",
         invalid + ":5: Element item failed to validate attributes"},
        {{"validate", P("none.xml")}, 1, "",
         P("none.xml") + ": no DTD to validate against: the document declares none; give --dtd"},
        // The worst of several files: each is checked and said.
        {{"validate", valid, invalid}, 1, "", invalid + ":6: No declaration for element extra"},
        {{"validate", invalid, P("missing.xml"), valid}, 3, "", "cannot load '" + P("missing.xml") + "'"},
        {{"validate", P("lost.xml")}, 3, "",
         "cannot read the DTD 'lost.dtd' that '" + P("lost.xml") + "' names: failed to load external entity"},
        {{"validate", valid, "--dtd", P("missing.dtd")}, 3, "",
         "orvane: cannot read the DTD '" + P("missing.dtd") + "': no such file\n"},
        {{"validate", valid, "--schema", folder.string()}, 3, "", "': it is a folder"},
        {{"validate", valid, "--dtd", P("broken.dtd")}, 3, "", "cannot read the DTD '" + P("broken.dtd") + "': "},
        {{"validate", valid, "--schema", P("broken.xsd")}, 3, "",
         "cannot read the XML Schema '" + P("broken.xsd") + "': " + P("broken.xsd") + ":1: "},
        {{"validate", valid, "--relaxng", P("config.xsd")}, 3, "", "cannot read the RELAX NG schema"},
        {{"validate", valid, "--dtd", dtd, "--schema", P("config.xsd")}, 2, "", "excludes"},
        {{"validate"}, 2, "", "FILE is required"},
    });
}

// A DTD or entity named by a network address is not fetched: the document
// cannot be checked against it (status 3), and no connection is made.
TEST_F(ValidateTest, NothingComesFromTheNetwork) {
    const LoopbackListener listener;
    std::ofstream(folder / "remote.xml") << "<!DOCTYPE config SYSTEM \"" << listener.Url("config.dtd")
                                         << "\"><config><name>a</name></config>\n";
    std::ofstream(folder / "entity.xml") << "<!DOCTYPE config [<!ELEMENT config (#PCDATA)><!ENTITY e SYSTEM \""
                                         << listener.Url("e.txt") << "\">]><config>&e;</config>\n";
    const ToolRun remote = Tool({"validate", P("remote.xml")});
    EXPECT_EQ(remote.status, 3);
    EXPECT_THAT(remote.err, HasSubstr("names: Attempt to load network entity " + listener.Url("config.dtd")));
    const ToolRun entity = Tool({"validate", P("entity.xml")});
    EXPECT_LE(entity.status, 1) << entity.err;
    EXPECT_FALSE(listener.Connected());
}

// A mistyped command is answered with the closest ones; the tool's own
// options (-v, -N, --key-file) go before or after the command.
TEST_F(ToolTest, UsageNamesTheClosestCommandAndTakesOptionsAnywhere) {
    const std::string file = P("plain.xml"), key = P("app.key"), secret = P("secret.cfg"), ns = P("ns.xml");
    std::ofstream(ns) << "<r xmlns=\"urn:r\"><a>1</a></r>\n";
    ASSERT_EQ(Tool({"keygen", key}).status, 0);
    ASSERT_EQ(Tool({"convert", file, secret, "--encrypt", "--key-file", key}).status, 0);
    const auto tool = [this](const std::vector<std::string> &args) { return Tool(args); };
    RunCommands(tool, {
        {{"gte", file, "/config/name"}, 2, "", "orvane: unknown command 'gte'; did you mean 'get'?\n"},
        {{"-v", "valdiate", file}, 2, "", "orvane: unknown command 'valdiate'; did you mean 'validate'?\n"},
        {{"--key-file", key, "shwo", file}, 2, "", "did you mean 'show'?"},
        {{"-N", "q=urn:q", "st", file}, 2, "", "did you mean 'set'?"},
        {{"frobnicate"}, 2, "", "orvane: unknown command 'frobnicate'; the commands are 'show', 'info', 'get',"},
        {{"get", file, "/config/name", "-v"}, 0, "Orvane\n", ""},
        {{"get", file, "/config/name", "--verbose"}, 0, "Orvane\n", ""},
        {{"-v", "get", file, "/config/name"}, 0, "Orvane\n", ""},
        {{"get", secret, "/config/name", "--key-file", key}, 0, "Orvane\n", ""},
        {{"--key-file", key, "get", secret, "/config/name"}, 0, "Orvane\n", ""},
        {{"get", ns, "/q:r/q:a", "-N", "q=urn:r"}, 0, "1\n", ""},
        {{"-N", "q=urn:r", "get", ns, "/q:r/q:a"}, 0, "1\n", ""},
    });
}

// Help as people and help2man read it: positionals by their names alone,
// none of CLI11's markers, each command's synopsis with its description,
// arguments and options below it; and the commands it says read standard
// input are exactly those that do.
TEST_F(ToolTest, HelpWithoutMarkersAgreesOnStandardInput) {
    const std::string help = Tool({"--help-all"}).out;
    EXPECT_THAT(help, Not(HasSubstr("REQUIRED")));
    EXPECT_THAT(help, Not(HasSubstr("FILE TEXT")));
    EXPECT_THAT(help, Not(HasSubstr("Positionals:")));
    EXPECT_THAT(help, HasSubstr("\nCommands:\n  show [OPTIONS] FILE...\n      Print the document"));
    EXPECT_THAT(help, HasSubstr("\n\n  validate [OPTIONS] FILE...\n      Check documents"));
    EXPECT_THAT(help, HasSubstr("\n\n      FILE                        Documents or containers; - reads"));
    EXPECT_THAT(help, HasSubstr("\n      --dtd FILE; not with --relaxng, --schema\n"));
    EXPECT_THAT(help, Not(HasSubstr(" \n")));

    const std::string top = Tool({"--help"}).out;
    const std::string start = "FILE - reads standard input for ";
    ASSERT_THAT(top, HasSubstr(start));
    std::string listed = top.substr(top.find(start) + start.size());
    listed = listed.substr(0, listed.find(", and OUT"));
    const std::string dtd = "<!DOCTYPE config [<!ELEMENT config (name)><!ELEMENT name (#PCDATA)>]>"
                            "<config><name>Orvane</name></config>\n";
    const std::vector<std::vector<std::string>> commands = {
        {"show", "-"},   {"info", "-"},          {"get", "-", "/config/name"}, {"set", "-", "/config/name", "--text", "x"},
        {"rm", "-", "/config/name"}, {"add", "-", "/config", "x"}, {"rename", "-", "/config/name", "title"},
        {"tree", "-"},   {"convert", "-", "-"}, {"edit", "-"},                {"validate", "-"}};
    std::vector<std::string> readers;
    for (const auto &args : commands) {
        if (Tool(args, {{"VISUAL", ""}, {"EDITOR", "false"}}, dtd).status == 0) readers.push_back(args[0]);
    }
    std::string expected;
    for (const std::string &reader : readers)
        expected += (expected.empty() ? "" : &reader == &readers.back() ? " and " : ", ") + reader;
    EXPECT_EQ(listed, expected);
}

TEST_F(ToolTest, VersionAndFullHelp) {
    ToolRun version = Tool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "orvane " ORVANE_VERSION " (library " ORVANE_VERSION ")\n");
    const std::string help = Tool({"--help-all"}).out;
    for (const char *sub : kCommands) EXPECT_THAT(help, HasSubstr(sub));
    EXPECT_THAT(help, HasSubstr("--attr-file"));
}

}  // namespace

// A secret key file from keygen keys every command: given as --key-file or
// ORVANE_KEY_FILE it opens the container under any name, and without it, or
// with another key, the load fails saying what the file needs.
TEST_F(ToolTest, SecretKeyFileKeysEveryCommand) {
    ASSERT_EQ(Tool({"keygen", P("app.key")}).status, 0);
    EXPECT_EQ(fs::status(folder / "app.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string key = ReadFile(folder / "app.key");
    EXPECT_EQ(key.size(), 65u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), 64u);
    ToolRun again = Tool({"keygen", P("app.key")});
    EXPECT_EQ(again.status, 3);
    EXPECT_THAT(again.err, HasSubstr("exists: --force replaces it"));
    EXPECT_EQ(ReadFile(folder / "app.key"), key);
    ASSERT_EQ(Tool({"keygen", P("other.key"), "--force"}).status, 0);
    EXPECT_NE(ReadFile(folder / "other.key"), key);

    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("app.cfg"), "--encrypt", "--key-file", P("app.key")}).status, 0);
    ToolRun info = Tool({"info", P("app.cfg"), "--key-file", P("app.key")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("  encrypted: 2\n"));
    EXPECT_THAT(info.out, HasSubstr("  key: a secret key file (--key-file FILE or ORVANE_KEY_FILE)\n"));
    const Environment env = {{"ORVANE_KEY_FILE", P("app.key")}};
    EXPECT_EQ(Tool({"set", P("app.cfg"), "/config/name", "--text", "kept secret"}, env).status, 0);
    fs::rename(folder / "app.cfg", folder / "renamed.cfg");
    EXPECT_EQ(Tool({"get", P("renamed.cfg"), "/config/name"}, env).out, "kept secret\n");
    EXPECT_THAT(Tool({"info", P("renamed.cfg")}, env).out, HasSubstr("  encrypted: 2\n"));

    ToolRun none = Tool({"get", P("renamed.cfg"), "/config/name"});
    EXPECT_EQ(none.status, 3);
    EXPECT_THAT(none.err, HasSubstr("needs its secret key to open: give its key file with --key-file FILE"));
    ToolRun other = Tool({"get", P("renamed.cfg"), "/config/name", "--key-file", P("other.key")});
    EXPECT_EQ(other.status, 3);
    EXPECT_THAT(other.err, HasSubstr("does not decrypt under the secret key given"));
    fs::permissions(folder / "app.key", fs::perms::group_read, fs::perm_options::add);
    ToolRun open = Tool({"get", P("renamed.cfg"), "/config/name"}, env);
    EXPECT_EQ(open.status, 2);
    EXPECT_THAT(open.err, HasSubstr("make it private (chmod 600)"));

    // A container keyed by its name says so.
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("named.cfg"), "--encrypt"}).status, 0);
    EXPECT_THAT(Tool({"info", P("named.cfg")}).out, HasSubstr("  key: its file name"));
}

// rekey moves containers from the name to a secret, from one secret to
// another and back, keeping the mode and the permissions; each step opens
// only under its new key.
TEST_F(ToolTest, RekeyMovesBetweenKeySources) {
    ASSERT_EQ(Tool({"keygen", P("a.key")}).status, 0);
    ASSERT_EQ(Tool({"keygen", P("b.key")}).status, 0);
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("one.cfg"), "--encrypt"}).status, 0);
    ASSERT_EQ(Tool({"convert", P("plain.xml"), P("two.cfg"), "--encrypt", "--compress"}).status, 0);
    fs::permissions(folder / "one.cfg", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<std::string> files = {P("one.cfg"), P("two.cfg")};
    struct Step {
        std::vector<std::string> keys;  // what opens the files before the step
        std::vector<std::string> to;
        std::vector<std::string> opens;  // what opens them after it
        const char *encrypted;
    };
    const Step kSteps[] = {
        {{}, {"--to-key-file", P("a.key")}, {"--key-file", P("a.key")}, "  encrypted: 2\n"},
        {{"--key-file", P("a.key")}, {"--to-key-file", P("b.key")}, {"--key-file", P("b.key")}, "  encrypted: 2\n"},
        {{"--key-file", P("b.key")}, {"--to-name"}, {}, "  encrypted: 1\n"},
    };
    for (const Step &step : kSteps) {
        std::vector<std::string> args = {"rekey"};
        args.insert(args.end(), files.begin(), files.end());
        args.insert(args.end(), step.keys.begin(), step.keys.end());
        args.insert(args.end(), step.to.begin(), step.to.end());
        ToolRun run = Tool(args);
        ASSERT_EQ(run.status, 0) << step.to.back() << ": " << run.err;
        for (const std::string &file : files) {
            std::vector<std::string> get = {"get", file, "/config/name"};
            get.insert(get.end(), step.opens.begin(), step.opens.end());
            EXPECT_EQ(Tool(get).out, "Orvane\n") << file << " after " << step.to.back();
            // A secret replaced by another no longer opens the file.
            if (!step.keys.empty() && step.opens.size() == 2) {
                EXPECT_EQ(Tool({"get", file, "/config/name", step.keys[0], step.keys[1]}).status, 3) << file;
            }
            EXPECT_THAT(Tool({"info", file, "--key-file", P("b.key")}).out, HasSubstr(step.encrypted));
        }
        EXPECT_THAT(Tool({"info", P("two.cfg"), "--key-file", P("b.key")}).out,
                    HasSubstr("compressed and encrypted container"));
        EXPECT_EQ(fs::status(folder / "one.cfg").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    ToolRun neither = Tool({"rekey", P("one.cfg")});
    EXPECT_EQ(neither.status, 2);
    EXPECT_THAT(neither.err, HasSubstr("rekey needs --to-key-file NEW or --to-name"));
    ToolRun plain = Tool({"rekey", P("plain.xml"), "--to-name"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_THAT(plain.err, HasSubstr("is no encrypted container"));
}

// Some 250 kB of items, each holding word, so that a save takes a while.
std::string BigDocument(const std::string &word) {
    std::string xml = "<?xml version=\"1.0\"?>\n<data>";
    uint32_t x = 12345;
    for (int i = 0; i < 1500; ++i) {
        xml += "<item id=\"" + std::to_string(i) + "\">" + word;
        for (int w = 0; w < 12; ++w) {
            x = x * 1103515245u + 12345u;
            xml += " w" + std::to_string(x % 100000);
        }
        xml += "</item>";
    }
    return xml + "</data>\n";
}

// A change ended by SIGTERM at any moment, in every mode, leaves the file
// with its old text or its new one, and no temporary file: the save under
// way finishes before the tool ends by the signal.
TEST_F(ToolTest, TerminatedChangeLeavesTheOldOrTheNewFile) {
    const int kKillPoints = std::string(ORVANE_TOOL_EMULATOR).empty() ? 16 : 6;
    const fs::path store = folder / "store";
    fs::create_directory(store);
    std::ofstream(folder / "big.xml") << BigDocument("word");
    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{"--plain"}, std::vector<std::string>{"--encrypt", "--compress"}}) {
        SCOPED_TRACE(mode.back());
        const std::string file = (store / "app.cfg").string();
        std::vector<std::string> convert = {"convert", P("big.xml"), file, "--force"};
        convert.insert(convert.end(), mode.begin(), mode.end());
        ASSERT_EQ(Tool(convert).status, 0);
        // The kills land from a little before the save, which follows a
        // load as long as get's, to a little past the set's end.
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Tool({"get", file, "//item[1]"}).status, 0);
        const auto loadTime = std::chrono::steady_clock::now() - start;
        start = std::chrono::steady_clock::now();
        ASSERT_EQ(Tool({"set", file, "//item[1]", "--text", "0"}).status, 0);
        const auto setTime = std::chrono::steady_clock::now() - start;
        for (int k = 0; k < kKillPoints; ++k) {
            SCOPED_TRACE("kill point " + std::to_string(k));
            const std::string before = Tool({"get", file, "//item[1]"}).out;
            const std::string text = std::to_string(k + 1);
            const pid_t child =
                Spawn("exec " + ToolCommand({"set", file, "//item[1]", "--text", text}) + " 2>/dev/null");
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(loadTime * 0.8 + (setTime * 1.2 - loadTime * 0.8) * k / kKillPoints);
            ::kill(child, SIGTERM);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const std::string after = Tool({"get", file, "//item[1]"}).out;
            EXPECT_TRUE(after == before || after == text + "\n") << after;
            for (const auto &entry : fs::directory_iterator(store))
                EXPECT_EQ(entry.path().filename(), "app.cfg") << "left beside the file";
        }
    }
}

// A rekey ended at any moment, by SIGKILL or by SIGTERM, leaves the
// container whole under its old key or under its new one, with its
// permissions, and no text of the document on disk. The key goes from the
// name to a secret, to another secret and back to the name, step after
// step; each signal lands somewhere in one step, from the tool's start to a
// little past the time a whole rekey takes. A SIGKILL may leave the save's
// temporary file (".orvane-<16 hex digits>.tmp", encrypted as the file is),
// one at most; a SIGTERM lets the save end or undoes it, and leaves none.
TEST_F(ToolTest, InterruptedRekeyLeavesTheOldOrTheNewKey) {
    const int kKillPoints = std::string(ORVANE_TOOL_EMULATOR).empty() ? 24 : 8;
    ASSERT_EQ(Tool({"keygen", P("a.key")}).status, 0);
    ASSERT_EQ(Tool({"keygen", P("b.key")}).status, 0);
    // Every item holds a word that no file in the store may hold.
    const std::string kWord = "Klartext";
    std::ofstream(folder / "big.xml") << BigDocument(kWord);
    const fs::path store = folder / "store";
    fs::create_directory(store);
    // What opens the file under each key, and what rekey is told to move it
    // to it.
    const std::vector<std::string> opens[] = {{}, {"--key-file", P("a.key")}, {"--key-file", P("b.key")}};
    const std::vector<std::string> to[] = {{"--to-name"}, {"--to-key-file", P("a.key")}, {"--to-key-file", P("b.key")}};
    const auto withKey = [&](std::vector<std::string> args, size_t key) {
        args.insert(args.end(), opens[key].begin(), opens[key].end());
        return args;
    };
    const auto rekeyFrom = [&](const std::string &file, size_t key) {
        std::vector<std::string> args = withKey({"rekey", file}, key);
        args.insert(args.end(), to[(key + 1) % 3].begin(), to[(key + 1) % 3].end());
        return args;
    };
    const fs::perms kPerms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{"--encrypt"}, std::vector<std::string>{"--encrypt", "--compress"}}) {
        SCOPED_TRACE(mode.back());
        const std::string file = (store / "app.cfg").string();
        std::vector<std::string> convert = {"convert", P("big.xml"), file};
        convert.insert(convert.end(), mode.begin(), mode.end());
        ASSERT_EQ(Tool(convert).status, 0);
        fs::permissions(file, kPerms);
        const std::string shown = Tool({"show", file}).out;
        ASSERT_THAT(shown, HasSubstr(kWord));
        // One whole step, timed: the name to a.key.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Tool(rekeyFrom(file, 0)).status, 0);
        const auto rekeyTime = std::chrono::steady_clock::now() - start;
        size_t key = 1;
        int nKeptOld = 0, nNew = 0;
        size_t nTemporary = 0;
        for (int k = 0; k < kKillPoints; ++k) {
            const int signal = k % 2 == 0 ? SIGKILL : SIGTERM;
            SCOPED_TRACE("kill point " + std::to_string(k) + ", signal " + std::to_string(signal) + ", key " +
                         std::to_string(key));
            const pid_t child = Spawn("exec " + ToolCommand(rekeyFrom(file, key)) + " 2>/dev/null");
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(rekeyTime * (1.3 * k / kKillPoints));
            ::kill(child, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

            // A key file opens a container keyed by its name as well: the
            // header tells the two key sources apart.
            const ToolRun info = Tool({"info", file});
            const bool bSecret = info.out.find("  key: a secret key file") != std::string::npos;
            const auto opensUnder = [&](size_t k) {
                return (k != 0) == bSecret && Tool(withKey({"show", file}, k)).out == shown;
            };
            const size_t next = (key + 1) % 3;
            const bool bOld = opensUnder(key);
            const bool bNew = !bOld && opensUnder(next);
            ASSERT_TRUE(bOld || bNew) << "neither key opens it: " << info.out << info.err;
            (bNew ? nNew : nKeptOld) += 1;
            key = bNew ? next : key;
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, kPerms);

            size_t nTemporaryNow = 0;
            for (const auto &entry : fs::directory_iterator(store)) {
                const std::string name = entry.path().filename().string();
                EXPECT_EQ(ReadFile(entry.path()).find(kWord), std::string::npos) << name << " holds the text";
                if (name == "app.cfg") continue;
                EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.orvane-[0-9a-f]{16}\.tmp)"))) << name;
                ++nTemporaryNow;
            }
            ASSERT_LE(nTemporaryNow, nTemporary + (signal == SIGKILL ? 1 : 0)) << "temporary files left";
            nTemporary = nTemporaryNow;
        }
        // Further rekeys carry on beside what the kills left.
        ASSERT_EQ(Tool(rekeyFrom(file, key)).status, 0);
        EXPECT_EQ(Tool(withKey({"show", file}, (key + 1) % 3)).out, shown);
        std::printf("%s: %d kill points, %d kept the old key, %d had the new one, %zu temporary files left\n",
                    mode.back().c_str(), kKillPoints, nKeptOld, nNew, nTemporary);
        for (const auto &entry : fs::directory_iterator(store)) fs::remove(entry.path());
    }
}
