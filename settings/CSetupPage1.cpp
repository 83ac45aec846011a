/*
 * Lets the user edit the backlight colour, save folder, MIDI output and input, SoundFont and audio
 * output, and puts the choices into effect when applied. The constructor builds the controls, and
 * OnInitDialog fills them from the settings. Colour and folder travel through members that
 * DoDataExchange moves to and from the controls, while the combo boxes are read directly in
 * OnApply. The handlers only change the page's own state and mark it as modified. OnApply then
 * writes the settings, repaints the display, and loads the new SoundFont into the running
 * synthesizer or reopens the output device.
 */
#include "settings/CSetupPage1.h"

#include "display/CMidiDatWnd.h"
#include "framework/CDataExchange.h"
#include "framework/DialogFonts.h"
#include "framework/DialogUnits.h"
#include "midi/AudioDrivers.h"
#include "midi/CMidiOut.h"
#include "midi/CSoundFontList.h"
#include "settings/CSettings.h"
#include "settings/DialogLayout.h"
#include "view/CMidiInputPump.h"
#include "view/CSoundFontChange.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cstdlib>

namespace {

// Colours are stored as 0x00BBGGRR, so red is the low byte: this is R 255, G 128, B 0, or 33023 in
// decimal, the default of DispColor.
constexpr uint32_t kOrange = 0x0080FF;
// R 180, G 220, B 30 in the same byte order.
constexpr uint32_t kGreen = 0x1EDCB4;
// The three choices follow the order in which the constructor adds the radio buttons to their
// group. m_nBacklight holds one of them, so both places must change together.
constexpr int kChoiceOrange = 0;
constexpr int kChoiceGreen = 1;
constexpr int kChoiceOther = 2;

// A line break splits the line of the settings file, and it would come back as another folder,
// or start a section of its own; NUL ends the name early.
bool BreaksSettingsLine(const QString& path) {
    return path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')) ||
           path.contains(QChar(0));
}

// In code points, as the settings file counts when it reads the folder back.
std::size_t CharacterCount(const QString& path) {
    // QString::size() would count UTF-16 units, so a character outside the basic plane, such as 𠮷,
    // would count as 2 there; here it counts as 1.
    return static_cast<std::size_t>(path.toUcs4().size());
}

// Unpacks red from the low byte, then green, then blue: 0x0080FF becomes QColor(255, 128, 0).
QColor ToQColor(uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

// The inverse of ToQColor; alpha is dropped and the top byte stays 0. The shifts bind tighter than
// the ors, so each component lands in its own byte.
uint32_t ToColorRef(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16;
}

// Default for m_chooseColor. An initial value of 0 is not handed over, so the dialog then starts
// with its own colour.
std::optional<uint32_t> ChooseColor(QWidget* owner, uint32_t initial) {
    QColorDialog dialog(owner);
    if (initial != 0) {
        dialog.setCurrentColor(ToQColor(initial));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return ToColorRef(dialog.selectedColor());
}

// Default for m_browseForFolder. Qt reports a cancelled dialog as an empty folder; that becomes 2
// and leaves `out` untouched. Only a return of 1 means that `out` was set.
int BrowseForFolder(QWidget* owner, const QString& initialPath, const QString& title,
                    QString& out) {
    const QString folder = QFileDialog::getExistingDirectory(owner, title, initialPath);
    if (folder.isEmpty()) {
        return 2;
    }
    out = QDir::toNativeSeparators(folder);
    return 1;
}

// Default for m_chooseSoundFont. A cancelled dialog gives an empty string, which the separator
// conversion keeps empty, so the caller can test for it.
QString ChooseSoundFont(QWidget* owner, const QString& initial) {
    return QDir::toNativeSeparators(QFileDialog::getOpenFileName(
        owner, QStringLiteral("SoundFont を選択してください"), QFileInfo(initial).path(),
        QStringLiteral("SoundFont (*.sf2 *.sf3);;すべてのファイル (*)")));
}

// Megabytes with one decimal, as file managers show them.
QString SoundFontLabel(const QString& name, std::uintmax_t size, bool inUse) {
    // Decimal megabytes, not units of 1024 * 1024: 31,400,000 bytes read as "31.4 MB".
    QString label = QStringLiteral("%1 (%2 MB)").arg(name).arg(double(size) / 1e6, 0, 'f', 1);
    if (inUse) {
        label += QStringLiteral(" ← 使用中");
    }
    return label;
}

} // namespace

// Builds and connects the controls but, apart from the audio outputs, leaves the lists empty:
// devices, ports and SoundFonts can change between openings, so OnInitDialog reads them. The
// choosers and the folder list get working defaults here, which the setters can replace. The
// numeric object names identify the controls.
CSetupPage1::CSetupPage1(CSettings& settings, CMidiDatWnd& display, CMidiOut& midiOut,
                         QWidget* parent)
    : CPropertyPage(QStringLiteral("一般"), parent), m_settings(settings), m_pDisplay(display),
      m_pMidiOut(midiOut), m_pBacklightGroup(new QButtonGroup(this)), m_chooseColor(ChooseColor),
      m_browseForFolder(BrowseForFolder),
      m_soundFontFolders(CSoundFontList::DefaultFolders(std::getenv("HOME"))),
      m_chooseSoundFont(ChooseSoundFont) {
    // Set before the controls are placed: their sizes follow the font.
    setFont(DialogFonts::PGothic());
    setFixedSize(DialogUnits::ToPixels(QSize(219, 189)));

    const struct {
        const char* id;
        const char* text;
        QRect units;
    } radios[] = {
        {"300", "橙色(&A)", {13, 18, 34, 12}},
        {"301", "緑色(&G)", {13, 32, 34, 12}},
        {"302", "その他(&O)", {13, 46, 40, 12}},
    };
    for (const auto& radio : radios) {
        auto* button = new QRadioButton(QString::fromUtf8(radio.text), this);
        button->setObjectName(QString::fromLatin1(radio.id));
        // Reached by click and mnemonic only, never by Tab.
        button->setFocusPolicy(Qt::ClickFocus);
        DialogLayout::PlaceText(*button, radio.units);
        m_pBacklightGroup->addButton(button);
        // clicked() comes from the user, not from setChecked(), so showing the stored choice
        // through UpdateData(false) does not run OnBacklight again.
        connect(button, &QRadioButton::clicked, this, &CSetupPage1::OnBacklight);
    }
    DialogLayout::AddGroupBox(*this, QStringLiteral("液晶バックライト"), QRect(7, 1, 88, 75));

    auto* colorButton = new QPushButton(QStringLiteral("参照(&R)"), this);
    colorButton->setObjectName(QStringLiteral("303"));
    DialogLayout::PlaceText(*colorButton, QRect(56, 43, 31, 16));
    connect(colorButton, &QPushButton::clicked, this, &CSetupPage1::OnColorBrowse);

    // Sized for the widest label, which the empty text of the template does not show.
    m_pColorLabel = new QLabel(ColorLabel(0xFFFFFF), this);
    m_pColorLabel->setObjectName(QStringLiteral("304"));
    DialogLayout::PlaceText(*m_pColorLabel, QRect(14, 63, 55, 9));
    m_pColorLabel->clear();

    DialogLayout::AddGroupBox(*this, QStringLiteral("ファイル保存時に標準で開くフォルダ"),
                              QRect(7, 82, 205, 33));
    m_pPathEdit = new QLineEdit(this);
    m_pPathEdit->setObjectName(QStringLiteral("305"));
    DialogLayout::Place(*m_pPathEdit, QRect(13, 95, 160, 12));
    // textEdited() fires for typing but not for setText(), so filling in the folder from code does
    // not count as an edit.
    connect(m_pPathEdit, &QLineEdit::textEdited, this, &CSetupPage1::OnChanged);

    auto* folderButton = new QPushButton(QStringLiteral("参照(&F)"), this);
    folderButton->setObjectName(QStringLiteral("306"));
    DialogLayout::PlaceText(*folderButton, QRect(174, 93, 31, 16));
    connect(folderButton, &QPushButton::clicked, this, &CSetupPage1::OnFolderBrowse);

    DialogLayout::AddGroupBox(*this, QStringLiteral("MIDIデバイス"), QRect(97, 1, 116, 32));
    m_cbDevice = new QComboBox(this);
    m_cbDevice->setObjectName(QStringLiteral("1013"));
    DialogLayout::PlaceDropDownList(*m_cbDevice, QRect(100, 13, 110, 180));
    // Unlike textEdited(), this signal also fires when code changes the selection. That is why the
    // filling code holds a QSignalBlocker on each combo box.
    connect(m_cbDevice, &QComboBox::currentIndexChanged, this, &CSetupPage1::OnChanged);

    DialogLayout::AddGroupBox(*this, QStringLiteral("MIDI入力"), QRect(97, 36, 116, 32));
    m_cbInput = new QComboBox(this);
    m_cbInput->setObjectName(QStringLiteral("1020"));
    DialogLayout::PlaceDropDownList(*m_cbInput, QRect(100, 48, 110, 180));
    connect(m_cbInput, &QComboBox::currentIndexChanged, this, &CSetupPage1::OnChanged);

    DialogLayout::AddGroupBox(*this, QStringLiteral("音色 (SoundFont)"), QRect(7, 118, 205, 33));
    m_cbSoundFont = new QComboBox(this);
    m_cbSoundFont->setObjectName(QStringLiteral("1021"));
    DialogLayout::PlaceDropDownList(*m_cbSoundFont, QRect(13, 131, 157, 180));
    connect(m_cbSoundFont, &QComboBox::currentIndexChanged, this, &CSetupPage1::OnChanged);
    auto* soundFontButton = new QPushButton(QStringLiteral("参照..."), this);
    soundFontButton->setObjectName(QStringLiteral("1022"));
    DialogLayout::PlaceText(*soundFontButton, QRect(174, 129, 31, 16));
    connect(soundFontButton, &QPushButton::clicked, this, &CSetupPage1::OnSoundFontBrowse);

    DialogLayout::AddGroupBox(*this, QStringLiteral("音声出力"), QRect(7, 154, 205, 30));
    m_cbAudioDriver = new QComboBox(this);
    m_cbAudioDriver->setObjectName(QStringLiteral("1023"));
    DialogLayout::PlaceDropDownList(*m_cbAudioDriver, QRect(13, 166, 100, 180));
    // The outputs are a fixed table, so they can be filled once. The visible text is the label,
    // and the item data carries the string stored in AudioDriver. Filling comes before the connect
    // below, because adding the first item to an empty combo box selects it and would emit the
    // signal.
    for (const AudioDrivers::Choice& choice : AudioDrivers::kChoices) {
        m_cbAudioDriver->addItem(QString::fromUtf8(choice.label),
                                 QString::fromLatin1(choice.setting));
    }
    connect(m_cbAudioDriver, &QComboBox::currentIndexChanged, this, &CSetupPage1::OnChanged);
}

// Pads each number to three places: 0x0080FF gives "R:255 G:128 B:  0".
QString CSetupPage1::ColorLabel(uint32_t color) {
    return QString::asprintf("R:%3d G:%3d B:%3d", static_cast<int>(color & 0xFF),
                             static_cast<int>((color >> 8) & 0xFF),
                             static_cast<int>((color >> 16) & 0xFF));
}

// Moves the radio choice, colour text and folder between controls and members, in the direction
// UpdateData asks for. The checks come last because they test the m_strPath that was just
// exchanged: 254 characters pass, 255 fail.
void CSetupPage1::DoDataExchange(CDataExchange& dx) {
    dx.Radio(*m_pBacklightGroup, m_nBacklight);
    dx.Text(*m_pColorLabel, m_strColor);
    dx.Text(*m_pPathEdit, m_strPath);
    dx.Validate(!BreaksSettingsLine(m_strPath),
                QStringLiteral("フォルダ名に改行やNUL文字を含めることはできません。"));
    // A longer one would be cut when read back, and name another folder.
    dx.Validate(CharacterCount(m_strPath) <= CSettings::kMaxPathLength,
                QStringLiteral("フォルダのパスは%1文字以内で指定してください。")
                    .arg(CSettings::kMaxPathLength));
}

// Rebuilds the list with the automatic entry first, its data empty, followed by the SoundFonts
// found, each with its path as data. The in-use mark goes to the automatic entry when no SoundFont
// is set, otherwise to the entry whose path the synthesizer reports, so the two kinds of entry are
// not marked together.
void CSetupPage1::FillSoundFonts() {
    // Clearing the list and adding its first item both move the selection, which would otherwise
    // reach OnChanged.
    const QSignalBlocker blocker(m_cbSoundFont);
    m_cbSoundFont->clear();
    const QString inUse = QString::fromStdString(m_pMidiOut.GetSoundFont());
    QString automatic = QStringLiteral("自動 (最初に見つかったもの)");
    // With no SoundFont set and "/fonts/a.sf2" loaded, the entry reads "自動 (a.sf2) ← 使用中".
    if (m_settings.SoundFont.empty() && !inUse.isEmpty()) {
        automatic = QStringLiteral("自動 (%1) ← 使用中").arg(QFileInfo(inUse).fileName());
    }
    m_cbSoundFont->addItem(automatic, QString());
    for (const CSoundFontList::Entry& entry : CSoundFontList::Find(m_soundFontFolders)) {
        const QString path = QString::fromStdString(entry.path);
        m_cbSoundFont->addItem(SoundFontLabel(QString::fromStdString(entry.name), entry.size,
                                              !m_settings.SoundFont.empty() && path == inUse),
                               path);
    }
}

// Needs FillSoundFonts to have run: an empty path finds the automatic entry it adds. A path not in
// the list is appended even if its file is gone, where QFileInfo gives size 0 and the label says
// 0.0 MB. Applying the page thus keeps that path instead of silently choosing another entry.
void CSetupPage1::SelectSoundFont(const QString& path) {
    int index = m_cbSoundFont->findData(path);
    if (index < 0) {
        const QFileInfo file(path);
        const bool inUse = path == QString::fromStdString(m_pMidiOut.GetSoundFont());
        m_cbSoundFont->addItem(
            SoundFontLabel(file.fileName(), static_cast<std::uintmax_t>(file.size()), inUse), path);
        index = m_cbSoundFont->count() - 1;
    }
    m_cbSoundFont->setCurrentIndex(index);
}

void CSetupPage1::OnSoundFontBrowse() {
    const QString chosen = m_chooseSoundFont(window(), m_cbSoundFont->currentData().toString());
    if (chosen.isEmpty()) {
        return;
    }
    // A longer one would be cut when read back, and name another file.
    CDataExchange check(true);
    // A separate exchange object, used only to run the check and show its prompt, so the page's
    // own controls and members are not touched.
    check.Validate(!BreaksSettingsLine(chosen) &&
                       CharacterCount(chosen) <= CSettings::kMaxPathLength,
                   QStringLiteral("SoundFont のパスは改行を含まず%1文字以内で指定してください。")
                       .arg(CSettings::kMaxPathLength));
    if (check.Failed()) {
        return;
    }
    SelectSoundFont(chosen);
    // Marked explicitly, because choosing the SoundFont that is already selected does not change
    // the index and emits no signal.
    SetModified(true);
}

// Loads colour and folder into the members first, shows them with UpdateData(false), then fills
// each combo box under a signal blocker and selects the stored entry.
void CSetupPage1::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_crColor = static_cast<uint32_t>(m_settings.DispColor);
    // The radio choice is not stored; it follows from the colour value. 33023 selects orange,
    // 0x1EDCB4 green, and anything else "other".
    if (m_crColor == kOrange) {
        m_nBacklight = kChoiceOrange;
    } else if (m_crColor == kGreen) {
        m_nBacklight = kChoiceGreen;
    } else {
        m_nBacklight = kChoiceOther;
    }
    m_strPath = QString::fromStdString(m_settings.Path);
    m_strColor = ColorLabel(m_crColor);
    UpdateData(false);
    // The page counts as modified from the moment it opens, before any edit.
    SetModified(true);

    const QSignalBlocker blocker(m_cbDevice);
    const int count = m_pMidiOut.GetDeviceCount();
    // The bound is inclusive, so a count of 2 gives entries 0, 1 and 2. Entries must stay in
    // device order, because OnApply stores the selected index as the device number.
    for (int i = 0; i <= count; ++i) {
        m_cbDevice->insertItem(i, QString::fromStdString(m_pMidiOut.GetDeviceName(i)));
    }
    // A stored number outside the list selects nothing: with a count of 2, device 5 gives index
    // -1.
    const bool listed = m_settings.Device >= 0 && m_settings.Device <= count;
    m_cbDevice->setCurrentIndex(listed ? m_settings.Device : -1);

    // Read at every opening: a keyboard may have been plugged in since. A chosen port that is
    // missing now stays listed, so that applying the page keeps waiting for it.
    const QSignalBlocker inputBlocker(m_cbInput);
    m_cbInput->addItem(QStringLiteral("なし"), QString());
    if (m_pMidiInput != nullptr) {
        for (const std::string& name : m_pMidiInput->ListDevices()) {
            m_cbInput->addItem(QString::fromStdString(name), QString::fromStdString(name));
        }
    }
    const QString chosen = QString::fromStdString(m_settings.InputDevice);
    if (!chosen.isEmpty() && m_cbInput->findData(chosen) < 0) {
        m_cbInput->addItem(chosen, chosen);
    }
    // Finds an entry in every case: the empty name matches "なし", and a missing port was added just
    // above.
    m_cbInput->setCurrentIndex(m_cbInput->findData(chosen));

    // The list must be complete before the selection, since filling clears it. The blocker inside
    // FillSoundFonts ends with that call, so selecting needs its own.
    FillSoundFonts();
    {
        const QSignalBlocker soundFontBlocker(m_cbSoundFont);
        SelectSoundFont(QString::fromStdString(m_settings.SoundFont));
    }
    const QSignalBlocker driverBlocker(m_cbAudioDriver);
    // A hand-edited output that is no choice is the automatic order, as the synthesizer takes it.
    m_cbAudioDriver->setCurrentIndex(
        std::max(0, m_cbAudioDriver->findData(QString::fromStdString(m_settings.AudioDriver))));
}

// Colour and folder come from the members, not from the controls, so typed folder text must have
// gone through UpdateData(true) beforehand. The combo boxes are read here directly.
bool CSetupPage1::OnApply() {
    m_settings.DispColor = static_cast<int>(m_crColor);
    m_settings.Path = m_strPath.toStdString();
    m_settings.Device = m_cbDevice->currentIndex();
    m_pDisplay.m_crBack = m_crColor;
    m_pDisplay.RequestRepaint();
    // Copied before the settings are overwritten; the decision below compares old with new, and
    // Start() receives the old SoundFont.
    const std::string previousSoundFont = m_settings.SoundFont;
    const std::string previousDriver = m_settings.AudioDriver;
    m_settings.SoundFont = m_cbSoundFont->currentData().toString().toStdString();
    m_settings.AudioDriver = m_cbAudioDriver->currentData().toString().toStdString();
    // Handed over before the synthesizer is opened or the SoundFont change starts, so that both
    // work from the new choice.
    m_pMidiOut.SetSynthChoice(m_settings.SoundFont, m_settings.AudioDriver);
    // The open synthesizer takes a new SoundFont while it plays on: closing it would cut what
    // sounds and leave the keyboard silent while the new one loads. Back to the automatic
    // SoundFont, and to another output, it opens anew.
    const bool synthPlaysOn = m_pSoundFontChange != nullptr && m_settings.Device == 0 &&
                              m_pMidiOut.SoundFontPlayer() != nullptr &&
                              m_settings.AudioDriver == previousDriver &&
                              (!m_settings.SoundFont.empty() || previousSoundFont.empty());
    if (synthPlaysOn) {
        m_pSoundFontChange->Start(previousSoundFont);
    } else {
        // Also when nothing changed: the reset silences every sounding note.
        m_pMidiOut.Close();
        m_pMidiOut.Open(m_settings.Device);
    }
    m_settings.InputDevice = m_cbInput->currentData().toString().toStdString();
    // An unchanged open port stays open, and its held notes sound on.
    if (m_pMidiInput != nullptr &&
        (m_settings.InputDevice != m_pMidiInput->WantedName() || !m_pMidiInput->IsOpen())) {
        // Also reached with an unchanged name when the port is not open, so applying the page
        // again retries a keyboard that was missing.
        m_pMidiInput->Open(m_settings.InputDevice);
    }
    SetModified(false);
    return true;
}

// The two fixed choices set their colour; "other" keeps the current one until the user picks
// another through the colour button.
void CSetupPage1::OnBacklight() {
    // Reads all controls first, so that UpdateData(false) below writes back the folder text the
    // user has typed rather than an older one.
    UpdateData(true);
    if (m_nBacklight == kChoiceOrange) {
        m_crColor = kOrange;
    } else if (m_nBacklight == kChoiceGreen) {
        m_crColor = kGreen;
    }
    m_strColor = ColorLabel(m_crColor);
    UpdateData(false);
    SetModified(true);
}

// Cancelling returns before anything changes. A picked colour always selects "other", even if it
// equals the orange or green constant; the next opening derives the radio choice from the value
// again.
void CSetupPage1::OnColorBrowse() {
    UpdateData(true);
    const std::optional<uint32_t> chosen = m_chooseColor(window(), m_crColor);
    if (!chosen) {
        return;
    }
    m_crColor = *chosen;
    m_nBacklight = kChoiceOther;
    m_strColor = ColorLabel(m_crColor);
    UpdateData(false);
    SetModified(true);
}

void CSetupPage1::OnFolderBrowse() {
    UpdateData(true);
    QString path;
    // Only 1 counts as a choice; with any other result `path` is not used and the page stays as it
    // was.
    if (m_browseForFolder(window(), m_strPath, QStringLiteral("フォルダを選択してください"),
                          path) != 1) {
        return;
    }
    m_strPath = path;
    UpdateData(false);
    SetModified(true);
}

// Edits only mark the page; the settings stay unchanged until OnApply.
void CSetupPage1::OnChanged() {
    SetModified(true);
}
