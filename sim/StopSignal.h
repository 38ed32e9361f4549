#pragma once

#include <chrono>

// SIGINT, SIGTERM and SIGHUP ask the program to stop: they set a flag and
// interrupt blocking calls, so the main loop can clean up (the port map entry
// above all) and return. SIGPIPE is ignored.
void InstallStopHandlers();
bool StopRequested();

// Sleeps for the duration or until a stop is requested.
void PauseUnlessStopped(std::chrono::milliseconds duration);
