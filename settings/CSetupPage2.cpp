/*
 * Edits the recording defaults: tempo, beat, resolution, the metronome's sound and accent, and
 * double-speed recording. OnInitDialog copies the settings into int members, DoDataExchange moves
 * these to and from the controls with range checks, and OnApply copies them back. The two
 * metronome check boxes also write their setting as soon as they are clicked. They decide which
 * fields are enabled: the accent fields need both the metronome and the accent switched on.
 */
#include "settings/CSetupPage2.h"

#include "framework/CDataExchange.h"
#include "framework/DialogFonts.h"
#include "framework/DialogUnits.h"
#include "settings/CSettings.h"
#include "settings/DialogLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <initializer_list>

namespace {

// The label's mnemonic moves the focus to the control placed after it.
void AddLabel(QWidget* page, const QString& text, const QRect& units, QWidget* buddy) {
    auto* label = new QLabel(text, page);
    label->setBuddy(buddy);
    // Keeps the right edge in place, so wider text grows to the left, away from the edit box it
    // names.
    DialogLayout::PlaceText(*label, units, Qt::RightEdge);
}

} // namespace

// Creates the controls in tab order, each with its label or group box, and connects the signals
// last. Values and enabled states come later, in OnInitDialog.
CSetupPage2::CSetupPage2(CSettings& settings, QWidget* parent)
    : CPropertyPage(QStringLiteral("録音"), parent), m_settings(settings) {
    // Set before the controls are placed: their sizes follow the font.
    setFont(DialogFonts::PGothic());
    setFixedSize(DialogUnits::ToPixels(QSize(219, 129)));

    // Template order, which is also the tab order; a label comes after the edit box it names
    // here only so that it can take it as its buddy.
    m_pTempEdit = AddEdit("1068", {44, 25, 15, 12});
    AddLabel(this, QStringLiteral("テンポ(&T)"), {14, 27, 29, 8}, m_pTempEdit);
    m_pBeatEdit = AddEdit("1069", {44, 39, 15, 12});
    AddLabel(this, QStringLiteral("拍子(&B)"), {17, 41, 24, 8}, m_pBeatEdit);
    // The last argument makes the box read-only, here and for channel and program below. These
    // values are shown and still go through the exchange, but cannot be typed.
    m_pBaseEdit = AddEdit("1070", {44, 53, 15, 12}, true);
    AddLabel(this, QStringLiteral("分解能(&V)"), {13, 55, 31, 8}, m_pBaseEdit);
    m_pMetroChEdit = AddEdit("1071", {91, 19, 15, 12}, true);
    AddLabel(this, QStringLiteral("&Ch"), {79, 21, 9, 8}, m_pMetroChEdit);
    m_pMetroProgEdit = AddEdit("1072", {91, 33, 15, 12}, true);
    AddLabel(this, QStringLiteral("&Prog"), {75, 35, 15, 8}, m_pMetroProgEdit);
    m_pVelocityEdit = AddEdit("1073", {91, 47, 15, 12});
    AddLabel(this, QStringLiteral("V&el"), {77, 49, 11, 8}, m_pVelocityEdit);
    m_pToneEdit = AddEdit("1074", {91, 61, 15, 12});
    AddLabel(this, QStringLiteral("T&one"), {74, 63, 14, 8}, m_pToneEdit);
    DialogLayout::AddGroupBox(*this, QStringLiteral("メトロノーム"), {68, 7, 144, 71});
    m_pMetroOffCheck =
        AddCheckBox("1075", QStringLiteral("メトロノームを使用しない(&M)"), {113, 24, 93, 10});
    m_pMetroAttackCheck =
        AddCheckBox("1076", QStringLiteral("拍の頭を強調(&A)"), {113, 43, 62, 10});
    // Hemmed in by the label on its right, it grows to the left, its digits staying in place.
    m_pAttackVelEdit = AddEdit("1077", {135, 57, 15, 12}, false, Qt::RightEdge);
    AddLabel(this, QStringLiteral("Ve&l"), {121, 59, 11, 8}, m_pAttackVelEdit);
    m_pAttackToneEdit = AddEdit("1078", {171, 57, 15, 12});
    AddLabel(this, QStringLiteral("To&ne"), {154, 59, 14, 8}, m_pAttackToneEdit);
    DialogLayout::AddGroupBox(*this, QStringLiteral("その他"), {7, 80, 205, 30});
    m_pDoubleRecCheck = AddCheckBox("1079", QStringLiteral("倍速で録音(&D)"), {15, 92, 57, 10});
    DialogLayout::AddGroupBox(*this, QStringLiteral("基本設定"), {7, 7, 59, 71});

    // Lists only the editable boxes; the three read-only ones get no typing and so have nothing to
    // report.
    for (QLineEdit* edit : {m_pTempEdit, m_pBeatEdit, m_pVelocityEdit, m_pToneEdit,
                            m_pAttackVelEdit, m_pAttackToneEdit}) {
        connect(edit, &QLineEdit::textEdited, this, &CSetupPage2::OnChanged);
    }
    connect(m_pMetroOffCheck, &QCheckBox::clicked, this, &CSetupPage2::OnMetroOff);
    connect(m_pMetroAttackCheck, &QCheckBox::clicked, this, &CSetupPage2::OnMetroAttack);
    connect(m_pDoubleRecCheck, &QCheckBox::clicked, this, &CSetupPage2::OnChanged);
}

// `keep` names the edge that stays in place when the box is made wide enough for three digits.
QLineEdit* CSetupPage2::AddEdit(const char* id, const QRect& units, bool bReadOnly, Qt::Edge keep) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setAlignment(Qt::AlignRight);
    edit->setReadOnly(bReadOnly);
    // The longest value of these fields has three digits.
    DialogLayout::PlaceEdit(*edit, units, QStringLiteral("000"), keep);
    return edit;
}

QCheckBox* CSetupPage2::AddCheckBox(const char* id, const QString& text, const QRect& units) {
    auto* check = new QCheckBox(text, this);
    check->setObjectName(QString::fromLatin1(id));
    DialogLayout::PlaceText(*check, units);
    return check;
}

// Each range check directly follows the exchange of its value, so it tests what was just read.
// Limits are inclusive: a tempo of 480 passes, 481 fails. Channel and program are numbered from 1,
// and velocities, unlike tones, may be 0. The upper limits of 16 and 127 also keep the values
// OnApply narrows to int8_t within that type.
void CSetupPage2::DoDataExchange(CDataExchange& dx) {
    dx.Text(*m_pBaseEdit, m_nBase);
    dx.MinMax(m_nBase, 1, 480);
    dx.Text(*m_pBeatEdit, m_nBeat);
    dx.MinMax(m_nBeat, 1, 16);
    dx.Text(*m_pMetroChEdit, m_nMetroCh);
    dx.MinMax(m_nMetroCh, 1, 16);
    dx.Text(*m_pMetroProgEdit, m_nMetroProg);
    dx.MinMax(m_nMetroProg, 1, 128);
    dx.Text(*m_pToneEdit, m_nTone);
    dx.MinMax(m_nTone, 1, 127);
    dx.Text(*m_pVelocityEdit, m_nVelocity);
    dx.MinMax(m_nVelocity, 0, 127);
    dx.Text(*m_pTempEdit, m_nTemp);
    dx.MinMax(m_nTemp, 1, 480);
    dx.Text(*m_pAttackToneEdit, m_nAttackTone);
    dx.MinMax(m_nAttackTone, 1, 127);
    dx.Text(*m_pAttackVelEdit, m_nAttackVel);
    dx.MinMax(m_nAttackVel, 0, 127);
    dx.Check(*m_pMetroAttackCheck, m_bMetroAttack);
    dx.Check(*m_pMetroOffCheck, m_bMetroOff);
    dx.Check(*m_pDoubleRecCheck, m_bDoubleRec);
}

// The 8-bit settings are widened to int here, the type in which the page exchanges and checks its
// numbers.
void CSetupPage2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_nBase = m_settings.Base;
    m_nBeat = m_settings.Beat;
    m_nMetroCh = m_settings.MetroCh;
    m_nMetroProg = m_settings.MetroProg;
    m_nTone = m_settings.Tone;
    m_nVelocity = m_settings.Velocity;
    m_nTemp = m_settings.Temp;
    m_nAttackTone = m_settings.AttackTone;
    m_nAttackVel = m_settings.AttackVel;
    m_bMetroAttack = m_settings.MetroAttack;
    m_bMetroOff = m_settings.MetroOff;
    m_bDoubleRec = m_settings.DoubleRec;
    UpdateData(false);
    // Both tests only disable, so their order does not matter, but they follow UpdateData(false)
    // so that the check boxes already show the stored state. With accent 0 and the metronome on,
    // just the two accent fields turn grey.
    if (m_settings.MetroAttack == 0) {
        EnableAccentControls(false);
    }
    if (m_settings.MetroOff == 1) {
        EnableMetronomeControls(false);
    }
}

// Reads the controls once more, then writes every value back, including the two switches that
// their click handlers have already stored.
bool CSetupPage2::OnApply() {
    UpdateData(true);
    m_settings.Temp = m_nTemp;
    m_settings.Base = m_nBase;
    // The narrowing loses nothing for a value within its checked range, here 1 to 16.
    m_settings.Beat = static_cast<int8_t>(m_nBeat);
    m_settings.DoubleRec = m_bDoubleRec;
    m_settings.MetroCh = static_cast<int8_t>(m_nMetroCh);
    m_settings.MetroProg = m_nMetroProg;
    m_settings.Velocity = m_nVelocity;
    m_settings.Tone = static_cast<int8_t>(m_nTone);
    m_settings.MetroOff = m_bMetroOff;
    m_settings.MetroAttack = m_bMetroAttack;
    m_settings.AttackVel = static_cast<int8_t>(m_nAttackVel);
    m_settings.AttackTone = static_cast<int8_t>(m_nAttackTone);
    SetModified(false);
    return true;
}

void CSetupPage2::OnMetroOff() {
    // A failing field has shown its prompt; the switch takes effect all the same.
    UpdateData(true);
    // Taken from the box itself, so the switch does not depend on how the exchange of the other
    // fields ended.
    const bool bOff = m_pMetroOffCheck->isChecked();
    // Takes effect at the click, without waiting for OnApply.
    m_settings.MetroOff = bOff ? 1 : 0;
    EnableMetronomeControls(!bOff);
    SetModified(true);
}

// Works like OnMetroOff for the accent switch. The box is disabled while the metronome is off, so
// a user's click cannot enable the accent fields in that state.
void CSetupPage2::OnMetroAttack() {
    UpdateData(true);
    const bool bAccent = m_pMetroAttackCheck->isChecked();
    m_settings.MetroAttack = bAccent ? 1 : 0;
    EnableAccentControls(bAccent);
    SetModified(true);
}

void CSetupPage2::OnChanged() {
    SetModified(true);
}

// Switching off disables everything, including the accent fields. Switching on enables the accent
// fields only if the accent box is checked; otherwise they stay grey, in agreement with that box.
void CSetupPage2::EnableMetronomeControls(bool bEnable) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_pMetroAttackCheck, m_pMetroChEdit, m_pMetroProgEdit, m_pVelocityEdit, m_pToneEdit}) {
        control->setEnabled(bEnable);
    }
    if (!bEnable || m_pMetroAttackCheck->isChecked()) {
        EnableAccentControls(bEnable);
    }
}

// Covers just the two value fields, not the accent box itself, which must stay usable to switch
// them on again.
void CSetupPage2::EnableAccentControls(bool bEnable) {
    m_pAttackVelEdit->setEnabled(bEnable);
    m_pAttackToneEdit->setEnabled(bEnable);
}
