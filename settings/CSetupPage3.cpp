/*
 * Builds a settings page of drop-down lists, a check box and three radio buttons, and carries
 * their state between the settings object and the on-screen keyboard. The constructor only
 * creates, places and connects the controls; the lists stay empty until OnInitDialog fills them
 * and selects the stored values. A user's change merely marks the page modified, and nothing
 * reaches the settings before OnApply. OnApply writes the settings first and then updates the
 * keyboard from them, so that order matters.
 */
#include "settings/CSetupPage3.h"

#include "display/CDulcoraWnd.h"
#include "framework/DialogFonts.h"
#include "framework/DialogUnits.h"
#include "midi/MidiTables.h"
#include "sequencer/CNoteRouting.h"
#include "settings/CSettings.h"
#include "settings/DialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <array>

namespace {

// The label's mnemonic moves the focus to the list that follows it.
QComboBox* AddLabelledList(QWidget* page, const QString& label, const QRect& labelUnits,
                           const char* id, const QRect& listUnits) {
    auto* text = new QLabel(label, page);
    auto* list = new QComboBox(page);
    list->setObjectName(QString::fromLatin1(id));
    text->setBuddy(list);
    // Any extra width goes to the left, because the list starts close to the label's right edge:
    // unit 63 against 65 for the upper manual.
    DialogLayout::PlaceText(*text, labelUnits, Qt::RightEdge);
    DialogLayout::PlaceDropDownList(*list, listUnits);
    return list;
}

// Position of the row whose whiteKey is `whiteKey`; -1 (no selection) when none is.
int FindRow(int whiteKey) {
    const auto row =
        std::find_if(kNoteChoices.begin(), kNoteChoices.end(),
                     [whiteKey](const NoteChoice& c) { return c.whiteKey == whiteKey; });
    // Selecting row -1 clears the list, and OnApply then leaves that setting as it was.
    return row == kNoteChoices.end() ? -1 : static_cast<int>(row - kNoteChoices.begin());
}

// The split keys offered: every key of the six octaves the keyboard shows, and the C above.
constexpr int kFirstSplitKey = 24;
// Six octaves of 12 keys and one more make 73 rows, from C1 (24) to C7 (96).
constexpr int kLastSplitKey = 96;

// As the bases are named: "C4 (60)", "C#4 (61)".
QString SplitKeyLabel(int note) {
    static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                           "F#", "G",  "G#", "A",  "A#", "B"};
    // The remainder picks the name and the quotient the octave: 96 gives 0 and 8 - 1, so "C7
    // (96)".
    return QStringLiteral("%1%2 (%3)")
        .arg(QString::fromLatin1(kNames[static_cast<std::size_t>(note % 12)]))
        .arg(note / 12 - 1)
        .arg(note);
}

} // namespace

// Both references are kept, so the settings and the keyboard must outlive the page.
CSetupPage3::CSetupPage3(CSettings& settings, CDulcoraWnd& keyboard, QWidget* parent)
    : CPropertyPage(QStringLiteral("鍵盤"), parent), m_settings(settings), m_pKeyboard(keyboard) {
    // Set before the controls are placed: their sizes follow the font.
    setFont(DialogFonts::PGothic());
    setFixedSize(DialogUnits::ToPixels(QSize(219, 150)));
    m_cbUpper = AddLabelledList(this, QStringLiteral("上段左(&Q)の音"), {14, 25, 49, 8}, "1011",
                                {65, 23, 51, 180});
    DialogLayout::AddGroupBox(*this, QStringLiteral("PCキーボード"), {7, 7, 205, 58});
    m_cbLower = AddLabelledList(this, QStringLiteral("下段左(&Z)の音"), {14, 42, 49, 8}, "1012",
                                {65, 40, 51, 180});
    m_pMouseVelocityCheck = new QCheckBox(QStringLiteral("マウスの位置で強弱"), this);
    m_pMouseVelocityCheck->setObjectName(QStringLiteral("1013"));
    DialogLayout::PlaceText(*m_pMouseVelocityCheck, {14, 72, 100, 10});

    m_pModeGroup = new QButtonGroup(this);
    const struct {
        const char* id;
        const char* text;
        int left;
    } modes[] = {{"1014", "なし(&N)", 14}, {"1015", "分割(&S)", 52}, {"1016", "重ね(&L)", 90}};
    // The loop index becomes the button's id, which OnApply stores as SplitMode and OnInitDialog
    // looks up by GetMode(). The order of the rows must therefore match the values of
    // CNoteRouting::Mode.
    for (int mode = 0; mode < 3; ++mode) {
        auto* button = new QRadioButton(QString::fromUtf8(modes[mode].text), this);
        button->setObjectName(QString::fromLatin1(modes[mode].id));
        DialogLayout::PlaceText(*button, {modes[mode].left, 104, 36, 10});
        m_pModeGroup->addButton(button, mode);
    }
    m_cbSplitKey = AddLabelledList(this, QStringLiteral("分割点(&P)"), {14, 122, 36, 8}, "1017",
                                   {52, 120, 51, 180});
    m_cbSecondChannel = AddLabelledList(this, QStringLiteral("第2チャンネル(&C)"),
                                        {108, 122, 56, 8}, "1018", {166, 120, 36, 180});
    DialogLayout::AddGroupBox(*this, QStringLiteral("分割と重ね"), {7, 88, 205, 52});

    // This signal also fires when code changes the selection, hence the blockers in OnInitDialog.
    connect(m_cbUpper, &QComboBox::currentIndexChanged, this, &CSetupPage3::OnChanged);
    connect(m_cbLower, &QComboBox::currentIndexChanged, this, &CSetupPage3::OnChanged);
    connect(m_pMouseVelocityCheck, &QCheckBox::clicked, this, &CSetupPage3::OnChanged);
    // The checked button has already changed when this runs, so checkedId() gives the new mode.
    connect(m_pModeGroup, &QButtonGroup::idClicked, this, [this] {
        EnableRoutingChoices();
        OnChanged();
    });
    connect(m_cbSplitKey, &QComboBox::currentIndexChanged, this, &CSetupPage3::OnChanged);
    connect(m_cbSecondChannel, &QComboBox::currentIndexChanged, this, &CSetupPage3::OnChanged);
}

void CSetupPage3::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Filling an empty list selects its first row, which would mark the page modified before the
    // user touched it. The blockers last until the function returns.
    const QSignalBlocker upperBlocker(m_cbUpper);
    const QSignalBlocker lowerBlocker(m_cbLower);
    // Rows keep the table's order, so a row number is also an index into kNoteChoices; FindRow and
    // OnApply rely on this.
    for (std::size_t i = 0; i < kNoteChoices.size(); ++i) {
        const QString label = QString::fromUtf8(kNoteChoices[i].label);
        m_cbUpper->insertItem(static_cast<int>(i), label);
        m_cbLower->insertItem(static_cast<int>(i), label);
    }
    m_cbLower->setCurrentIndex(FindRow(m_settings.LeftKey0));
    m_cbUpper->setCurrentIndex(FindRow(m_settings.LeftKey1));
    // No blocker is needed: setChecked does not emit clicked.
    m_pMouseVelocityCheck->setChecked(m_settings.MouseVelocity != 0);

    // Values the file may hold out of range open as the defaults they play as.
    const CNoteRouting routing(m_settings);
    const QSignalBlocker keyBlocker(m_cbSplitKey);
    const QSignalBlocker channelBlocker(m_cbSecondChannel);
    for (int note = kFirstSplitKey; note <= kLastSplitKey; ++note) {
        m_cbSplitKey->addItem(SplitKeyLabel(note), note);
    }
    for (int channel = 1; channel <= 16; ++channel) {
        m_cbSecondChannel->addItem(QString::number(channel), channel);
    }
    m_pModeGroup->button(static_cast<int>(routing.GetMode()))->setChecked(true);
    // findData gives -1 for a key outside the list, which leaves nothing selected.
    m_cbSplitKey->setCurrentIndex(m_cbSplitKey->findData(routing.SplitKey()));
    // Channels count from 1 and rows from 0: channel 2 is row 1.
    m_cbSecondChannel->setCurrentIndex(routing.SecondChannel() - 1);
    // Checking a radio button from code emits no idClicked, so the lists are enabled or disabled
    // by hand here.
    EnableRoutingChoices();
}

bool CSetupPage3::OnApply() {
    if (const int row = m_cbLower->currentIndex(); row >= 0) {
        m_settings.LeftKey0 = kNoteChoices[static_cast<std::size_t>(row)].whiteKey;
    }
    if (const int row = m_cbUpper->currentIndex(); row >= 0) {
        m_settings.LeftKey1 = kNoteChoices[static_cast<std::size_t>(row)].whiteKey;
    }
    m_settings.MouseVelocity = m_pMouseVelocityCheck->isChecked() ? 1 : 0;
    m_settings.SplitMode = m_pModeGroup->checkedId();
    // A split key the list does not offer (one from the file) stays.
    if (m_cbSplitKey->currentIndex() >= 0) {
        m_settings.SplitKey = m_cbSplitKey->currentData().toInt();
    }
    // Stored in every mode: a disabled list keeps its selection, so the channel survives switching
    // the mode off and on.
    m_settings.SplitChannel = m_cbSecondChannel->currentData().toInt();
    m_pKeyboard.SetLeftKey(0, m_settings.LeftKey0);
    m_pKeyboard.SetLeftKey(1, m_settings.LeftKey1);
    // The routing is built afresh from the settings, so this must come after the mode, key and
    // channel are stored.
    m_pKeyboard.SetSplitKey(CNoteRouting(m_settings).MarkedKey());
    SetModified(false);
    return true;
}

void CSetupPage3::EnableRoutingChoices() {
    const int mode = m_pModeGroup->checkedId();
    // Split enables both lists, None neither, and the remaining mode the second channel alone.
    m_cbSplitKey->setEnabled(mode == static_cast<int>(CNoteRouting::Mode::Split));
    m_cbSecondChannel->setEnabled(mode != static_cast<int>(CNoteRouting::Mode::None));
}

void CSetupPage3::OnChanged() {
    SetModified(true);
}
