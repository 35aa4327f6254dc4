// What the command-line tool's `main` does before any platform exists: the
// console set up for UTF-8 and the arguments read in UTF-8. Apart from the
// console's concern: on Windows these take the shell's argument splitter,
// which the launcher, never a console program, must not load.
#pragma once

#include <string>
#include <vector>

namespace zelmora {

// Sets the console up for UTF-8 output (a no-op where it already is).
void PrepareConsole();
// The program's arguments after its own name, in UTF-8.
std::vector<std::string> ConsoleArguments(int argc, char** argv);

}  // namespace zelmora
