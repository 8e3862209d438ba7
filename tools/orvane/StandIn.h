// A file a command writes under a temporary name beside its target, which
// takes the target's name only once it is whole: a new file appears whole
// or not at all, and a command that fails or is interrupted leaves nothing.
// The name is one a save in progress is known by (".orvane-*.tmp"), so that
// other commands wait for it as for any save.
#ifndef ORVANE_TOOL_STANDIN_H
#define ORVANE_TOOL_STANDIN_H

#include <string>

// The folder that holds path's file ("." for a bare name).
std::string FolderOf(const std::string &path);

class StandIn {
public:
    // A free temporary name in target's folder; with original, already a
    // file that a save over it gives original's owner, group, permissions
    // and access lists (host::MakeStandIn).
    explicit StandIn(const std::string &target, const std::string &original = "");
    // Removes the file unless it took the target's name.
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    const std::string &path() const { return m_path; }
    // Gives the file the target's name and puts the change on the disk:
    // over a file of that name when bReplace, otherwise only when the name
    // is free (ToolError "exists; give --force" when it is not).
    void TakeName(bool bReplace);

private:
    std::string m_target;
    std::string m_path;
    bool m_bNamed = false;
};

#endif
