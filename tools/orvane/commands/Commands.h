// The tool's commands, one file each; main.cpp lists them in the order the
// help shows them.
#ifndef ORVANE_TOOL_COMMANDS_H
#define ORVANE_TOOL_COMMANDS_H

#include <memory>

#include "Command.h"

std::unique_ptr<Command> ShowCommand();
std::unique_ptr<Command> InfoCommand();
std::unique_ptr<Command> GetCommand();
std::unique_ptr<Command> SetCommand();
std::unique_ptr<Command> RemoveCommand();
std::unique_ptr<Command> AddCommand();
std::unique_ptr<Command> RenameCommand();
std::unique_ptr<Command> TreeCommand();
std::unique_ptr<Command> ConvertCommand();
std::unique_ptr<Command> EditCommand();
std::unique_ptr<Command> MoveCommand();
std::unique_ptr<Command> CreateCommand();
std::unique_ptr<Command> RekeyCommand();
std::unique_ptr<Command> ValidateCommand();
std::unique_ptr<Command> KeyGenCommand();

#endif
