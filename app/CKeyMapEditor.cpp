/*
 * Edits a draft key map that the keyboard plays at once. Notes clicked on the on-screen keyboard
 * gather in the draft, the next PC key seen by an application-wide event filter binds them, and
 * ShowDraft() then lists the draft and hands it to the view. Starting from a library map,
 * importing a file and opening the editor anew all pass through StartFrom(), so the list, the name
 * field and the sounding keys change together. Saving makes the draft the map in use; closing puts
 * the map named by the settings back on the keys.
 */
#include "app/CKeyMapEditor.h"

#include "display/BuiltInKeyMaps.h"
#include "display/XkbKeyNames.h"
#include "framework/CKeyTranslator.h"
#include "framework/DialogUnits.h"
#include "framework/SaveQuestion.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A note by its name and octave, middle C (60) being C4.
QString NoteName(int note) {
    static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
    // Note 61 gives index 1 and octave 61 / 12 - 1 = 4, so "C#4"; note 0 gives "C-1". The note
    // must not be negative, since the remainder indexes the table.
    return QString::fromLatin1(kNames[note % 12]) + QString::number(note / 12 - 1);
}

// Notes 60 and 64 become "C4 (60) E4 (64)"; an empty list gives an empty text.
QString NotesText(const std::vector<int>& notes) {
    QStringList names;
    for (const int note : notes) {
        names << QStringLiteral("%1 (%2)").arg(NoteName(note)).arg(note);
    }
    return names.join(QLatin1Char(' '));
}

QString KeyText(const CKeyMap::Binding& binding) {
    return (binding.shift ? QStringLiteral("Shift+") : QString()) +
           QString::fromStdString(XkbKeyNames::JisLegendOf(binding.keycode));
}

void Warn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QStringLiteral("Dulcora"), text);
}

} // namespace

// The view, the settings and the library are kept as references, so they must outlive the editor.
CKeyMapEditor::CKeyMapEditor(CDulcoraView& view, CSettings& settings, const CKeyMapLibrary& library,
                             QWidget* parent)
    : QDialog(parent), m_view(view), m_settings(settings), m_library(library) {
    setWindowTitle(QStringLiteral("キー割り当ての編集"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    auto* startRow = new QHBoxLayout;
    startRow->addWidget(new QLabel(QStringLiteral("元にする割り当て:"), this));
    m_pStartFrom = new QComboBox(this);
    m_pStartFrom->setObjectName(QStringLiteral("startFrom"));
    startRow->addWidget(m_pStartFrom, 1);
    auto* startButton = new QPushButton(QStringLiteral("ここから始める(&F)"), this);
    startButton->setObjectName(QStringLiteral("startButton"));
    startRow->addWidget(startButton);
    layout->addLayout(startRow);

    layout->addWidget(
        new QLabel(QStringLiteral("鍵盤の鍵をクリックして音を選び (和音は 4 音まで)、"
                                  "割り当てる PC キーを押します。\n"
                                  "Shift を押しながらなら Shift 付きの割り当てです。"),
                   this));
    m_pChosen = new QLabel(this);
    m_pChosen->setObjectName(QStringLiteral("chosen"));
    layout->addWidget(m_pChosen);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("bindings"));
    layout->addWidget(m_pList, 1);

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("名前(&N):"), this);
    nameRow->addWidget(nameLabel);
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QStringLiteral("name"));
    nameLabel->setBuddy(m_pName);
    nameRow->addWidget(m_pName, 1);
    layout->addLayout(nameRow);

    auto* buttons = new QHBoxLayout;
    const auto addButton = [&](const QString& text, const char* name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        // In a dialog a push button is auto-default unless told otherwise, and Enter would then
        // press one while the user types a name or binds a key.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    QPushButton* remove = addButton(QStringLiteral("削除(&D)"), "remove");
    QPushButton* save = addButton(QStringLiteral("保存(&S)"), "save");
    QPushButton* import = addButton(QStringLiteral("読み込み(&I)..."), "import");
    QPushButton* exportButton = addButton(QStringLiteral("書き出し(&X)..."), "export");
    QPushButton* close = addButton(QStringLiteral("閉じる"), "close");
    startButton->setAutoDefault(false);
    layout->addLayout(buttons);

    connect(startButton, &QPushButton::clicked, this, &CKeyMapEditor::OnStartFrom);
    connect(remove, &QPushButton::clicked, this, &CKeyMapEditor::OnRemove);
    connect(save, &QPushButton::clicked, this, &CKeyMapEditor::OnSave);
    connect(import, &QPushButton::clicked, this, &CKeyMapEditor::OnImport);
    connect(exportButton, &QPushButton::clicked, this, &CKeyMapEditor::OnExport);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(&m_view.Keyboard(), &CDulcoraWnd::notePressed, this, &CKeyMapEditor::OnNotePressed);
    // On the application the filter sees key events before their receivers do, those of the main
    // window included, which would not come to this dialog by themselves.
    qApp->installEventFilter(this);
}

CKeyMapEditor::~CKeyMapEditor() {
    qApp->removeEventFilter(this);
}

void CKeyMapEditor::Open() {
    // A visible editor with unsaved changes keeps its draft and name and is merely brought to the
    // front.
    if (!isVisible() || !m_draft.IsModified()) {
        FillStartFrom();
        const CKeyMap& inUse = m_view.Keyboard().Keys().KeyMap();
        // An empty or reserved name is not offered for saving; the name field then starts blank.
        const std::string name =
            BuiltInKeyMaps::IsReserved(m_settings.KeyMap) || m_settings.KeyMap.empty()
                ? std::string()
                : m_settings.KeyMap;
        // The standard map is replaced by the map ManualsAsMap() makes of the keys, and the draft
        // starts from that.
        StartFrom(inUse.IsStandard() ? m_view.Keyboard().Keys().ManualsAsMap(inUse.Name()) : inUse,
                  name);
    }
    // The window's size may have changed since the editor was last open.
    m_pList->setMinimumSize(DialogUnits::ZoomPixels(360), DialogUnits::ZoomPixels(220));
    show();
    raise();
    activateWindow();
}

void CKeyMapEditor::FillStartFrom() {
    m_pStartFrom->clear();
    for (const CKeyMapLibrary::Entry& entry : m_library.List()) {
        // The name is what the user reads; the id travels as item data, from which OnStartFrom()
        // loads the map.
        m_pStartFrom->addItem(QString::fromStdString(entry.name), QString::fromStdString(entry.id));
    }
}

void CKeyMapEditor::StartFrom(const CKeyMap& map, const std::string& name) {
    m_draft.StartFrom(map);
    m_pName->setText(QString::fromStdString(name));
    ShowDraft();
}

void CKeyMapEditor::OnStartFrom() {
    const std::string id = m_pStartFrom->currentData().toString().toStdString();
    CKeyMap map;
    const CKeyMapFile::Result result = m_library.Load(id, map);
    if (!result) {
        Warn(this, QStringLiteral("キー割り当てを読み込めませんでした。\n%1\n\n%2")
                       .arg(QDir::toNativeSeparators(QString::fromStdString(m_library.PathOf(id))),
                            QString::fromStdString(result.reason)));
        // The draft, its name and the keys stay as they were when the map cannot be read.
        return;
    }
    // Make() yields a map just for a built-in id. Such a map starts without a name, while a user's
    // map keeps its id as the name, so saving it again goes to the same path.
    const bool builtIn = BuiltInKeyMaps::Make(id).has_value();
    StartFrom(map.IsStandard() ? m_view.Keyboard().Keys().ManualsAsMap(map.Name()) : map,
              builtIn ? std::string() : id);
}

void CKeyMapEditor::OnNotePressed(int note) {
    // The connection to the keyboard lasts as long as the editor object, so notes played while it
    // is hidden must be dropped here.
    if (!isVisible()) {
        return;
    }
    // A refused note leaves the draft alone. The message replaces the list of chosen notes until
    // ShowDraft() next writes it.
    if (!m_draft.ToggleNote(note)) {
        m_pChosen->setText(QStringLiteral("和音は 4 音までです。"));
        return;
    }
    ShowDraft();
}

// Returning true swallows the event and false lets it go on to its receiver. The key that has just
// been bound is looked at first, because its repeats must be swallowed whether or not notes are
// still chosen.
bool CKeyMapEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto& key = static_cast<QKeyEvent&>(*event);
    const unsigned keycode = CKeyTranslator::XkbKeycode(key);
    // Zero stands for no held key, so an event whose keycode is 0 must not match it.
    if (m_nBindingKey != 0 && keycode == m_nBindingKey) {
        // The key that took the notes is still down: its repeats play nothing, and its release
        // goes on to the view, to which its press never came.
        if (event->type() == QEvent::KeyPress) {
            return true;
        }
        m_nBindingKey = 0;
        return false;
    }
    if (event->type() != QEvent::KeyPress || m_draft.ChosenNotes().empty() || !isVisible()) {
        return false;
    }
    // Qt hands a key event to the native window object before the widget. The cast gives null for
    // that object, so the press is taken up when it reaches the widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    // The next PC key, in the editor or in the main window, takes the chosen notes; the name
    // field keeps its own keys.
    if (widget == nullptr || widget == m_pName ||
        (widget->window() != this && widget->window() != m_view.window())) {
        return false;
    }
    // A key held since before the notes were chosen sends repeats, which must not bind it; a key
    // without a name in XkbKeyNames is passed on as well.
    if (key.isAutoRepeat() || XkbKeyNames::NameOf(keycode).empty()) {
        return false;
    }
    m_draft.BindChosen(keycode, key.modifiers().testFlag(Qt::ShiftModifier));
    // Remembered until the release, so that the branch above can tell the repeats of this press
    // from a new one.
    m_nBindingKey = keycode;
    ShowDraft();
    return true;
}

void CKeyMapEditor::OnRemove() {
    const int row = m_pList->currentRow();
    // Rows stand in the order of the draft's bindings, so the row serves as the index. Without a
    // selection it is -1, which must not reach the conversion to an unsigned type.
    if (row >= 0 && m_draft.Remove(static_cast<std::size_t>(row))) {
        ShowDraft();
    }
}

void CKeyMapEditor::ShowDraft() {
    // Read before clear(), which loses the selection. With row 2 current and two bindings left,
    // min(2, 1) selects row 1; with none left, -1 selects nothing.
    const int row = m_pList->currentRow();
    m_pList->clear();
    for (const CKeyMap::Binding& binding : m_draft.Map().Bindings()) {
        m_pList->addItem(
            QStringLiteral("%1  —  %2").arg(NotesText(binding.notes), KeyText(binding)));
    }
    m_pList->setCurrentRow(std::min(row, m_pList->count() - 1));
    m_pChosen->setText(m_draft.ChosenNotes().empty()
                           ? QStringLiteral("選んだ音: なし")
                           : QStringLiteral("選んだ音: %1 — PC キーを押してください")
                                 .arg(NotesText(m_draft.ChosenNotes())));
    // The draft is merely tried: the settings go on naming the earlier map, which
    // RestoreMapInUse() relies on.
    m_view.TryKeyMap(m_draft.Map());
}

// Returns false when the name is refused or the write fails. ConfirmClose() passes that on, so the
// editor stays open with its draft.
bool CKeyMapEditor::OnSave() {
    const std::string name = m_pName->text().trimmed().toStdString();
    const std::string refused = CKeyMapDraft::RefusedName(name);
    if (!refused.empty()) {
        Warn(this, QStringLiteral("保存できません。\n\n%1").arg(QString::fromStdString(refused)));
        return false;
    }
    const std::string path = m_library.PathOf(name);
    // Creates missing parent folders too and leaves an existing folder as it is. A folder that
    // could not be made shows up as a failure of the write below.
    QDir().mkpath(QString::fromStdString(m_library.Folder()));
    const SaveResult result = CKeyMapFile::WriteFile(path, m_draft.Map());
    if (!result.ok) {
        Warn(this, QStringLiteral("キー割り当てを保存できませんでした。\n%1\n\n%2")
                       .arg(QDir::toNativeSeparators(QString::fromStdString(path)),
                            QString::fromStdString(result.reason)));
        return false;
    }
    // Marked after the write has succeeded; after a failure the draft still counts as modified and
    // closing asks again.
    m_draft.MarkSaved(name);
    m_pName->setText(QString::fromStdString(name));
    m_view.UseKeyMap(m_draft.Map(), name);
    // Comes after UseKeyMap(), because the menu refills itself on this signal and checks the item
    // that the settings name.
    emit saved();
    return true;
}

void CKeyMapEditor::OnImport() {
    const QString path = ChooseFile(false);
    if (path.isEmpty()) {
        return;
    }
    // Drops just the last suffix: "my.keys.keymap" gives "my.keys".
    const std::string name = QFileInfo(path).completeBaseName().toStdString();
    CKeyMap map;
    const CKeyMapFile::Result result =
        CKeyMapFile::ReadFile(QDir::toNativeSeparators(path).toStdString(), name, map);
    if (!result) {
        const QString where =
            result.line > 0 ? QStringLiteral("%1 行目: ").arg(result.line) : QString();
        Warn(this, QStringLiteral("キー割り当てを読み込めませんでした。\n%1\n\n%2%3")
                       .arg(QDir::toNativeSeparators(path), where,
                            QString::fromStdString(result.reason)));
        return;
    }
    // The file fills the draft alone and comes into the user's folder when it is saved. A reserved
    // name is dropped, so the user has to enter another.
    StartFrom(map, BuiltInKeyMaps::IsReserved(name) ? std::string() : name);
}

void CKeyMapEditor::OnExport() {
    const QString path = ChooseFile(true);
    if (path.isEmpty()) {
        return;
    }
    // Writes the draft as it stands without marking it saved, so closing still asks about changes.
    const SaveResult result =
        CKeyMapFile::WriteFile(QDir::toNativeSeparators(path).toStdString(), m_draft.Map());
    if (!result.ok) {
        Warn(this, QStringLiteral("キー割り当てを書き出せませんでした。\n%1\n\n%2")
                       .arg(QDir::toNativeSeparators(path), QString::fromStdString(result.reason)));
    }
}

void CKeyMapEditor::SetFileChooser(std::function<QString(bool)> chooser) {
    m_fileChooser = std::move(chooser);
}

QString CKeyMapEditor::ChooseFile(bool save) {
    // A chooser set from outside takes the place of the dialog, so no window opens.
    if (m_fileChooser) {
        return m_fileChooser(save);
    }
    QFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("キー割り当て (*.keymap)"));
    // A name typed without a suffix gets this one: "piano" becomes "piano.keymap".
    dialog.setDefaultSuffix(QStringLiteral("keymap"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

bool CKeyMapEditor::ConfirmClose() {
    if (!m_draft.IsModified()) {
        return true;
    }
    switch (SaveQuestion::Ask(
        this, QStringLiteral("キー割り当ての変更が保存されていません。\n保存しますか？"))) {
    case SaveQuestion::Answer::kSave:
        return OnSave();
    case SaveQuestion::Answer::kDiscard:
        return true;
    case SaveQuestion::Answer::kCancel:
        break;
    }
    return false;
}

void CKeyMapEditor::RestoreMapInUse() {
    CKeyMap map;
    // Loaded anew by name, since the draft has taken the place of the map in the view.
    if (m_library.Load(m_settings.KeyMap, map)) {
        m_view.TryKeyMap(std::move(map));
    }
}

void CKeyMapEditor::closeEvent(QCloseEvent* event) {
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    // The keys play what the settings name again: the map saved last, or the one in use
    // before the editor when nothing was saved.
    RestoreMapInUse();
    // Emptied directly and not through the editor's StartFrom(), which would play the empty draft
    // over the map just restored.
    m_draft.StartFrom(CKeyMap::Named(""));
    event->accept();
}

// Escape calls reject(), which in QDialog hides the dialog without asking. Through close() it
// takes the path of closeEvent() and its question about unsaved changes.
void CKeyMapEditor::reject() {
    close();
}
