#pragma once

#include <QDialog>

/// The version dialog: the icon, "Dulcora" with its version, the copyright notice and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
