#include "settings/CSetupPage3.h"

#include "display/CDulcoraWnd.h"
#include "framework/DialogFonts.h"
#include "framework/DialogUnits.h"
#include "midi/MidiTables.h"
#include "settings/CSettings.h"
#include "settings/DialogLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The label's mnemonic moves the focus to the list that follows it.
QComboBox* AddNoteList(QWidget* page, const QString& label, const QRect& labelUnits, const char* id,
                       const QRect& listUnits) {
    auto* text = new QLabel(label, page);
    auto* list = new QComboBox(page);
    list->setObjectName(QString::fromLatin1(id));
    text->setBuddy(list);
    DialogLayout::PlaceText(*text, labelUnits, Qt::RightEdge);
    DialogLayout::PlaceDropDownList(*list, listUnits);
    return list;
}

// Position of the row whose whiteKey is `whiteKey`; -1 (no selection) when none is.
int FindRow(int whiteKey) {
    const auto row =
        std::find_if(kNoteChoices.begin(), kNoteChoices.end(),
                     [whiteKey](const NoteChoice& c) { return c.whiteKey == whiteKey; });
    return row == kNoteChoices.end() ? -1 : static_cast<int>(row - kNoteChoices.begin());
}

} // namespace

CSetupPage3::CSetupPage3(CSettings& settings, CDulcoraWnd& keyboard, QWidget* parent)
    : CPropertyPage(QStringLiteral("鍵盤"), parent), m_settings(settings), m_pKeyboard(keyboard) {
    // Set before the controls are placed: their sizes follow the font.
    setFont(DialogFonts::PGothic());
    setFixedSize(DialogUnits::ToPixels(QSize(219, 129)));
    m_cbUpper = AddNoteList(this, QStringLiteral("上段左(&Q)の音"), {14, 25, 49, 8}, "1011",
                            {65, 23, 51, 180});
    DialogLayout::AddGroupBox(*this, QStringLiteral("PCキーボード"), {7, 7, 205, 58});
    m_cbLower = AddNoteList(this, QStringLiteral("下段左(&Z)の音"), {14, 42, 49, 8}, "1012",
                            {65, 40, 51, 180});
    m_pMouseVelocityCheck = new QCheckBox(QStringLiteral("マウスの位置で強弱"), this);
    m_pMouseVelocityCheck->setObjectName(QStringLiteral("1013"));
    DialogLayout::PlaceText(*m_pMouseVelocityCheck, {14, 72, 100, 10});

    connect(m_cbUpper, &QComboBox::currentIndexChanged, this, &CSetupPage3::OnChanged);
    connect(m_cbLower, &QComboBox::currentIndexChanged, this, &CSetupPage3::OnChanged);
    connect(m_pMouseVelocityCheck, &QCheckBox::clicked, this, &CSetupPage3::OnChanged);
}

void CSetupPage3::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    const QSignalBlocker upperBlocker(m_cbUpper);
    const QSignalBlocker lowerBlocker(m_cbLower);
    for (std::size_t i = 0; i < kNoteChoices.size(); ++i) {
        const QString label = QString::fromUtf8(kNoteChoices[i].label);
        m_cbUpper->insertItem(static_cast<int>(i), label);
        m_cbLower->insertItem(static_cast<int>(i), label);
    }
    m_cbLower->setCurrentIndex(FindRow(m_settings.LeftKey0));
    m_cbUpper->setCurrentIndex(FindRow(m_settings.LeftKey1));
    m_pMouseVelocityCheck->setChecked(m_settings.MouseVelocity != 0);
}

bool CSetupPage3::OnApply() {
    if (const int row = m_cbLower->currentIndex(); row >= 0) {
        m_settings.LeftKey0 = kNoteChoices[static_cast<std::size_t>(row)].whiteKey;
    }
    if (const int row = m_cbUpper->currentIndex(); row >= 0) {
        m_settings.LeftKey1 = kNoteChoices[static_cast<std::size_t>(row)].whiteKey;
    }
    m_settings.MouseVelocity = m_pMouseVelocityCheck->isChecked() ? 1 : 0;
    m_pKeyboard.SetLeftKey(0, m_settings.LeftKey0);
    m_pKeyboard.SetLeftKey(1, m_settings.LeftKey1);
    SetModified(false);
    return true;
}

void CSetupPage3::OnChanged() {
    SetModified(true);
}
