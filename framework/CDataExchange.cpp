/*
 * Moves values between a dialog's variables and its widgets, in the direction fixed when the
 * object is made. The checks for an edit box have to follow its own transfer, before the next edit
 * box, because m_pLastEdit remembers just the latest one and a failing check blames that. The
 * first failure sets m_bFailed, which turns later transfers and checks into no-ops, so one pass
 * shows at most one prompt. The prompt handler is shared by all exchanges.
 */
#include "framework/CDataExchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdlib>
#include <limits>
#include <optional>

namespace {

const QString kPromptInteger = QStringLiteral("Please enter an integer.");
const QString kPromptRange = QStringLiteral("Please enter an integer between %1 and %2.");
const QString kPromptByte = QStringLiteral("Please enter an integer between 0 and 255.");
const QString kPromptTitle = QStringLiteral("Dulcora");

void ShowWarningBox(QWidget* field, const QString& prompt) {
    QMessageBox box(QMessageBox::Warning, kPromptTitle, prompt, QMessageBox::Ok,
                    field != nullptr ? field->window() : nullptr);
    // exec() returns only when the box is closed, so Fail gives the focus back to the edit box
    // after that.
    box.exec();
}

CDataExchange::PromptHandler& CurrentPromptHandler() {
    // Created at first use and looked up again at each failure, so a replaced handler also serves
    // exchanges that already exist.
    static CDataExchange::PromptHandler handler = ShowWarningBox;
    return handler;
}

// strtol gives the reading of the old dialogs' scanf("%d"): leading blanks, an optional sign,
// the digits, and the rest ignored.
std::optional<int> ParseLeadingInt(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    char* end = nullptr;
    const long number = std::strtol(begin, &end, 10);
    // strtol leaves end at the start when it finds no digits, which tells "abc" or an empty box
    // from a typed 0.
    if (end == begin) {
        return std::nullopt;
    }
    // Where long is wider than int, a plain cast would wrap: 4294967297 would become 1 and could
    // pass a range check.
    if (number > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (number < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(number);
}

// Setting an unchanged text would move the cursor and report a change for nothing.
void SetTextIfChanged(QLineEdit& edit, const QString& text) {
    if (edit.text() != text) {
        edit.setText(text);
    }
}

} // namespace

CDataExchange::CDataExchange(bool bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate) {}

void CDataExchange::Text(QLineEdit& edit, int& value) {
    if (m_bFailed) {
        return;
    }
    m_pLastEdit = &edit;
    if (!m_bSaveAndValidate) {
        SetTextIfChanged(edit, QString::number(value));
        return;
    }
    const std::optional<int> number = ParseLeadingInt(edit.text());
    if (!number) {
        Fail(kPromptInteger);
        return;
    }
    // The field is written before its MinMax runs: with 300 typed and a range of 0 to 127, the
    // check fails but the field already holds 300.
    value = *number;
}

void CDataExchange::Text(QLineEdit& edit, uint8_t& value) {
    if (m_bFailed) {
        return;
    }
    m_pLastEdit = &edit;
    if (!m_bSaveAndValidate) {
        SetTextIfChanged(edit, QString::number(value));
        return;
    }
    const std::optional<int> number = ParseLeadingInt(edit.text());
    // Tested as an int before narrowing, since 256 would otherwise be stored as 0. On failure the
    // field keeps its old value.
    if (!number || *number < 0 || *number > std::numeric_limits<uint8_t>::max()) {
        Fail(kPromptByte);
        return;
    }
    value = static_cast<uint8_t>(*number);
}

void CDataExchange::Text(QLineEdit& edit, QString& value) {
    if (m_bFailed) {
        return;
    }
    m_pLastEdit = &edit;
    if (m_bSaveAndValidate) {
        value = edit.text();
    } else {
        SetTextIfChanged(edit, value);
    }
}

// A label does not become m_pLastEdit, so a check that follows still blames the edit box before
// it.
void CDataExchange::Text(QLabel& label, QString& value) {
    if (m_bFailed) {
        return;
    }
    if (m_bSaveAndValidate) {
        value = label.text();
    } else {
        label.setText(value);
    }
}

void CDataExchange::Check(QAbstractButton& button, int& value) {
    if (m_bFailed) {
        return;
    }
    if (m_bSaveAndValidate) {
        value = button.isChecked() ? 1 : 0;
    } else {
        button.setChecked(value != 0);
    }
}

void CDataExchange::Radio(QButtonGroup& group, int& value) {
    if (m_bFailed) {
        return;
    }
    const QList<QAbstractButton*> buttons = group.buttons();
    if (m_bSaveAndValidate) {
        // With nothing checked, checkedButton() is null, which indexOf does not find, so the
        // result is -1.
        value = static_cast<int>(buttons.indexOf(group.checkedButton()));
        return;
    }
    // An exclusive group refuses to uncheck its last checked button, and -1 means none.
    const bool exclusive = group.exclusive();
    group.setExclusive(false);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        buttons[i]->setChecked(i == value);
    }
    group.setExclusive(exclusive);
}

void CDataExchange::MinMax(int value, int min, int max) {
    // Both bounds are allowed values. Nothing is checked while filling the controls, so a field
    // that is out of range can still be shown.
    if (m_bSaveAndValidate && !m_bFailed && (value < min || value > max)) {
        Fail(kPromptRange.arg(min).arg(max));
    }
}

void CDataExchange::Validate(bool valid, const QString& prompt) {
    if (m_bSaveAndValidate && !m_bFailed && !valid) {
        Fail(prompt);
    }
}

CDataExchange::PromptHandler CDataExchange::SetPromptHandler(PromptHandler handler) {
    // The old handler is handed back so that a caller can restore it later.
    PromptHandler previous = std::move(CurrentPromptHandler());
    CurrentPromptHandler() = std::move(handler);
    return previous;
}

void CDataExchange::Fail(const QString& prompt) {
    m_bFailed = true;
    // An empty handler tests false and is skipped; the failure still counts and the focus still
    // moves.
    if (const PromptHandler& handler = CurrentPromptHandler()) {
        handler(m_pLastEdit, prompt);
    }
    // Null when a check fails before any edit box has been transferred; then only the prompt is
    // shown.
    if (m_pLastEdit != nullptr) {
        m_pLastEdit->setFocus(Qt::OtherFocusReason);
        m_pLastEdit->selectAll();
    }
}
