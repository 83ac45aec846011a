// The floor of a Qt Widgets program's start-up: one window showing one label, started and timed
// as Dulcora is (bench/e2e/program_figures.py).
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("figures-qt-baseline"));
    label.setWindowTitle(QStringLiteral("figures-qt-baseline"));
    label.show();
    return QApplication::exec();
}
