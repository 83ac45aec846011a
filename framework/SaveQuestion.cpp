/*
 * Runs a modal warning box and maps the button pressed to an Answer.
 */
#include "framework/SaveQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace SaveQuestion {

Answer Ask(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Dulcora"), question,
                    QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(QStringLiteral("保存(&S)"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("破棄(&D)"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    // Just two buttons are compared by pointer; Escape and the window's close button press the
    // escape button set above and so fall through to kCancel.
    if (box.clickedButton() == save) {
        return Answer::kSave;
    }
    return box.clickedButton() == discard ? Answer::kDiscard : Answer::kCancel;
}

} // namespace SaveQuestion
