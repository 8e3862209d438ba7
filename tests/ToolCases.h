// The tool's commands as a user runs them, one after the other on the same
// files, in one table that both systems run: ToolTest.cpp with the Linux
// tool, windows/ToolTable.cpp with orvane.exe under wine. A command added
// to the tool gets its rows here, and is then tested on both.
//
// Arguments and expected text name the files of the work folder as {key}
// (kToolCaseFiles), and the folder itself as {d}; each runner puts them
// under its own folder with its own separator. The files of
// kToolCaseContents are written before the first row.
#ifndef ORVANE_TESTS_TOOLCASES_H
#define ORVANE_TESTS_TOOLCASES_H

#include <string>
#include <utility>
#include <vector>

// What the editor of an edit row does with the file it is given.
enum class ToolCaseEditor {
    kNone,
    // Makes the file {edited}'s text.
    kTakesEdited,
    // Exits with status 4.
    kFails,
    // The editor named, no-such-editor-Ω, does not exist.
    kMissing,
};

struct ToolCase {
    std::vector<std::string> args;
    int status;
    // Text standard output and standard error must hold (either may be
    // empty), and what the command reads on standard input.
    std::string out, err, input;
    ToolCaseEditor editor = ToolCaseEditor::kNone;
    // Whether a compact run takes the row too: one where every program
    // start is costly (32-bit Windows programs under emulation) runs every
    // command once and no more.
    bool bCompact = false;
};

// The files the rows name: {key} and the file's name in the work folder,
// "/" between a folder's name and the file's.
inline const std::vector<std::pair<std::string, std::string>> kToolCaseFiles = {
    {"plain", "plain Grüße.xml"},
    {"packed", "packed Ünïcødé.xml"},
    {"secret", "secret 日本.xml"},
    {"both", "both ßé.xml"},
    {"moved", "moved 日本.xml"},
    {"attrs", "attributes ä.xml"},
    {"edited", "edited text.xml"},
    {"valid", "gültig.xml"},
    {"invalid", "ungültig.xml"},
    {"validcfg", "gültig ü.cfg"},
    {"invalidcfg", "ungültig ü.cfg"},
    {"converted", "converted ö.xml"},
    {"missing", "missing ü.xml"},
    {"nofolder", "no folder/x.xml"},
    {"dtd", "config.dtd"},
    {"xsd", "config.xsd"},
    {"rng", "config.rng"},
    {"noschema", "missing.xsd"},
};

// The files written before the first row: {key} and the bytes. The two
// documents name the DTD beside them, and one has an item without its id
// on line 5; the schemas say the same as the DTD.
inline const std::vector<std::pair<std::string, std::string>> kToolCaseContents = {
    {"edited", "<config lang=\"日本語\">edited ✓</config>\n"},
    {"attrs", "<r><a k=\"1\"/><a/><a k=\"3\"/></r>\n"},
    {"dtd", "<!ELEMENT config (name, item*)>\n<!ELEMENT name (#PCDATA)>\n<!ELEMENT item (#PCDATA)>\n"
            "<!ATTLIST item id CDATA #REQUIRED>\n"},
    {"valid", "<?xml version=\"1.0\"?>\n<!DOCTYPE config SYSTEM \"config.dtd\">\n<config>\n"
              "<name>ä</name>\n<item id=\"1\">x</item>\n</config>\n"},
    {"invalid", "<?xml version=\"1.0\"?>\n<!DOCTYPE config SYSTEM \"config.dtd\">\n<config>\n"
                "<name>ä</name>\n<item>x</item>\n</config>\n"},
    {"rng", "<element name=\"config\" xmlns=\"http://relaxng.org/ns/structure/1.0\"><element name=\"name\">"
            "<text/></element><zeroOrMore><element name=\"item\"><attribute name=\"id\"/><text/></element>"
            "</zeroOrMore></element>\n"},
    {"xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"config\"><xs:complexType>"
            "<xs:sequence><xs:element name=\"name\" type=\"xs:string\"/><xs:element name=\"item\" minOccurs=\"0\" "
            "maxOccurs=\"unbounded\"><xs:complexType><xs:simpleContent><xs:extension base=\"xs:string\">"
            "<xs:attribute name=\"id\" use=\"required\"/></xs:extension></xs:simpleContent></xs:complexType>"
            "</xs:element></xs:sequence></xs:complexType></xs:element></xs:schema>\n"},
};

// The rows, in the order they run.
inline std::vector<ToolCase> ToolCases() {
    const std::string text = "Grüße 日本 ✓";
    using E = ToolCaseEditor;
    // Every command once, on a compressed and encrypted container under a
    // non-ASCII name: what a compact run takes.
    std::vector<ToolCase> rows = {
        {{"create", "{both}", "config", "--compress", "--encrypt"}, 0, "", "", ""},
        {{"set", "{both}", "/config", "--text", text, "--attr", "port=8080"}, 0, "", "", ""},
        {{"get", "{both}", "/config"}, 0, text + "\n", "", ""},
        {{"tree", "{both}"}, 0, "config port=\"8080\": " + text, "", ""},
        {{"info", "{both}"}, 0, "compressed and encrypted container", "", ""},
        {{"rm", "{both}", "/config", "--attr", "port"}, 0, "", "", ""},
        {{"add", "{both}", "/config", "server", "--attr", "host=ü.example", "--text", "eins"}, 0, "", "", ""},
        {{"rename", "{both}", "//server", "--attr", "host=address"}, 0, "", "", ""},
        {{"rename", "{both}", "//server", "primary"}, 0, "", "", ""},
        {{"get", "{both}", "//primary", "--all", "--value", "@address", "--value", "."}, 0, "ü.example\teins\n", "",
         ""},
        // Several files, each line named; a missing one does not stop the
        // others, and its status is the command's.
        {{"get", "{both}", "{missing}", "{edited}", "count(/config)"}, 3, "{both}:1\n{edited}:1\n",
         "missing ü.xml: cannot load", ""},
        // A change to standard input goes to standard output.
        {{"set", "-", "/a", "--attr", "k=ü"}, 0, "<a k=\"ü\">x</a>", "", "<a>x</a>"},
        {{"show", "-"}, 0, "<a>ü</a>", "", "<a>ü</a>"},
        // An encrypted container checked against the DTD its document
        // names beside it.
        {{"convert", "{valid}", "{validcfg}", "--encrypt", "--compress"}, 0, "", "", ""},
        {{"validate", "{validcfg}"}, 0, "", "", ""},
        // Renaming gives an encrypted container the key of its new name; the
        // editor's changes are saved in the file's mode.
        {{"mv", "{both}", "{moved}"}, 0, "", "", ""},
        {{"edit", "{moved}"}, 0, "", "", "", E::kTakesEdited},
        {{"show", "{moved}"}, 0, "<config lang=\"日本語\">edited ✓</config>", "", ""},
        {{"get", "{both}", "/config"}, 3, "", "cannot load", ""},
    };
    for (ToolCase &row : rows) row.bCompact = true;
    // The rest where starting a program is cheap: each mode through every
    // command that changes a file, and the errors.
    const std::vector<ToolCase> more = {
        {{"--version"}, 0, "orvane ", "", ""},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'; the commands are 'show'", ""},
        {{"gte", "{valid}", "/config/name"}, 2, "", "orvane: unknown command 'gte'; did you mean 'get'?", ""},
        {{"get", "{valid}", "/config/name", "-v"}, 0, "ä\n", "", ""},
        {{"--help-all"}, 0, "  validate [OPTIONS] FILE...", "", ""},
        {{"convert", "{invalid}", "{invalidcfg}", "--encrypt"}, 0, "", "", ""},
        {{"validate", "{valid}", "{invalidcfg}"}, 1, "",
         "orvane: {invalidcfg}:5: Element item does not carry attribute id\n", ""},
        {{"validate", "{invalid}", "--dtd", "{dtd}"}, 1, "", "{invalid}:5: Element item does not", ""},
        {{"validate", "{valid}", "--schema", "{xsd}"}, 0, "", "", ""},
        {{"validate", "{invalid}", "--schema", "{xsd}"}, 1, "",
         "{invalid}:5: Element 'item': The attribute 'id' is required but missing.", ""},
        {{"validate", "{valid}", "--relaxng", "{rng}"}, 0, "", "", ""},
        {{"validate", "{invalid}", "--relaxng", "{rng}"}, 1, "", "{invalid}:5: ", ""},
        {{"validate", "{valid}", "--schema", "{noschema}"}, 3, "", "cannot read the XML Schema", ""},
        {{"create", "{plain}", "config"}, 0, "", "", ""},
        {{"create", "{packed}", "config", "--compress"}, 0, "", "", ""},
        {{"create", "{secret}", "config", "--encrypt"}, 0, "", "", ""},
        {{"create", "{plain}", "config"}, 3, "", "exists; give --force", ""},
        {{"create", "{nofolder}", "config"}, 3, "", "cannot create", ""},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    for (const char *file : {"{plain}", "{packed}", "{secret}"}) {
        const std::vector<ToolCase> each = {
            {{"set", file, "/config", "--text", text, "--attr", "port=8080"}, 0, "", "", ""},
            {{"get", file, "/config", "--attr", "port"}, 0, "8080\n", "", ""},
            {{"set", file, "/config", "--attr-file", "owner=-"}, 0, "", "", "Jürgen"},
            {{"show", file}, 0, "<config port=\"8080\" owner=\"Jürgen\">" + text + "</config>", "", ""},
            {{"rm", file, "/config", "--attr", "owner"}, 0, "", "", ""},
            {{"get", file, "/config", "--attr", "owner"}, 1, "", "has no attribute 'owner'", ""},
        };
        rows.insert(rows.end(), each.begin(), each.end());
    }
    const std::vector<ToolCase> rest = {
        {{"info", "{plain}"}, 0, "plain XML", "", ""},
        {{"info", "{packed}"}, 0, "compressed container", "", ""},
        {{"info", "{secret}"}, 0, "encrypted container", "", ""},
        // Between modes and through the standard streams.
        {{"convert", "{plain}", "{converted}", "--encrypt", "--compress"}, 0, "", "", ""},
        {{"info", "{converted}"}, 0, "compressed and encrypted container", "", ""},
        {{"convert", "{plain}", "{converted}"}, 3, "", "exists; give --force", ""},
        {{"convert", "{plain}", "{converted}", "--force"}, 0, "", "", ""},
        {{"info", "{converted}"}, 0, "plain XML", "", ""},
        // String values, and attributes over several matches.
        {{"get", "-", "/a"}, 0, "xyz\n", "", "<a>x<b>y</b>z</a>"},
        {{"get", "{attrs}", "//a", "--attr", "k", "--all"}, 0, "1\n3\n", "", ""},
        {{"rm", "{attrs}", "//a/@k"}, 1, "", "matches 2 attributes; nothing was changed", ""},
        {{"rm", "{attrs}", "//a/@k", "--all"}, 0, "", "", ""},
        {{"get", "{attrs}", "count(//@k)"}, 0, "0\n", "", ""},
        {{"convert", "{moved}", "-", "--plain"}, 0, "edited ✓", "", ""},
        {{"convert", "{moved}", "-"}, 2, "", "takes its key from the name", ""},
        {{"get", "-", "count(//b)"}, 0, "2\n", "", "<a><b/><b/></a>"},
        // Filters of standard input, and commands over several files.
        {{"rm", "-", "//b", "--all"}, 0, "<a/>", "matches 2 elements; removed each", "<a><b/><b/></a>"},
        {{"add", "-", "/a", "ü", "--text", "✓"}, 0, "<a>x<ü>✓</ü></a>", "", "<a>x</a>"},
        {{"rename", "-", "/a", "b"}, 0, "<b>x</b>", "", "<a>x</a>"},
        {{"set", "-", "/a", "--text", "x"}, 3, "", "cannot load standard input: it is empty", ""},
        {{"set", "{plain}", "/config", "--text", "x", "--compress"}, 2, "", "keeps its mode", ""},
        {{"show", "{plain}", "{edited}"}, 0, "{edited}:<config lang=\"日本語\">edited ✓</config>", "", ""},
        {{"info", "{plain}", "{packed}"}, 0, "{plain}: plain XML\n{packed}: compressed container\n{packed}:  header",
         "", ""},
        {{"tree", "{plain}", "{edited}"}, 0, "{edited}:config lang=\"日本語\": edited ✓", "", ""},
        {{"get", "{edited}", "-", "/config"}, 0, "{edited}:edited ✓\n(standard input):ü\n", "", "<config>ü</config>"},
        {{"mv", "{secret}", "{plain}"}, 3, "", "exists; give --force", ""},
        {{"edit", "{plain}"}, 3, "", "exited with status 4; nothing saved", "", E::kFails},
        {{"edit", "{plain}"}, 3, "", "the editor 'no-such-editor-Ω'", "", E::kMissing},
        {{"get", "{plain}", "/config"}, 0, text + "\n", "", ""},
        // Errors and their statuses.
        {{"get", "{missing}", "/config"}, 3, "", "cannot load", ""},
        {{"get", "{plain}", "/nothing"}, 1, "", "nothing matches", ""},
        {{"get", "{plain}", "/config["}, 2, "", "", ""},
        {{"set", "{plain}", "/config"}, 2, "", "give --text", ""},
        {{"info", "{d}"}, 3, "", "is a folder", ""},
        {{"validate", "{plain}"}, 1, "", "no DTD to validate against", ""},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// Replaces every "{KEY}" of text by its value.
inline std::string ExpandToolCase(std::string text, const std::vector<std::pair<std::string, std::string>> &values) {
    for (const auto &[key, value] : values) {
        for (size_t at; (at = text.find("{" + key + "}")) != std::string::npos;) text.replace(at, key.size() + 2, value);
    }
    return text;
}

#endif
