#include "app/Main.h"

#include "app/StartUp.h"
#include "app/frmSplash.h"
#include "console/frmMain.h"

#include <QTimer>

void Main(SerialLibrary& library)
{
    StartingUp = true;
    auto* splash = new frmSplash([&library] {
        auto* window = new frmMain(library);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    });
    splash->show();
    // Offscreen and some window managers never activate a splash window.
    splash->Timer()->start();
}
