#pragma once

#include "cli/Output.h"
#include "line/Failure.h"

// tk47m ports: every COM number from 1 to 100 that names a device, with its
// path and what the system knows of it (USB description, maker, serial
// number, vendor and product id).
ExitCode RunPorts(Output& output);
