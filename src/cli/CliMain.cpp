#include "cli/CommandLine.h"
#include "service/ServeCommand.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char* argv[])
{
    // Qt Serial Port's notifiers need an event dispatcher, which the
    // application object brings; only serve runs its event loop.
    const QCoreApplication application(argc, argv);
    // The service has a command line of its own: a configuration file, none
    // of the one-unit options.
    if (argc > 1 && std::strcmp(argv[1], "serve") == 0)
        return RunServe(argc - 1, argv + 1, stdout, stderr);
    return RunTool(argc, argv, stdout, stderr);
}
