#pragma once

#include "framework/CPropertyPage.h"

class CDulcoraWnd;
class CSettings;
class QButtonGroup;
class QCheckBox;
class QComboBox;

/// The Keyboard page of the settings sheet: the first notes of the two PC-keyboard manuals,
/// whether a click's height sets its velocity, and the split or the layer: its mode, split key
/// and second channel.
class CSetupPage3 : public CPropertyPage {
    Q_OBJECT

public:
    CSetupPage3(CSettings& settings, CDulcoraWnd& keyboard, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;

private:
    void OnChanged();
    /// The split key and the second channel can be chosen only where the mode uses them.
    void EnableRoutingChoices();

    CSettings& m_settings;
    CDulcoraWnd& m_pKeyboard;
    QComboBox* m_cbUpper;
    QComboBox* m_cbLower;
    QCheckBox* m_pMouseVelocityCheck;
    QButtonGroup* m_pModeGroup;
    QComboBox* m_cbSplitKey;
    QComboBox* m_cbSecondChannel;
};
