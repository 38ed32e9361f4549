#include "cli/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // Qt Serial Port's notifiers need an event dispatcher, which the
    // application object brings; its event loop is never run.
    const QCoreApplication application(argc, argv);
    return RunTool(argc, argv, stdout, stderr);
}
