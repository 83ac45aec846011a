#include "app/CHelpLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

CHelpLauncher::CHelpLauncher(QObject* parent) : QObject(parent) {}

void CHelpLauncher::Open(const QString& path) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        emit failed(path);
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({QUrl::fromLocalFile(path).toString()});
    // The browser may outlive Dulcora: it must not write into pipes that close with it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this,
            [this, process, path](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart) {
                    process->deleteLater();
                    emit failed(path);
                }
            });
    // Some desktops' xdg-open returns only when the browser it started closes.
    connect(process, &QProcess::finished, this,
            [this, process, path](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status != QProcess::NormalExit || exitCode != 0) {
                    emit failed(path);
                }
            });
    process->start();
}
