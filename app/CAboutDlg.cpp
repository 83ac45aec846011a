/*
 * Lays out its child widgets on a grid of three rows, the version text coming from the
 * DULCORA_VERSION macro, and ends through accept() when the button is pressed.
 */
#include "app/CAboutDlg.h"

#include "framework/DialogFonts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("バージョン情報 Dulcora"));
    setFont(DialogFonts::UiGothic());
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    auto* name =
        new QLabel(QStringLiteral("Dulcora Version %1").arg(QStringLiteral(DULCORA_VERSION)), this);
    auto* notice = new QLabel(QStringLiteral("Copyright (C) 2026 The Dulcora authors"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans both text rows and stays at their top.
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(notice, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    // The layout holds the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
