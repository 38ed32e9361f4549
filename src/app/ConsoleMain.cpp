#include "app/Main.h"
#include "console/ControlFactory.h"
#include "serial/QtSerialLibrary.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Where the system has no face called 宋体, draw it with a Song face.
    if (!QFontDatabase::families().contains(QString::fromUtf8(kSongFace)))
        QFont::insertSubstitutions(QString::fromUtf8(kSongFace),
                                   {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                    QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
    QtSerialLibrary library;
    Main(library);
    return app.exec();
}
