#include "app/CDulcoraApp.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dulcora"));
    if (!theApp.InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}
