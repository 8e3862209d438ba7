// End-to-end tests of the orvane command-line tool: run the built binary as
// a user would and check its output, its errors and its exit status.
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include <zlib.h>

#include "OrvaneTest.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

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
        // A random part keeps runs of other builds on this machine out; the
        // "/" of a parameterised test's name would make a nested folder.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder = fs::temp_directory_path() / ("orvane-tool-" + std::to_string(std::random_device{}()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "plain.xml") << "<?xml version=\"1.0\"?>\n"
                                               "<config version=\"3\"><name>Orvane</name>"
                                               "<item id=\"1\">first</item><item id=\"2\">second</item></config>\n";
        // The runtime folder edit keeps its text in: memory-backed.
        runtime = fs::path("/dev/shm") / folder.filename();
        if (fs::is_directory("/dev/shm")) fs::create_directories(runtime);
    }
    void TearDown() override {
        fs::remove_all(folder);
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

    // Runs the tool with these arguments and environment variables, standard
    // input from /dev/null.
    ToolRun Tool(const std::vector<std::string> &args, const Environment &env = {}) {
        std::string command = Assignments(env) + ToolCommand(args);
        const fs::path errPath = folder / "stderr.txt";
        command += " </dev/null 2>" + Quote(errPath.string());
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
    // What is left in the runtime folder.
    size_t LeftInRuntime() const {
        return static_cast<size_t>(std::distance(fs::recursive_directory_iterator(runtime), {}));
    }

    fs::path folder;
    fs::path runtime;
    int editors = 0;
};

struct ModeCase {
    const char *name;
    std::vector<std::string> flags;
    const char *description;
};

void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }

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
    EXPECT_EQ(Tool({"tree", file}).out, "config\n  name lang=\"sv\": \u00c5ngstr\u00f6m \u2603\n  item id=\"2\": second\n");
    ToolRun show = Tool({"show", file});
    EXPECT_EQ(show.status, 0);
    EXPECT_THAT(show.out, HasSubstr("<item id=\"2\">second</item>"));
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
// emulator, where each run costs many times as much, 5 times.
TEST_P(ToolModeTest, ConcurrentChangesAreSerialised) {
    constexpr int kProcesses = 8;
    const std::string rounds = std::string(ORVANE_TOOL_EMULATOR).empty() ? "25" : "5";
    const std::string file = P("shared.cfg");
    ASSERT_EQ(Convert(file).status, 0);
    std::vector<FILE *> processes;
    for (int k = 0; k < kProcesses; ++k) {
        const std::string set = ToolCommand({"set", file, "/config", "--attr"}) + " a" + std::to_string(k) + "=$i";
        const std::string loop = "i=1; while [ $i -le " + rounds + " ]; do " + set + " || exit 1; i=$((i + 1)); done";
        processes.push_back(::popen(("sh -c " + Quote(loop) + " 2>&1").c_str(), "r"));
    }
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

TEST_F(ToolTest, CreateReplacesOnlyWhenForced) {
    const std::string bytes = ReadFile(folder / "plain.xml");
    ToolRun run = Tool({"create", P("plain.xml"), "fresh"});
    EXPECT_EQ(run.status, 3);
    EXPECT_THAT(run.err, HasSubstr("exists; give --force"));
    EXPECT_EQ(ReadFile(folder / "plain.xml"), bytes);
    EXPECT_EQ(Tool({"create", P("plain.xml"), "fresh", "--force"}).status, 0);
    EXPECT_EQ(Tool({"tree", P("plain.xml")}).out, "fresh\n");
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
    EXPECT_THAT(Tool({"show", outside, "--key-name", "prod.cfg"}).err, HasSubstr("with the key of the name"));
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
        {"printf '<config>\\n<name>' > \"$1\"", "not well-formed XML at line 2, column 7"},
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
        EXPECT_THAT(seen, HasSubstr("not well-formed XML at line 1, column 9"));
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
        const char *message;
    };
    std::ofstream(folder / "broken.xml") << "<a><b></a>";
    std::ofstream(folder / "short.cfg") << "!QZWQZW!abc";
    const Case cases[] = {
        {{"show", P("missing.xml")}, 3, "cannot load"},
        {{"show", P("broken.xml")}, 3, "not well-formed XML"},
        {{"show", P("short.cfg")}, 3, "damaged"},
        {{"show", folder.string()}, 3, "folder"},
        {{"get", P("plain.xml"), "/config/nothing"}, 1, "no element matches '/config/nothing'"},
        {{"get", P("plain.xml"), "/config", "--attr", "nothing"}, 1, "no attribute 'nothing'"},
        {{"rm", P("plain.xml"), "/config"}, 2, "root element"},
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
    for (const char *sub : {"show", "info", "get", "set", "rm", "tree", "convert", "create", "edit", "mv"}) {
        ToolRun run = Tool({sub, "--help"});
        EXPECT_EQ(run.status, 0) << sub;
        EXPECT_THAT(run.out, HasSubstr("Usage")) << sub;
    }
    EXPECT_THAT(Tool({"convert", "--help"}).out, HasSubstr("file name"));
}

}  // namespace
