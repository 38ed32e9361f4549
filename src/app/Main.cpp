#include "app/Main.h"

#include "app/StartUp.h"
#include "app/frmSplash.h"
#include "console/frmMain.h"

#include <QCoreApplication>
#include <QTimer>

void Main(SerialLibrary& library, bool advanced)
{
    StartingUp = true;
    auto* splash = new frmSplash([&library, advanced] {
        auto* window = new frmMain(library);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->SetAdvancedView(advanced);
        window->show();
    });
    // Qt does not count a splash screen among the windows whose closing ends
    // the program; closed before the main window was shown, it leaves the
    // program with no window at all, so it ends here.
    QObject::connect(splash, &QObject::destroyed, QCoreApplication::instance(), [] {
        if (StartingUp)
            QCoreApplication::quit();
    });
    splash->show();
    // Offscreen and some window managers never activate a splash window.
    splash->Timer()->start();
}
