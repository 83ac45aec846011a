#pragma once

#include "framework/CPropertyPage.h"

class CDulcoraWnd;
class CSettings;
class QCheckBox;
class QComboBox;

/// The Keyboard page of the settings sheet: the first notes of the two PC-keyboard manuals, and
/// whether a click's height sets its velocity.
class CSetupPage3 : public CPropertyPage {
    Q_OBJECT

public:
    CSetupPage3(CSettings& settings, CDulcoraWnd& keyboard, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;

private:
    void OnChanged();

    CSettings& m_settings;
    CDulcoraWnd& m_pKeyboard;
    QComboBox* m_cbUpper;
    QComboBox* m_cbLower;
    QCheckBox* m_pMouseVelocityCheck;
};
