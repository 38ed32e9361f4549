#pragma once

#include <cstdio>

// tk47m serve: the plant service, or with --check what it would poll. Its
// own command line (argv[0] is "serve"); needs a QCoreApplication, whose
// event loop it runs until SIGTERM or SIGINT.
int RunServe(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
