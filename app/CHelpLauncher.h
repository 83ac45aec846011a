#pragma once

#include <QObject>
#include <QString>

/// Opens the help page with the desktop's xdg-open and tells when the page could not be opened:
/// no xdg-open, or one that ends in failure (no browser behind it). Qt's QDesktopServices
/// reports neither, since it only starts xdg-open and never learns how it ends.
class CHelpLauncher : public QObject {
    Q_OBJECT
public:
    explicit CHelpLauncher(QObject* parent);

    void Open(const QString& path);

signals:
    /// The page at `path` could not be opened.
    void failed(const QString& path);
};
