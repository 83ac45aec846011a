#pragma once

#include <QDialog>

#include <cstdint>

class CDataExchange;
class CMidiOut;
class CSettings;
class QLineEdit;
class QPushButton;

/// Sets the bank of the current channel: the button stores the MSB and LSB typed in the two
/// fields and sends them with the channel's program. Enter in a field is OK, which only checks
/// the fields and closes; Esc closes at once.
class CBankSelectDlg : public QDialog {
    Q_OBJECT

public:
    CBankSelectDlg(CSettings& settings, CMidiOut& midiOut, QWidget* parent = nullptr);

    /// OK: closes when both fields pass their checks; sends nothing.
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DoDataExchange(CDataExchange& dx);
    bool UpdateData(bool bSaveAndValidate);
    void OnChangeBank();

    CSettings& m_settings;
    CMidiOut& m_pMidiOut;
    uint8_t m_nBankMsb = 0;
    uint8_t m_nBankLsb = 0;
    QLineEdit* m_pMsbEdit;
    QLineEdit* m_pLsbEdit;
    QPushButton* m_pChangeButton;
};
