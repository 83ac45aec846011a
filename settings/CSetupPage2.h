#pragma once

#include "framework/CPropertyPage.h"

class CSettings;
class QCheckBox;
class QLineEdit;

/// The Recording page of the settings sheet: tempo, beats, resolution, the metronome and
/// double-speed recording. The metronome and accent switches write their setting at the click.
class CSetupPage2 : public CPropertyPage {
    Q_OBJECT

public:
    explicit CSetupPage2(CSettings& settings, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;

protected:
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnMetroOff();
    void OnMetroAttack();
    void OnChanged();
    /// Enables or disables the metronome group; the accent's fields only follow its switch.
    void EnableMetronomeControls(bool bEnable);
    void EnableAccentControls(bool bEnable);
    QLineEdit* AddEdit(const char* id, const QRect& units, bool bReadOnly = false,
                       Qt::Edge keep = Qt::LeftEdge);
    QCheckBox* AddCheckBox(const char* id, const QString& text, const QRect& units);

    CSettings& m_settings;
    int m_nBase = 0;
    int m_nBeat = 0;
    int m_nMetroCh = 0;
    int m_nMetroProg = 0;
    int m_nTone = 0;
    int m_nVelocity = 0;
    int m_nTemp = 0;
    int m_nAttackTone = 0;
    int m_nAttackVel = 0;
    int m_bMetroAttack = 0;
    int m_bMetroOff = 0;
    int m_bDoubleRec = 0;
    QLineEdit* m_pTempEdit = nullptr;
    QLineEdit* m_pBeatEdit = nullptr;
    QLineEdit* m_pBaseEdit = nullptr;
    QLineEdit* m_pMetroChEdit = nullptr;
    QLineEdit* m_pMetroProgEdit = nullptr;
    QLineEdit* m_pVelocityEdit = nullptr;
    QLineEdit* m_pToneEdit = nullptr;
    QCheckBox* m_pMetroOffCheck = nullptr;
    QCheckBox* m_pMetroAttackCheck = nullptr;
    QLineEdit* m_pAttackVelEdit = nullptr;
    QLineEdit* m_pAttackToneEdit = nullptr;
    QCheckBox* m_pDoubleRecCheck = nullptr;
};
