#pragma once

// The help texts of the tool and of each command.

#include <string>
#include <string_view>

// The tool's overview: commands, where the index lives, exit codes.
std::string toolHelp();
// The help of `command` ("scan", "search", "count", "extract", "vault");
// empty for an unknown name.
std::string commandHelp(std::string_view command);
