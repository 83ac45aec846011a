#include "app/CDulcoraApp.h"
#include "app/CTerminationSignal.h"

#include <QApplication>
#include <QIcon>

#include <malloc.h>

int main(int argc, char* argv[]) {
    // Every thread that allocates would get a heap of its own (Qt's, the audio driver's, JACK's);
    // two heaps serve this program's few allocations with less memory held.
    mallopt(M_ARENA_MAX, 2);
    // The settings are read at static construction; the device they name opens meanwhile.
    theApp.StartMidi();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dulcora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/dulcora.png")));
    if (!theApp.InitInstance()) {
        return 0;
    }
    const CTerminationSignal termination;
    const int result = QApplication::exec();
    // The windows and the ports go while Qt and the sound drivers are still there.
    theApp.ExitInstance();
    return result;
}
