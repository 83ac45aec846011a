/*
 * Shows two small number fields and a button that stores them as the current channel's bank and
 * sends them out. UpdateData passes values between the fields and the two byte members through
 * DoDataExchange, and both the button and OK go on only when that succeeds. Enter is routed by
 * hand in keyPressEvent, because the dialog has no default button to take it.
 */
#include "settings/CBankSelectDlg.h"

#include "framework/CDataExchange.h"
#include "framework/DialogFonts.h"
#include "framework/DialogUnits.h"
#include "midi/CMidiOut.h"
#include "settings/CSettings.h"
#include "settings/DialogLayout.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

CBankSelectDlg::CBankSelectDlg(CSettings& settings, CMidiOut& midiOut, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_settings(settings), m_pMidiOut(midiOut) {
    setWindowTitle(QStringLiteral("バンクセレクト"));
    // Set before the controls are placed: their sizes follow the font.
    setFont(DialogFonts::PGothic());

    DialogLayout::AddGroupBox(*this, QString(), {7, 4, 84, 29});
    m_pMsbEdit = new QLineEdit(this);
    m_pMsbEdit->setObjectName(QStringLiteral("1014"));
    m_pLsbEdit = new QLineEdit(this);
    m_pLsbEdit->setObjectName(QStringLiteral("1015"));
    for (QLineEdit* edit : {m_pMsbEdit, m_pLsbEdit}) {
        edit->setAlignment(Qt::AlignRight);
    }
    // A field shows up to three digits ("255" before it is refused). The two abut, so each
    // grows away from the other.
    DialogLayout::PlaceEdit(*m_pMsbEdit, {13, 14, 16, 12}, QStringLiteral("000"), Qt::RightEdge);
    DialogLayout::PlaceEdit(*m_pLsbEdit, {29, 14, 16, 12}, QStringLiteral("000"));
    m_pChangeButton = new QPushButton(QStringLiteral("変更(&U)"), this);
    m_pChangeButton->setObjectName(QStringLiteral("1016"));
    // No default button: Enter in a field is OK, and on the button it presses the button.
    m_pChangeButton->setAutoDefault(false);
    DialogLayout::PlaceText(*m_pChangeButton, {47, 12, 37, 16});
    connect(m_pChangeButton, &QPushButton::clicked, this, &CBankSelectDlg::OnChangeBank);

    setFixedSize(DialogUnits::ToPixels(QSize(97, 39)));
    UpdateData(false);
}

// A field that fails its check keeps the dialog open. The values read here stay in the dialog's
// own members; the settings are not touched.
void CBankSelectDlg::accept() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}

void CBankSelectDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier, so that one is masked out. With Shift,
    // Ctrl or Alt held the key goes to QDialog, as does Esc, which closes the dialog without a
    // check.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::KeyboardModifiers();
    if (!enter || !plain) {
        QDialog::keyPressEvent(event);
    } else if (focusWidget() == m_pChangeButton) {
        m_pChangeButton->click();
    } else {
        accept();
    }
}

// Each range check follows the transfer of its own field, because it tests the member which that
// transfer has just filled.
void CBankSelectDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(*m_pMsbEdit, m_nBankMsb);
    dx.MinMax(m_nBankMsb, 0, 127);
    dx.Text(*m_pLsbEdit, m_nBankLsb);
    dx.MinMax(m_nBankLsb, 0, 127);
}

bool CBankSelectDlg::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CBankSelectDlg::OnChangeBank() {
    if (!UpdateData(true)) {
        return;
    }
    // `curChannel` indexes the array from 0, while SendProgram is given the channel counted from
    // 1: index 9 is sent as channel 10.
    const auto ch = static_cast<std::size_t>(m_settings.curChannel);
    ChannelParams& channel = m_settings.channels[ch];
    channel.bankMsb = m_nBankMsb;
    channel.bankLsb = m_nBankLsb;
    m_pMidiOut.SendProgram(static_cast<int>(ch) + 1, channel.program, m_nBankMsb, m_nBankLsb);
}
