#include "app/CDulcoraApp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dulcora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/dulcora.png")));
    if (!theApp.InitInstance()) {
        return 0;
    }
    const int result = QApplication::exec();
    // The windows and the ports go while Qt and the sound drivers are still there.
    theApp.ExitInstance();
    return result;
}
