#pragma once

#include <cstdio>

// tk47m's command line: parses it, runs the command, and returns the exit
// code. Results go to out, errors to err, each as whole lines. Needs a
// QCoreApplication, as the serial ports do.
int RunTool(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
