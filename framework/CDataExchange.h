#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QWidget;

/// One transfer between a dialog's fields and its controls, in either direction. Taking in
/// (save and validate) stops at the first field that fails: its prompt is shown, the focus goes
/// back to its edit box with the whole text selected, and every later call does nothing, so the
/// fields read before it keep their new values and the rest keep theirs.
class CDataExchange {
public:
    /// Shows a failure prompt; `field` is the edit box that failed, if any.
    using PromptHandler = std::function<void(QWidget* field, const QString& prompt)>;

    /// true: controls → fields, with validation; false: fields → controls.
    explicit CDataExchange(bool bSaveAndValidate);

    /// A decimal integer. Blanks and a sign may precede the digits; whatever follows them is
    /// ignored ("12abc" is 12). A number beyond the range of int is taken as the nearest int,
    /// so it fails any range check that follows.
    void Text(QLineEdit& edit, int& value);
    /// The same reading, for an unsigned byte: a negative number or one above 255 fails.
    void Text(QLineEdit& edit, uint8_t& value);
    void Text(QLineEdit& edit, QString& value);
    void Text(QLabel& label, QString& value);
    /// 0 unchecked, 1 checked.
    void Check(QAbstractButton& button, int& value);
    /// Index of the checked button in the group's order of adding, -1 for none.
    void Radio(QButtonGroup& group, int& value);

    /// Range check of the value just taken in by the last `Text` of an edit box.
    void MinMax(int value, int min, int max);
    /// A dialog's own check of the value just taken in by the last `Text` of an edit box:
    /// unless `valid`, that box fails with `prompt`.
    void Validate(bool valid, const QString& prompt);

    bool Failed() const { return m_bFailed; }

    /// Replaces the prompt (a warning box titled "Dulcora" by default; an empty handler shows
    /// nothing); returns the one before.
    static PromptHandler SetPromptHandler(PromptHandler handler);

private:
    void Fail(const QString& prompt);

    const bool m_bSaveAndValidate;
    bool m_bFailed = false;
    QLineEdit* m_pLastEdit = nullptr;
};
