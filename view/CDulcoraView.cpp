/*
 * The main form: it builds the panel, the display and the keyboard, and ties them to the
 * performance, the sequencer and the MIDI devices. Keys arrive through an application-wide event
 * filter and go to the transport, the playing controls or the keyboard; panel moves go to the
 * performance, and UpdatePanel brings the channel's stored values back to the controls.
 * OnInitialUpdate must follow the constructor, since it opens the devices and fills the lists, and
 * OnDestroy silences everything at the end. Recording and playback run their own event loops
 * inside OnRecord and OnPlay, so other handlers can run before those return.
 */
#include "view/CDulcoraView.h"

#include "display/NoteNames.h"
#include "display/VirtualKeys.h"
#include "framework/CKeyTranslator.h"
#include "framework/CUpDownCtrl.h"
#include "framework/DialogFonts.h"
#include "framework/DialogUnits.h"
#include "framework/SaveQuestion.h"
#include "framework/VerticalTrackbar.h"
#include "midi/CScriptedMidiInputSystem.h"
#include "midi/MidiTables.h"
#include "res/ResourceIds.h"
#include "sequencer/CSmfReader.h"
#include "settings/CBankSelectDlg.h"
#include "settings/CSettings.h"
#include "settings/CSettingsSheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cstdint>

namespace {

// The form's size and its controls' places, in dialog units.
constexpr QSize kFormSize(316, 105);
constexpr int kDisplayTop = 10;
constexpr int kDisplayLeft = 85;
constexpr int kKeyboardTop = 100;
constexpr int kKeyboardLeft = 25;
// In pixels, unlike the places above: CreatePanel hands it to setFixedHeight without converting
// it.
constexpr int kComboHeight = 20;

// Programs count from 1 and the name table from 0, so program 1 takes entry 0 and reads "001"
// before its name. The number must be within 1 to 128.
QString ProgramEntry(int program) {
    return QString::asprintf("%03d %s", program,
                             kProgramNames[static_cast<std::size_t>(program - 1)]);
}

QLabel* AddLabel(QWidget* parent, const char* text, QRect place, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(DialogUnits::ToPixels(place));
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// The resource id becomes the object name, by which findChild can reach the control. The place is
// in dialog units.
void Place(QWidget* control, int id, QRect place) {
    control->setObjectName(QString::number(id));
    control->setGeometry(DialogUnits::ToPixels(place));
    // The view takes every key itself: no control of the panel ever holds the focus.
    control->setFocusPolicy(Qt::NoFocus);
}

// Qt's own file dialog, which looks and behaves the same on every desktop, for saving a take
// or opening a MIDI file; empty when cancelled.
QString RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& folder) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // Saving accepts a name that does not exist yet and adds "mid" to one typed without a suffix;
    // opening takes only a file that is there.
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("ｽﾀﾝﾀﾞｰﾄﾞMIDIﾌｧｲﾙ(*.mid)"));
        dialog.setDefaultSuffix(QStringLiteral("mid"));
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("ｽﾀﾝﾀﾞｰﾄﾞMIDIﾌｧｲﾙ(*.mid *.midi)"));
    }
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

// A key by its place: the native code that the window system gives (the XKB keycode on X11),
// or for a synthetic event without one its key and whether it lies on the keypad, kept apart
// from every native code.
std::uint32_t PhysicalKey(const QKeyEvent& event) {
    if (event.nativeScanCode() != 0) {
        return event.nativeScanCode();
    }
    // Bit 31 marks a synthetic key and bit 30 the keypad; the Qt key code fills the bits below.
    // Plus (0x2B) becomes 0x8000002B on the main block and 0xC000002B on the keypad, so holding
    // one does not block the other.
    constexpr std::uint32_t kSynthetic = 1U << 31;
    constexpr std::uint32_t kKeypad = 1U << 30;
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    return kSynthetic | (keypad ? kKeypad : 0) |
           (static_cast<std::uint32_t>(event.key()) & (kKeypad - 1));
}

} // namespace

// Without an input system the view makes a scripted one of its own, so m_inputSystem refers to a
// real object in either case and the input code needs no null checks.
CDulcoraView::CDulcoraView(CSettings& settings, IMidiSystem& midiSystem, QWidget* parent,
                           IMidiInputSystem* inputSystem)
    : QWidget(parent), m_settings(settings), m_midiOut(midiSystem), m_pump(m_clock),
      m_sequencer(settings, m_clock, m_pump), m_performance(settings, m_midiOut, m_sequencer),
      m_display(settings),
      m_pNoInputs(inputSystem != nullptr ? nullptr : std::make_unique<CScriptedMidiInputSystem>()),
      m_inputSystem(inputSystem != nullptr ? *inputSystem : *m_pNoInputs), m_midiIn(m_inputSystem),
      m_inputPath(settings, m_midiOut, m_sequencer, m_keyboard, m_clock),
      m_inputPump(m_midiIn, m_inputPath, m_inputSystem.WakeDescriptor()),
      m_soundFontStatus(settings, m_midiOut), m_recovery(m_midiOut, [this] {
          SendDeviceState();
          // Every pedal still held, by the space bar on each channel it went to or by a
          // hardware keyboard.
          const std::bitset<16> pedals = m_sequencer.Pedals().Down();
          // Channels count from 1 and the bits from 0: bit 0 stands for channel 1.
          for (int channel = 1; channel <= 16; ++channel) {
              if (pedals[static_cast<std::size_t>(channel - 1)]) {
                  m_midiOut.SendSustain(channel, 127);
              }
          }
      }) {
    setFont(DialogFonts::UiGothic());
    // 316 × 105 units become 553 × 158 pixels: 316 × 7/4 is exact, and 105 × 3/2 = 157.5 rounds
    // up.
    setFixedSize(DialogUnits::ToPixels(kFormSize));
    setFocusPolicy(Qt::StrongFocus);

    // The settings file is read once more as the view comes up; the windows take its values.
    m_settings.Load();
    m_keyboard.SetOctaves(6);
    m_keyboard.CreateKeyboard(this, m_performance, kKeyboardTop, kKeyboardLeft);
    // The colour is set before the display is created, from the settings just loaded.
    m_display.m_crBack = static_cast<uint32_t>(m_settings.DispColor);
    m_display.CreateDisplay(this, kDisplayTop, kDisplayLeft);
    m_keyboard.SetLeftKey(0, m_settings.LeftKey0);
    m_keyboard.SetLeftKey(1, m_settings.LeftKey1);
    m_sequencer.SetPlayedNotes(&m_keyboard);
    m_sequencer.SetPhraseListener([this] { emit phraseKeptChanged(); });
    m_keyboard.SetShowPcKeys(m_settings.ShowPcKeys != 0);
    m_keyboard.SetNoteNames(NoteNameStyleFromInt(m_settings.NoteNames));
    CreatePanel();
    FollowRouting();
    m_performance.SetChangeListener([this] {
        m_inputPath.FollowCurrentChannel();
        emit playingStateChanged();
    });
    // What was queued before the close still plays, so its note-offs are not lost.
    m_midiIn.SetClosingHandler([this] {
        // The order matters: draining may start notes, and ReleaseAll after it can end those as
        // well.
        m_inputPump.Drain();
        m_inputPath.ReleaseAll();
    });
    connect(&m_inputPump, &CMidiInputPump::statusChanged, this, &CDulcoraView::ReportDeviceStatus);
    connect(&m_soundFontStatus, &CSoundFontStatus::statusChanged, this,
            [this](const QString& text) { emit deviceStatusChanged(text, text); });
    connect(&m_soundFontStatus, &CSoundFontStatus::settingsChanged, this,
            &CDulcoraView::SaveSettings);
    connect(&m_recovery, &CDeviceRecovery::statusChanged, this,
            [this](const QString& text) { emit deviceStatusChanged(text, text); });
    // What waits for the device leaves as soon as it is open: the start-up state and the keys.
    m_openingCheck.setInterval(1);
    m_openingCheck.setTimerType(Qt::PreciseTimer);
    connect(&m_openingCheck, &QTimer::timeout, this, [this] {
        if (!m_midiOut.IsOpening()) {
            m_openingCheck.stop();
            ReportDeviceStatus();
        }
    });
    // Installed on the application, so the view sees a key whichever widget it is sent to;
    // eventFilter sorts out the ones that are not its own.
    qApp->installEventFilter(this);
}

CDulcoraView::~CDulcoraView() {
    // Taken off first, so that no key reaches a view that is already being torn down.
    qApp->removeEventFilter(this);
    // The input still ends its notes as it closes; nobody is left to be told.
    m_sequencer.SetPhraseListener(nullptr);
}

// Creates the controls and connects them, but leaves the lists and the ranges of the up-down
// controls to OnInitialUpdate. The two trackbars get their ranges here, and their values run
// opposite to the parameter, as UpdatePanel and OnVScroll allow for.
void CDulcoraView::CreatePanel() {
    m_sliderVolume = CreateVerticalTrackbar(0, 127, this);
    Place(m_sliderVolume, ResourceIds::kControlVolume, QRect(8, 4, 11, 46));
    m_sliderPitch = CreateVerticalTrackbar(0, 16383, this);
    Place(m_sliderPitch, ResourceIds::kControlPitch, QRect(25, 4, 11, 46));
    AddLabel(this, "VOL", QRect(5, 52, 14, 8), Qt::AlignHCenter);
    AddLabel(this, "PITCH", QRect(22, 52, 23, 8), Qt::AlignHCenter);
    m_pitchCenter = new QPushButton(this);
    Place(m_pitchCenter, ResourceIds::kControlPitchCenter, QRect(37, 24, 6, 6));

    m_spinChannel = new CUpDownCtrl(this);
    Place(m_spinChannel, ResourceIds::kControlChannel, QRect(185, 7, 25, 12));
    m_cbProgram = new QComboBox(this);
    Place(m_cbProgram, ResourceIds::kControlProgram, QRect(213, 21, 97, 12));
    AddLabel(this, "REVERB", QRect(184, 39, 33, 8), Qt::AlignRight);
    m_spinReverb = new CUpDownCtrl(this);
    Place(m_spinReverb, ResourceIds::kControlReverb, QRect(220, 37, 25, 12));
    AddLabel(this, "CHORUS", QRect(184, 51, 33, 8), Qt::AlignRight);
    m_spinChorus = new CUpDownCtrl(this);
    Place(m_spinChorus, ResourceIds::kControlChorus, QRect(220, 49, 25, 12));
    AddLabel(this, "PAN", QRect(250, 39, 33, 8), Qt::AlignRight);
    m_spinPan = new CUpDownCtrl(this);
    Place(m_spinPan, ResourceIds::kControlPan, QRect(285, 37, 25, 12));
    AddLabel(this, "KEYSHIFT", QRect(250, 51, 33, 8), Qt::AlignRight);
    m_spinKeyShift = new CUpDownCtrl(this);
    Place(m_spinKeyShift, ResourceIds::kControlKeyShift, QRect(285, 49, 25, 12));
    m_cbFamily = new QComboBox(this);
    Place(m_cbFamily, ResourceIds::kControlFamily, QRect(213, 7, 97, 12));
    for (QComboBox* combo : {m_cbFamily, m_cbProgram}) {
        // Comes after Place, whose 12 units would make the boxes 18 pixels high.
        combo->setFixedHeight(kComboHeight);
        combo->setMaxVisibleItems(16);
    }

    // Only the user's own moves reach the handlers: the panel's updates block the signals.
    for (QSlider* slider : {m_sliderVolume, m_sliderPitch}) {
        connect(slider, &QSlider::valueChanged, this, [this, slider] { OnVScroll(slider); });
        // The release sends the final value once more, even when the last move has already sent
        // it.
        connect(slider, &QSlider::sliderReleased, this, [this, slider] { OnVScroll(slider); });
    }
    connect(m_pitchCenter, &QPushButton::clicked, this, &CDulcoraView::OnPitchCenter);
    // The activated signal comes only from the user's choice, not from setCurrentIndex; code that
    // changes a selection therefore calls the handlers itself.
    connect(m_cbFamily, &QComboBox::activated, this, &CDulcoraView::OnSelChangeFamily);
    connect(m_cbProgram, &QComboBox::activated, this, &CDulcoraView::OnSelChangeProgram);
    for (CUpDownCtrl* control :
         {m_spinChannel, m_spinReverb, m_spinChorus, m_spinPan, m_spinKeyShift}) {
        connect(control, &CUpDownCtrl::scrolled, this, [this, control] { OnHScroll(control); });
    }
}

// Opens the devices, fills the panel and sends the first state, in that order. The SoundFont and
// audio driver are handed over before Open, so that the opening can already use them.
void CDulcoraView::OnInitialUpdate() {
    m_midiOut.SetSynthChoice(m_settings.SoundFont, m_settings.AudioDriver);
    m_midiOut.Open(m_settings.Device);
    m_inputPump.Open(m_settings.InputDevice);
    ReportDeviceStatus();
    WatchOpening();
    // The families must be listed before SendDeviceState, because UpdatePanel selects one by its
    // index.
    for (const ProgramFamily& family : kProgramFamilies) {
        m_cbFamily->addItem(QString::fromUtf8(family.name));
    }
    // The full list stays only when the current program belongs to no family; otherwise
    // OnSelChangeFamily replaces it with that family's programs.
    for (int program = 1; program <= 128; ++program) {
        m_cbProgram->addItem(ProgramEntry(program));
    }
    // The control holds the channel's index, 0 to 15, which is also the index into the settings'
    // channels.
    m_spinChannel->SetRange(0, 15);
    m_spinReverb->SetRange(0, 127);
    m_spinChorus->SetRange(0, 127);
    m_spinPan->SetRange(1, 127);
    m_spinKeyShift->SetRange(-24, 24);
    SendDeviceState();
}

// Serves both the start and the return of a device that was away, so it sends everything and does
// not rely on what was sent earlier.
void CDulcoraView::SendDeviceState() {
    for (int i = 0; i < 16; ++i) {
        SendChannelState(i);
    }
    // The panel selects the current channel's program, which sends it once more.
    UpdatePanel(m_performance.CurrentIndex());
}

// The sequencer and the input stop first, since closing the input still plays what was queued.
// AllSoundOff comes last, so that nothing these steps send can sound on after it.
void CDulcoraView::OnDestroy() {
    m_sequencer.Shutdown();
    m_inputPump.Close();
    m_performance.ReleasePedal();
    m_midiOut.AllSoundOff();
}

void CDulcoraView::WatchOpening() {
    if (m_midiOut.IsOpening()) {
        m_openingCheck.start();
    } else {
        // An opening that had already failed has closed the device as it was asked: told now.
        ReportDeviceStatus();
    }
}

// Tells one thing at a time, the most pressing first: a closed output, then an output that is
// away, then the input's status, then the synthesizer's notice. An empty text means there is
// nothing to report. Only the closed output has separate short and long texts.
void CDulcoraView::ReportDeviceStatus() {
    if (!m_midiOut.IsOpen()) {
        emit deviceStatusChanged(QString::fromUtf8(m_midiOut.GetStatusShortText()),
                                 QString::fromUtf8(m_midiOut.GetStatusText()));
        return;
    }
    QString text = m_recovery.AwayText();
    if (text.isEmpty()) {
        text = m_inputPump.StatusText();
    }
    // The synthesizer plays, but not as chosen: another output or the system's SoundFont.
    if (const ISoundFontPlayer* player = m_midiOut.SoundFontPlayer();
        text.isEmpty() && player != nullptr) {
        text = QString::fromStdString(player->GetOpeningNotice());
    }
    emit deviceStatusChanged(text, text);
}

// Returning true takes the key from the widget it was meant for; false lets Qt deliver it as
// usual.
bool CDulcoraView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys bound for the main window and its children; menus, the menu bar and the dialogs
    // keep theirs.
    if (widget == nullptr || widget->window() != window() || qobject_cast<QMenuBar*>(widget)) {
        return false;
    }
    return OnKey(static_cast<QKeyEvent&>(*event));
}

// Tells whether the key is used up. A press goes through the Alt test, the repeat test, the
// playing keys and the transport keys before it can reach the keyboard as a note; a release takes
// a shorter way and skips the Alt test, so a note key let go while Alt is held still reaches the
// keyboard.
bool CDulcoraView::OnKey(QKeyEvent& event) {
    // Repeats that come as release and press pairs, which Qt flags; the release leaves the key
    // down.
    if (event.isAutoRepeat()) {
        return true;
    }
    const unsigned virtualKey = CKeyTranslator::VirtualKey(event);
    const unsigned keycode = CKeyTranslator::XkbKeycode(event);
    const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
    if (event.type() == QEvent::KeyPress) {
        // Alt opens the menus by their mnemonics.
        if (event.modifiers().testFlag(Qt::AltModifier) || event.key() == Qt::Key_Alt) {
            return false;
        }
        // Repeats that come as presses alone: Qt does not flag them.
        if (!m_keyboard.KeysDown().Press(PhysicalKey(event))) {
            return true;
        }
        if (OnPlayingKeyDown(event)) {
            return true;
        }
        // The transport keys return at once, while the arrows and the note keys go on to the
        // repaint at the end.
        switch (virtualKey) {
        case VK_F5:
            OnRecord();
            return true;
        case VK_F6:
            OnPlay();
            return true;
        case VK_F7:
            m_sequencer.Stop();
            return true;
        case VK_LEFT:
        case VK_RIGHT:
            OnOctaveShift(virtualKey == VK_RIGHT ? 1 : -1);
            break;
        default:
            m_keyboard.OnPhysicalKey(WM_KEYDOWN, virtualKey, keycode, shift);
            break;
        }
    } else {
        // Without this the next press of the same key would be taken for a repeat and ignored.
        m_keyboard.KeysDown().Release(PhysicalKey(event));
        // Tested without regard to modifiers, so the pedal cannot stay down because another key
        // was held at the release.
        if (event.key() == Qt::Key_Space) {
            m_performance.ReleasePedal();
        }
        // The keyboard gets every release that comes this far, even of a key whose press was used
        // up above.
        m_keyboard.OnPhysicalKey(WM_KEYUP, virtualKey, keycode, shift);
    }
    m_keyboard.update();
    return true;
}

void CDulcoraView::OnOctaveShift(int octaves) {
    // A shift that is refused changes nothing, so no signal goes out.
    if (m_keyboard.ShiftOctave(octaves)) {
        emit octaveShiftChanged(m_keyboard.Keys().GetOctaveShift());
    }
}

// Handles the keys that shape the playing rather than start notes, and returns false for the rest,
// which OnKey then tries as transport or note keys.
bool CDulcoraView::OnPlayingKeyDown(const QKeyEvent& event) {
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    switch (event.key()) {
    case Qt::Key_Space:
        m_performance.PressPedal();
        return true;
    case Qt::Key_Escape:
        OnAllSoundOff();
        return true;
    case Qt::Key_Up:
        m_performance.StepVelocity(1);
        return true;
    case Qt::Key_Down:
        m_performance.StepVelocity(-1);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // The main block's keys with these legends play notes.
        if (!keypad) {
            return false;
        }
        m_performance.StepVelocity(event.key() == Qt::Key_Plus ? 1 : -1);
        return true;
    default:
        return false;
    }
}

// Shows the channel's stored values. Selecting the program goes through OnSelChangeFamily, which
// reads the performance's current channel, so the index has to be the current one. The call is not
// just display: the program is sent to the device as well.
void CDulcoraView::UpdatePanel(int index) {
    const ChannelParams& channel = m_settings.channels[static_cast<std::size_t>(index)];
    m_spinChannel->SetPos(index);
    {
        // setValue emits valueChanged like a user's move, and without the blockers OnVScroll would
        // send the values straight back.
        const QSignalBlocker volumeBlocker(m_sliderVolume);
        const QSignalBlocker pitchBlocker(m_sliderPitch);
        // The exclusive or mirrors the value within its range, and applied twice it gives the
        // value back: volume 100 puts the slider at 27, and OnVScroll turns 27 into 100 again.
        m_sliderVolume->setValue(channel.volume ^ 0x7F);
        m_sliderPitch->setValue(channel.pitchBend ^ 0x3FFF);
    }
    m_spinReverb->SetPos(channel.reverb);
    m_spinChorus->SetPos(channel.chorus);
    m_spinPan->SetPos(channel.pan);
    m_spinKeyShift->SetPos(channel.keyShift);
    const int family = FindProgramFamily(channel.program);
    // A program outside every family leaves both lists as they are and sends nothing.
    if (family < 0) {
        return;
    }
    m_cbFamily->setCurrentIndex(family);
    // Must come before the program is selected, since it refills the list that the index below
    // counts in.
    OnSelChangeFamily();
    m_cbProgram->setCurrentIndex(channel.program -
                                 kProgramFamilies[static_cast<std::size_t>(family)].first);
}

// Fills the program list with the family's programs and selects one, which also sends it: choosing
// a family changes the sound at once.
void CDulcoraView::OnSelChangeFamily() {
    const ProgramFamily& family =
        kProgramFamilies[static_cast<std::size_t>(std::max(0, m_cbFamily->currentIndex()))];
    m_cbProgram->clear();
    for (int program = family.first; program <= family.last; ++program) {
        m_cbProgram->addItem(ProgramEntry(program));
    }
    const int program = m_performance.Current().program;
    // The current program stays selected if it belongs to the family, else the first one is taken.
    // In a family of 9 to 16, program 12 selects entry 3 and program 40 entry 0.
    m_cbProgram->setCurrentIndex(
        program >= family.first && program <= family.last ? program - family.first : 0);
    OnSelChangeProgram();
}

void CDulcoraView::OnSelChangeProgram() {
    const ProgramFamily& family =
        kProgramFamilies[static_cast<std::size_t>(std::max(0, m_cbFamily->currentIndex()))];
    // The list counts from 0 and the family's first program is added back, so entry 3 of a family
    // that starts at 9 sets program 12.
    m_performance.SetProgram(family.first + std::max(0, m_cbProgram->currentIndex()));
    m_display.RequestRepaint();
}

void CDulcoraView::OnVScroll(QSlider* slider) {
    if (slider == m_sliderVolume) {
        m_performance.SetVolume(slider->value() ^ 0x7F);
    } else if (slider == m_sliderPitch) {
        m_performance.SetPitchBend(slider->value() ^ 0x3FFF);
    }
    m_display.RequestRepaint();
}

void CDulcoraView::OnPitchCenter() {
    {
        // Blocked so that the centre is sent once, by the call below, and not a second time
        // through OnVScroll.
        const QSignalBlocker blocker(m_sliderPitch);
        // 8192 is the bend's centre, and its mirrored slider position is 8191.
        m_sliderPitch->setValue(8192 ^ 0x3FFF);
    }
    m_performance.SetPitchBend(8192);
    m_display.RequestRepaint();
}

void CDulcoraView::OnHScroll(CUpDownCtrl* control) {
    const int position = control->GetPos();
    if (control == m_spinChannel) {
        m_performance.SelectChannel(position);
        // The other controls still show the channel just left, so the whole panel is filled again
        // once the new one is current.
        UpdatePanel(m_performance.CurrentIndex());
    } else if (control == m_spinReverb) {
        m_performance.SetReverb(position);
    } else if (control == m_spinChorus) {
        m_performance.SetChorus(position);
    } else if (control == m_spinPan) {
        m_performance.SetPan(position);
    } else if (control == m_spinKeyShift) {
        m_performance.SetKeyShift(position);
    }
    m_display.RequestRepaint();
}

// Returns only when the recording is over, unless a loop is already running. The transport signal
// therefore goes out before the start, and again afterwards with the state that was reached.
void CDulcoraView::OnRecord() {
    if (m_settings.seqState != SEQ_IDLE) {
        return;
    }
    emit transportChanged(true);
    // A window closed during the loop may have taken this view with it.
    CSettings& settings = m_settings;
    m_sequencer.StartRecording(m_display, m_midiOut);
    // A start handled inside a loop returns at once; that loop is still running.
    if (settings.seqState != SEQ_CLOSING) {
        emit transportChanged(m_sequencer.IsRunning());
    }
}

// Follows OnRecord's pattern: the signal before the blocking call, and a settings reference that
// can still be read if the view was destroyed during the loop.
void CDulcoraView::OnPlay() {
    if (m_settings.seqState != SEQ_IDLE) {
        return;
    }
    emit transportChanged(true);
    CSettings& settings = m_settings;
    m_sequencer.StartPlayback(m_display, m_midiOut);
    if (settings.seqState != SEQ_CLOSING) {
        emit transportChanged(m_sequencer.IsRunning());
    }
}

void CDulcoraView::OnStop() {
    m_sequencer.Stop();
}

void CDulcoraView::OnAllSoundOff() {
    m_performance.Panic();
    // The marks are cleared separately, since Panic belongs to the performance and the keyboard
    // keeps its own record of what it shows.
    m_keyboard.ClearMarks();
}

void CDulcoraView::SetSaveFileChooser(std::function<QString(const QString&)> chooser) {
    m_saveFileChooser = std::move(chooser);
}

QString CDulcoraView::ChooseSaveFile(const QString& folder) {
    // A chooser that has been set replaces the dialog entirely, and an empty answer from it counts
    // as cancelled, like the dialog's own.
    if (m_saveFileChooser) {
        return m_saveFileChooser(folder);
    }
    return RunFileDialog(window(), QFileDialog::AcceptSave, folder);
}

void CDulcoraView::OnSaveTake() {
    if (m_settings.seqState != SEQ_IDLE || !m_sequencer.HasTake()) {
        return;
    }
    SaveTakeAs();
}

// True only when the file was written. ConfirmReplaceTake relies on this: a cancelled dialog or a
// failed save must not let the take be replaced.
bool CDulcoraView::SaveTakeAs() {
    const QString path = ChooseSaveFile(QString::fromStdString(m_settings.Path));
    if (path.isEmpty()) {
        return false;
    }
    const SaveResult result = m_sequencer.SaveSmf(QDir::toNativeSeparators(path).toStdString());
    if (!result.ok) {
        QMessageBox::warning(
            window(), QStringLiteral("Dulcora"),
            QStringLiteral("録音データを保存できませんでした。\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(result.reason)));
    }
    return result.ok;
}

void CDulcoraView::SetOpenFileChooser(std::function<QString(const QString&)> chooser) {
    m_openFileChooser = std::move(chooser);
}

QString CDulcoraView::ChooseOpenFile(const QString& folder) {
    if (m_openFileChooser) {
        return m_openFileChooser(folder);
    }
    return RunFileDialog(window(), QFileDialog::AcceptOpen, folder);
}

// True when the present take may be overwritten: it has no unsaved changes, was saved just now, or
// the user gives it up. Cancelling the question or the save answers false.
bool CDulcoraView::ConfirmReplaceTake() {
    if (!m_sequencer.HasUnsavedTake()) {
        return true;
    }
    switch (SaveQuestion::Ask(window(),
                              QStringLiteral("録音データが保存されていません。\n保存しますか？"))) {
    case SaveQuestion::Answer::kSave:
        return SaveTakeAs();
    case SaveQuestion::Answer::kDiscard:
        return true;
    case SaveQuestion::Answer::kCancel:
        break;
    }
    return false;
}

void CDulcoraView::OnOpenTake() {
    // The question comes last, so the user is asked only when a file could really be opened.
    if (m_settings.seqState != SEQ_IDLE || m_sequencer.IsRunning() || !ConfirmReplaceTake()) {
        return;
    }
    const QString path = ChooseOpenFile(QString::fromStdString(m_settings.Path));
    if (path.isEmpty()) {
        return;
    }
    // The file is read into a list of its own, so one that cannot be read leaves the present take
    // as it was.
    CEventList events;
    // The reader is given the tick rate of the current record settings, the same settings that an
    // export hands to its renderer.
    const CSmfReader::Result result =
        CSmfReader::ReadFile(QDir::toNativeSeparators(path).toStdString(),
                             CRecordSettings::From(m_settings).TicksPerSecond(), events);
    if (!result) {
        QMessageBox::warning(
            window(), QStringLiteral("Dulcora"),
            QStringLiteral("ファイルを開けませんでした。\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(path), QString::fromStdString(result.reason)));
        return;
    }
    m_sequencer.LoadTake(std::move(events));
    m_display.RequestRepaint();
}

void CDulcoraView::OnTakePhrase() {
    // HasPhrase is tested before the question, so nobody is asked to give up a take when there is
    // no phrase to put in its place.
    if (m_settings.seqState != SEQ_IDLE || m_sequencer.IsRunning() || !m_sequencer.HasPhrase() ||
        !ConfirmReplaceTake()) {
        return;
    }
    if (!m_sequencer.TakePhrase()) {
        QMessageBox::warning(window(), QStringLiteral("Dulcora"),
                             QStringLiteral("直前の演奏を取り込めませんでした。\n\n"
                                            "メモリが足りません。"));
        return;
    }
    m_display.RequestRepaint();
}

void CDulcoraView::OnBankSelect() {
    CBankSelectDlg dialog(m_settings, m_midiOut, window());
    dialog.exec();
}

// The sheet works on the live settings and devices, so what depends on them is brought up to date
// after it closes, whichever button closed it.
void CDulcoraView::OnSettings() {
    {
        CSettingsSheet sheet(
            m_settings, m_midiOut, m_display, m_keyboard, [this] { emit helpRequested(); },
            window());
        // Both are handed over before exec, which does not return until the sheet is closed.
        sheet.GeneralPage().SetMidiInput(m_inputPump);
        sheet.GeneralPage().SetSoundFontChange(m_soundFontStatus.Change());
        sheet.exec();
    }
    SaveSettings();
    // Sends the current channel's state again after the sheet, which had the output and the
    // settings in its hands.
    SendChannelState(m_performance.CurrentIndex());
    FollowRouting();
    ReportDeviceStatus();
    // The sheet may have left a device still opening; its outcome is then reported by the timer.
    WatchOpening();
}

void CDulcoraView::OnShowPcKeys() {
    // Any value other than 0 counts as on, so the switch turns it to 0, and 0 to 1.
    m_settings.ShowPcKeys = m_settings.ShowPcKeys == 0 ? 1 : 0;
    m_keyboard.SetShowPcKeys(m_settings.ShowPcKeys != 0);
    SaveSettings();
}

void CDulcoraView::UseKeyMap(CKeyMap map, const std::string& id) {
    TryKeyMap(std::move(map));
    // The map is put to use either way, but the file is written only when the id has changed.
    if (m_settings.KeyMap != id) {
        m_settings.KeyMap = id;
        SaveSettings();
    }
}

// Puts the map to use without storing its id, which is left to UseKeyMap.
void CDulcoraView::TryKeyMap(CKeyMap map) {
    m_keyboard.SetKeyMap(std::move(map));
    // A shift that the new map cannot take has gone back to 0.
    emit octaveShiftChanged(m_keyboard.Keys().GetOctaveShift());
}

void CDulcoraView::OnNoteNames(int style) {
    // The number goes through the style and back, so what is stored is one that
    // NoteNameStyleFromInt itself produced.
    m_settings.NoteNames = static_cast<int>(NoteNameStyleFromInt(style));
    m_keyboard.SetNoteNames(NoteNameStyleFromInt(m_settings.NoteNames));
    SaveSettings();
}

void CDulcoraView::FollowRouting() {
    // The performance takes up the new routing first; the split key read from it below would
    // otherwise be the old one.
    m_performance.FollowRouting();
    m_keyboard.SetSplitKey(m_performance.Routing().MarkedKey());
    emit routingChanged();
}

// A failed save is told to the user but not passed on: callers carry on with the settings in
// memory, which stay in force.
void CDulcoraView::SaveSettings() {
    const SaveResult result = m_settings.Save();
    if (!result.ok) {
        QMessageBox::warning(
            window(), QStringLiteral("Dulcora"),
            QStringLiteral("設定を保存できませんでした。\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(QString::fromStdString(m_settings.iniPath)),
                     QString::fromStdString(result.reason)));
    }
}
