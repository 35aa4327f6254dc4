// The console side of the command-line tools: UTF-8 in and out whatever the
// system's code pages are.
#pragma once

#include <string>
#include <vector>

namespace zelmora {

// Sets the console up for UTF-8 output (a no-op where it already is).
void PrepareConsole();
// The program's arguments after its own name, in UTF-8.
std::vector<std::string> ConsoleArguments(int argc, char** argv);

}  // namespace zelmora
