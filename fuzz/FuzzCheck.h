#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A broken property stops the fuzzer like a crash: the reason goes to stderr,
// abort() makes libFuzzer keep the input as a crash artifact.
inline void FuzzCheck(bool holds, const char* property, const std::string& detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s%s%s\n", property, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}
