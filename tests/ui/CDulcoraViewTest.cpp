/*
 * Drives a real main window with simulated keys, clicks and direct calls, and compares the MIDI
 * words it sends with exact expected sequences. A capturing MIDI system takes the place of a
 * device and collects the words; a test drains them, acts, then drains again to see what the
 * action caused. Two variants of that system delay or fail the opening of the port. Calls that
 * block in a nested event loop, such as recording, playback and dialogs, are steered by a timer
 * set before the call. The settings object is shared with the window, so tests write it to prepare
 * a state and read it to check one.
 */
#include "view/CDulcoraView.h"
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "midi/CPendingPort.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <future>
#include <memory>
#include <vector>

using Words = std::vector<uint32_t>;
// QTest data columns travel as QVariant, so the type must be registered before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(Words)

namespace {

// Packs a short message with the status in the lowest byte: Word(0x90, 0x3C, 0x64) gives 0x643C90.
// Nothing is masked, so each argument must fit in its own byte.
uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

// The whole state of one channel as the view sends it, with the default values.
Words DefaultChannelState(int n) {
    // The order counts, since callers compare whole sequences. n runs from 0 to 15 and is added to
    // the status, so 16 would spill into the message type. The pitch bend bytes 0x00, 0x40 are the
    // low and high seven bits of the centre: 0x40 * 128 = 8192.
    return {Word(0xB0 + n, 0x00, 0),   Word(0xB0 + n, 0x20, 0),    Word(0xC0 + n, 0),
            Word(0xB0 + n, 0x07, 100), Word(0xE0 + n, 0x00, 0x40), Word(0xB0 + n, 0x5B, 0),
            Word(0xB0 + n, 0x5D, 0),   Word(0xB0 + n, 0x0A, 64)};
}

void SendKey(QWidget* target, QEvent::Type type, Qt::Key key, const QString& text = {},
             bool autoRepeat = false) {
    // sendEvent delivers before it returns and takes no ownership, so the event can live on the
    // stack and its effects can be checked on the next line. It also goes straight to the target,
    // whichever widget has the focus.
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(target, &event);
}

void Tap(QWidget* target, Qt::Key key, const QString& text = {}) {
    SendKey(target, QEvent::KeyPress, key, text);
    SendKey(target, QEvent::KeyRelease, key, text);
}

// Tells the buttons of an up-down control apart by the direction of their arrow, and returns null
// if none points that way.
QToolButton* Arrow(QWidget* upDown, Qt::ArrowType arrow) {
    for (QToolButton* button : upDown->findChildren<QToolButton*>()) {
        if (button->arrowType() == arrow) {
            return button;
        }
    }
    return nullptr;
}

// One full step. Press and release can each send words, as StepToTheNextChannel shows, so a test
// that wants only the effect of the press sends it by itself.
void Step(QWidget* upDown, Qt::ArrowType arrow) {
    QToolButton* button = Arrow(upDown, arrow);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
}

// Hands its port over still opening, as the start-up does, until Finish opens it, or fails to
// while failOpen is set.
class COpeningMidiSystem : public CCaptureMidiSystem {
public:
    using CCaptureMidiSystem::CCaptureMidiSystem;
    std::unique_ptr<IMidiPort> Open(int identifier) override {
        // Kept because the port is really opened later, in Finish, where the identifier is no
        // longer passed.
        m_identifier = identifier;
        // A promise gives out its future only once and throws on a second request, so each
        // instance of this system can serve a single Open.
        return std::make_unique<CPendingPort>(m_opening.get_future());
    }
    void Finish() {
        // A promise accepts one value. The test and CFinishOnExit both call Finish, so the second
        // call must do nothing.
        if (!m_bFinished) {
            m_bFinished = true;
            // The class name is needed: an unqualified call would run the override above, which
            // only hands out another pending port.
            m_opening.set_value(CCaptureMidiSystem::Open(m_identifier));
        }
    }

private:
    // Must get its value before it is destroyed; otherwise whoever waits on the future receives a
    // broken promise error.
    std::promise<std::unique_ptr<IMidiPort>> m_opening;
    int m_identifier = 0;
    bool m_bFinished = false;
};

// Ends the opening when a failed check leaves the test early: closing the window waits for it.
class CFinishOnExit {
public:
    explicit CFinishOnExit(COpeningMidiSystem& system) : m_system(system) {}
    ~CFinishOnExit() { m_system.Finish(); }
    CFinishOnExit(const CFinishOnExit&) = delete;
    CFinishOnExit& operator=(const CFinishOnExit&) = delete;

private:
    // Only a reference, so the system must outlive the guard. It does: the fixture owns the system
    // and replaces it only after the guard's scope has ended.
    COpeningMidiSystem& m_system;
};

// Fails its opening before the window first looks at it, as the built-in synthesizer does at
// once where no sound server runs.
class CFailedOpeningMidiSystem : public CCaptureMidiSystem {
public:
    using CCaptureMidiSystem::CCaptureMidiSystem;
    std::unique_ptr<IMidiPort> Open(int /*identifier*/) override {
        std::promise<std::unique_ptr<IMidiPort>> opening;
        // The result is set before the future is handed over, so it is ready at the first look.
        // The promise can end with this function because the future keeps the shared result alive.
        opening.set_value(nullptr);
        return std::make_unique<CPendingPort>(opening.get_future());
    }
};

const QString kOpenFailure =
    QStringLiteral("MIDI音源がすでに使用されているか、その他の理由で使用できません。");

// The status bar of the fixed window shows a short text whole; the whole reason is its tooltip.
void CheckFailureShown(const CStatusMessagePane& pane) {
    QCOMPARE(pane.text(), QStringLiteral("MIDI音源を開けません。"));
    QCOMPARE(pane.ShownText(), pane.text());
    QCOMPARE(pane.toolTip(), kOpenFailure);
}

// Runs `action` once the nested loop that the next call enters is running.
void DuringNextLoop(std::function<void()> action, int milliseconds = 50) {
    // Only starts the timer; the action runs once an event loop turns, so this must come before
    // the blocking call. Several actions may be queued with different delays, counted from here
    // and not from the start of the call. References they capture must stay valid until that call
    // returns.
    QTimer::singleShot(milliseconds, qApp, std::move(action));
}

} // namespace

class CDulcoraViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void StartUpSendsEveryChannelThenTheCurrentProgram();
    void DeviceFailureIsShownUntilADeviceOpens();
    void AnOpeningFailedBeforeTheWindowLooksIsShown();
    void WhatIsPlayedWhileTheDeviceOpensFollowsTheStartUpState();
    void KeysPlayOnTheCurrentChannel_data();
    void KeysPlayOnTheCurrentChannel();
    void AutoRepeatPlaysOnce_data();
    void AutoRepeatPlaysOnce();
    void KeysThatPlayNothingAreConsumed();
    void TrackbarsAreUpsideDown_data();
    void TrackbarsAreUpsideDown();
    void PitchCentreButton();
    void ChoosingAFamilyPlaysItsFirstProgram();
    void ChoosingTheFamilyOfTheCurrentProgramKeepsIt();
    void StepToTheNextChannel();
    void ChannelSelectorDoesNotWrap();
    void KeyShiftSilencesTheChannel();
    void PanStopsAtOne();
    void TransportStateTable();
    void SaveNeedsATakeAndTheIdleState();
    void SaveAfterStopDuringCountInWritesAnEmptyTake();
    void SaveDialogAddsTheExtensionAndCancelWritesNothing();
    void FailedSaveIsShownAndTheTakeStays();
    void ClosingDuringARecordingSilencesEverything();

private:
    // Refers to the view of the current window. Some tests replace m_frame, so fetch the view
    // again after that instead of keeping the reference.
    CDulcoraView& View() { return *m_frame->View(); }
    // Returns the captured words and empties the capture, so that the next check sees only what
    // was sent since this one.
    Words TakeWords() {
        Words words = m_system->words;
        m_system->words.clear();
        return words;
    }

    // Declared in order of dependence: the settings are built on the folder's path and the window
    // on the settings and the system, so destruction in reverse order takes the window first.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

// QTest runs this before each test function and each data row, so no state carries over. By the
// time show returns, the start-up words are already captured, which is why many tests drain them
// before they act.
void CDulcoraViewTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
}

void CDulcoraViewTest::cleanup() {
    // The window goes first because it was built on the settings and the MIDI system. The folder
    // goes last and deletes its files with it.
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CDulcoraViewTest::StartUpSendsEveryChannelThenTheCurrentProgram() {
    // Sixteen channels of eight words each, then bank and program of channel 0 once more: 16 * 8 +
    // 3 = 131 words.
    Words expected;
    for (int n = 0; n < 16; ++n) {
        const Words channel = DefaultChannelState(n);
        expected.insert(expected.end(), channel.begin(), channel.end());
    }
    expected.insert(expected.end(), {Word(0xB0, 0x00, 0), Word(0xB0, 0x20, 0), Word(0xC0, 0)});
    QCOMPARE(TakeWords(), expected);
    QCOMPARE(m_frame->MessagePane()->text(), QString());
}

void CDulcoraViewTest::DeviceFailureIsShownUntilADeviceOpens() {
    // The window made by init is closed before the words are cleared, so nothing it sends while
    // closing can be mistaken for output of the new one.
    m_frame.reset();
    m_system->words.clear();
    m_system->failOpen = true;
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
    CheckFailureShown(*m_frame->MessagePane());
    QVERIFY(m_system->words.empty());

    // The settings sheet opens the device again when it is applied; OK applies it.
    for (bool opens : {false, true}) {
        // The first round fails again and must keep the message; the second succeeds and must
        // clear both text and tooltip.
        m_system->failOpen = !opens;
        // Queued first because OnSettings does not return until the sheet is closed. The sheet is
        // reached as the active modal widget.
        DuringNextLoop([] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(sheet != nullptr);
            sheet->accept();
        });
        View().OnSettings();
        if (opens) {
            QCOMPARE(m_frame->MessagePane()->text(), QString());
            QCOMPARE(m_frame->MessagePane()->toolTip(), QString());
        } else {
            CheckFailureShown(*m_frame->MessagePane());
        }
    }
}

void CDulcoraViewTest::AnOpeningFailedBeforeTheWindowLooksIsShown() {
    // The old window refers to the system that the next line destroys, so it has to go before the
    // replacement.
    m_frame.reset();
    m_system = std::make_unique<CFailedOpeningMidiSystem>(std::vector<std::string>{"Test Port"});
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
    CheckFailureShown(*m_frame->MessagePane());
    QVERIFY(m_system->words.empty());
}

// The window does not wait for the device: a key played meanwhile sounds once it is open, after
// the start-up state, and a device that fails to open is told as one that failed at once.
void CDulcoraViewTest::WhatIsPlayedWhileTheDeviceOpensFollowsTheStartUpState() {
    // The words init's window sent serve as the reference. The windows built below use the same
    // settings and so must start with the same sequence.
    Words startUp = TakeWords();
    for (bool opens : {true, false}) {
        m_frame.reset();
        auto system = std::make_unique<COpeningMidiSystem>(std::vector<std::string>{"Test Port"});
        // m_system has the base type, which has no Finish, so the derived type is kept as a
        // reference. Moving the unique_ptr leaves the object where it is, and the reference stays
        // valid.
        COpeningMidiSystem& opening = *system;
        m_system = std::move(system);
        m_system->failOpen = !opens;
        // Ends with each round, before the next one closes the window, and on an early return
        // before cleanup does.
        const CFinishOnExit finishOnExit(opening);
        m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
        m_frame->show();
        Tap(&View(), Qt::Key_R, QStringLiteral("r"));
        // Gives queued work a chance to run, so that the empty capture below shows the words are
        // held back and not merely late.
        QCoreApplication::processEvents();
        QVERIFY(m_system->words.empty());
        QCOMPARE(m_frame->MessagePane()->text(), QString());

        opening.Finish();
        if (opens) {
            Words expected = startUp;
            // The tapped R comes after the complete start-up state, as note 60 on and off: 131 + 2
            // = 133 words.
            expected.insert(expected.end(), {Word(0x90, 0x3C, 0x64), Word(0x80, 0x3C, 0)});
            // The held words arrive through the event loop, so the count is polled first. The
            // contents are compared once, when all have come.
            QTRY_COMPARE(m_system->words.size(), expected.size());
            QCOMPARE(TakeWords(), expected);
            QCOMPARE(m_frame->MessagePane()->text(), QString());
        } else {
            QTRY_VERIFY(!m_frame->MessagePane()->text().isEmpty());
            CheckFailureShown(*m_frame->MessagePane());
            QVERIFY(m_system->words.empty());
        }
    }
}

void CDulcoraViewTest::KeysPlayOnTheCurrentChannel_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("keyShift");
    QTest::addColumn<Words>("expected");
    // R is the fourth key of the upper row: white slot 21, note 60, with the default bases.
    QTest::newRow("defaults") << 0 << 0 << Words{Word(0x90, 0x3C, 0x64), Word(0x80, 0x3C, 0)};
    // Channel 10 has index 9, which makes the status bytes 0x99 and 0x89. Twelve semitones below
    // note 60 is 48, or 0x30.
    QTest::newRow("channel 10, an octave down")
        << 9 << -12 << Words{Word(0x99, 0x30, 0x64), Word(0x89, 0x30, 0)};
}

void CDulcoraViewTest::KeysPlayOnTheCurrentChannel() {
    QFETCH(int, channel);
    QFETCH(int, keyShift);
    QFETCH(Words, expected);
    // Written without telling the view. The expected words hold only if channel and key shift are
    // read from the settings at the moment the key plays.
    m_settings->curChannel = static_cast<int8_t>(channel);
    m_settings->channels[static_cast<std::size_t>(channel)].keyShift = keyShift;
    TakeWords();
    Tap(&View(), Qt::Key_R, QStringLiteral("r"));
    QCOMPARE(TakeWords(), expected);
}

void CDulcoraViewTest::AutoRepeatPlaysOnce_data() {
    QTest::addColumn<bool>("pairs");
    // X11 repeats a held key as release and press pairs, which Qt flags, or, with detectable
    // auto-repeat, as presses alone, which Qt leaves unflagged.
    QTest::newRow("flagged release and press pairs") << true;
    QTest::newRow("unflagged presses alone") << false;
}

void CDulcoraViewTest::AutoRepeatPlaysOnce() {
    QFETCH(bool, pairs);
    TakeWords();
    SendKey(&View(), QEvent::KeyPress, Qt::Key_Q, QStringLiteral("q"));
    for (int i = 0; i < 3; ++i) {
        // With pairs, every repeat is a flagged release and press; without, it is one more plain
        // press. Neither form may end the held note or start it again.
        if (pairs) {
            SendKey(&View(), QEvent::KeyRelease, Qt::Key_Q, QStringLiteral("q"), true);
        }
        SendKey(&View(), QEvent::KeyPress, Qt::Key_Q, QStringLiteral("q"), pairs);
    }
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_Q, QStringLiteral("q"));
    // Pressed again, the key plays again.
    Tap(&View(), Qt::Key_Q, QStringLiteral("q"));
    // Q plays note 55. The long hold and the later tap must give one on and off each, four words
    // in total.
    const Words pair{Word(0x90, 55, 100), Word(0x80, 55, 0)};
    Words twice = pair;
    twice.insert(twice.end(), pair.begin(), pair.end());
    QCOMPARE(TakeWords(), twice);
}

void CDulcoraViewTest::KeysThatPlayNothingAreConsumed() {
    // Controls carry their numeric resource id as object name, so that number as text finds them.
    auto* program = View().findChild<QComboBox*>(QString::number(ResourceIds::kControlProgram));
    const int selected = program->currentIndex();
    TakeWords();
    // The keys go to the combo box itself, where Page Down would normally move the selection and
    // Tab the focus. An unchanged index shows that they were taken before the box could act on
    // them.
    for (Qt::Key key : {Qt::Key_F1, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Tab, Qt::Key_Return}) {
        SendKey(program, QEvent::KeyPress, key);
        SendKey(program, QEvent::KeyRelease, key);
    }
    QCOMPARE(program->currentIndex(), selected);
    QVERIFY(TakeWords().empty());
}

void CDulcoraViewTest::TrackbarsAreUpsideDown_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("action");
    QTest::addColumn<uint32_t>("expected");
    // A vertical Qt trackbar here has its minimum at the top, so the minimum must send the highest
    // value: 0x7F for volume, and for pitch 0x7F * 128 + 0x7F = 16383. The bottom sends 0.
    QTest::newRow("VOL top") << ResourceIds::kControlVolume << int(QAbstractSlider::SliderToMinimum)
                             << Word(0xB0, 0x07, 0x7F);
    QTest::newRow("VOL bottom") << ResourceIds::kControlVolume
                                << int(QAbstractSlider::SliderToMaximum) << Word(0xB0, 0x07, 0);
    QTest::newRow("PITCH top") << ResourceIds::kControlPitch
                               << int(QAbstractSlider::SliderToMinimum) << Word(0xE0, 0x7F, 0x7F);
    QTest::newRow("PITCH bottom") << ResourceIds::kControlPitch
                                  << int(QAbstractSlider::SliderToMaximum) << Word(0xE0, 0, 0);
}

void CDulcoraViewTest::TrackbarsAreUpsideDown() {
    QFETCH(int, control);
    QFETCH(int, action);
    QFETCH(uint32_t, expected);
    auto* slider = View().findChild<QSlider*>(QString::number(control));
    TakeWords();
    // triggerAction moves the slider as a user would and emits actionTriggered, which setValue
    // does not.
    slider->triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
    QCOMPARE(TakeWords(), Words{expected});
}

void CDulcoraViewTest::PitchCentreButton() {
    auto* pitch = View().findChild<QSlider*>(QString::number(ResourceIds::kControlPitch));
    // Moved away from the centre first, so that the button has something to change.
    pitch->triggerAction(QAbstractSlider::SliderToMinimum);
    TakeWords();
    QTest::mouseClick(
        View().findChild<QPushButton*>(QString::number(ResourceIds::kControlPitchCenter)),
        Qt::LeftButton);
    QCOMPARE(TakeWords(), Words{Word(0xE0, 0x00, 0x40)});
    // The slider runs opposite to the stored bend: 16383 - 8192 = 8191.
    QCOMPARE(pitch->value(), 8191);
    QCOMPARE(m_settings->channels[0].pitchBend, 8192);
}

void CDulcoraViewTest::ChoosingAFamilyPlaysItsFirstProgram() {
    auto* family = View().findChild<QComboBox*>(QString::number(ResourceIds::kControlFamily));
    auto* program = View().findChild<QComboBox*>(QString::number(ResourceIds::kControlProgram));
    // Written straight into the settings, so UpdatePanel must follow to bring the combo boxes in
    // line. Programs count from 1 here and from 0 in the message.
    m_settings->channels[0].program = 20;
    m_settings->channels[0].bankMsb = 3;
    m_settings->channels[0].bankLsb = 5;
    View().UpdatePanel(0);
    QCOMPARE(program->currentText(), QStringLiteral("020 CHURCH ORG.1"));
    TakeWords();
    family->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // test emits it by hand.
    emit family->activated(0);
    QCOMPARE(program->count(), 8);
    QCOMPARE(program->itemText(0), QStringLiteral("001 PIANO1"));
    QCOMPARE(program->itemText(7), QStringLiteral("008 CLAV."));
    QCOMPARE(program->currentIndex(), 0);
    QCOMPARE(m_settings->channels[0].program, 1);
    // The bank stays at 3 and 5 although the program changes. Program 1 is sent as 0.
    QCOMPARE(TakeWords(), (Words{Word(0xB0, 0x00, 3), Word(0xB0, 0x20, 5), Word(0xC0, 0)}));
}

void CDulcoraViewTest::ChoosingTheFamilyOfTheCurrentProgramKeepsIt() {
    auto* family = View().findChild<QComboBox*>(QString::number(ResourceIds::kControlFamily));
    auto* program = View().findChild<QComboBox*>(QString::number(ResourceIds::kControlProgram));
    m_settings->channels[0].program = 20;
    View().UpdatePanel(0);
    TakeWords();
    // Chooses the family that is already selected. Program 20 must stay instead of falling back to
    // the family's first, yet bank and program are sent again, with 20 - 1 = 19.
    emit family->activated(family->currentIndex());
    QCOMPARE(program->currentText(), QStringLiteral("020 CHURCH ORG.1"));
    QCOMPARE(TakeWords(), (Words{Word(0xB0, 0x00, 0), Word(0xB0, 0x20, 0), Word(0xC0, 19)}));
}

void CDulcoraViewTest::StepToTheNextChannel() {
    auto* channel = View().findChild<QWidget*>(QString::number(ResourceIds::kControlChannel));
    TakeWords();
    Step(channel, Qt::RightArrow);
    const Words state = DefaultChannelState(1);
    const Words program = {Word(0xB1, 0x00, 0), Word(0xB1, 0x20, 0), Word(0xC1, 0)};
    // First the channel being left is silenced, then the new one gets its state and its program: 1
    // + 8 + 3 = 12 words.
    Words once = {Word(0xB0, 0x78, 0)};
    once.insert(once.end(), state.begin(), state.end());
    once.insert(once.end(), program.begin(), program.end());
    // The end of the scroll repeats it all, now leaving channel 2.
    Words expected = once;
    expected.push_back(Word(0xB1, 0x78, 0));
    expected.insert(expected.end(), state.begin(), state.end());
    expected.insert(expected.end(), program.begin(), program.end());
    QCOMPARE(TakeWords(), expected);
    QCOMPARE(int(m_settings->curChannel), 1);
}

void CDulcoraViewTest::ChannelSelectorDoesNotWrap() {
    auto* channel = View().findChild<QWidget*>(QString::number(ResourceIds::kControlChannel));
    Step(channel, Qt::LeftArrow);
    QCOMPARE(int(m_settings->curChannel), 0);
    m_settings->curChannel = 15;
    // The selector learns of a channel written into the settings only through this call. Index 15
    // is the last of the sixteen, so a step right must change nothing.
    View().UpdatePanel(15);
    Step(channel, Qt::RightArrow);
    QCOMPARE(int(m_settings->curChannel), 15);
}

void CDulcoraViewTest::KeyShiftSilencesTheChannel() {
    auto* keyShift = View().findChild<QWidget*>(QString::number(ResourceIds::kControlKeyShift));
    // Held down across the shift, so that a note is sounding when the key number it came from
    // changes.
    SendKey(&View(), QEvent::KeyPress, Qt::Key_R, QStringLiteral("r"));
    TakeWords();
    // Pressed without a release, to show that the silence is sent by the press and is the only
    // word it sends.
    QTest::mousePress(Arrow(keyShift, Qt::RightArrow), Qt::LeftButton);
    QCOMPARE(TakeWords(), Words{Word(0xB0, 0x78, 0)});
    QTest::mouseRelease(Arrow(keyShift, Qt::RightArrow), Qt::LeftButton);
    TakeWords();
    QCOMPARE(m_settings->channels[0].keyShift, 1);
    // The silence has ended the note: its key's release sends nothing, on no note number.
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_R, QStringLiteral("r"));
    QCOMPARE(TakeWords(), Words{});
}

void CDulcoraViewTest::PanStopsAtOne() {
    auto* pan = View().findChild<QWidget*>(QString::number(ResourceIds::kControlPan));
    m_settings->channels[0].pan = 2;
    View().UpdatePanel(0);
    TakeWords();
    // One step reaches 1 and the other two must stay there instead of going on to 0. Only the last
    // word is checked, so the number of words sent is left open.
    for (int i = 0; i < 3; ++i) {
        Step(pan, Qt::LeftArrow);
    }
    QCOMPARE(m_settings->channels[0].pan, 1);
    QCOMPARE(TakeWords().back(), Word(0xB0, 0x0A, 1));
}

void CDulcoraViewTest::TransportStateTable() {
    int chooserCalls = 0;
    // Stands in for the file dialog and counts how often a save gets as far as asking for a name.
    View().SetSaveFileChooser([&](const QString&) {
        ++chooserCalls;
        return QString();
    });
    // Idle without a take: play and save do nothing, stop has no effect, all sound off sends.
    View().OnPlay();
    View().OnSaveTake();
    View().OnStop();
    QCOMPARE(m_settings->seqState, int(SEQ_IDLE));
    QCOMPARE(chooserCalls, 0);
    TakeWords();
    View().OnAllSoundOff();
    QCOMPARE(TakeWords().size(), size_t(48));

    // Recording: record, play and save are ignored, all sound off sends, stop ends it.
    int stateSeen = -1;
    DuringNextLoop([&] {
        stateSeen = m_settings->seqState;
        View().OnRecord();
        View().OnPlay();
        View().OnSaveTake();
        // Drops whatever the recording has sent so far, so that the count covers all sound off
        // alone.
        m_system->words.clear();
        View().OnAllSoundOff();
        QCOMPARE(m_system->words.size(), size_t(48));
        View().OnStop();
    });
    // Blocks until the queued action calls OnStop, so the checks below see the state after the
    // recording.
    View().OnRecord();
    QCOMPARE(stateSeen, int(SEQ_RECORDING));
    QCOMPARE(m_settings->seqState, int(SEQ_IDLE));
    QVERIFY(View().Sequencer().HasTake());
    QCOMPARE(chooserCalls, 0);

    // Idle with a take: play starts a playback; while it runs the rest is ignored. The take
    // needs a note after the downbeat to last a while: at 480 beats per minute the count-in
    // takes 0.625 s.
    m_settings->Temp = 480;
    // At 480 beats per minute a beat lasts 125 ms. The count-in ends at 625 ms, so a tap at 750 ms
    // falls one beat after the downbeat, and the stop at 800 ms follows it.
    DuringNextLoop([&] { Tap(&View(), Qt::Key_R, QStringLiteral("r")); }, 750);
    DuringNextLoop([&] { View().OnStop(); }, 800);
    View().OnRecord();
    DuringNextLoop(
        [&] {
            // The playback is looked at after 20 ms, well before the recorded note at about 125
            // ms, so it is still running. stateSeen holds SEQ_RECORDING from before, so a missed
            // action would fail the check.
            stateSeen = m_settings->seqState;
            View().OnRecord();
            View().OnPlay();
            View().OnSaveTake();
            View().OnStop();
        },
        20);
    View().OnPlay();
    QCOMPARE(stateSeen, int(SEQ_PLAYING));
    QCOMPARE(m_settings->seqState, int(SEQ_IDLE));
    QCOMPARE(chooserCalls, 0);

    // Idle with a take: save opens the dialog; record starts a new take.
    View().OnSaveTake();
    QCOMPARE(chooserCalls, 1);
    DuringNextLoop([&] {
        stateSeen = m_settings->seqState;
        View().OnStop();
    });
    // The value wanted below must come from this run. Clearing it after the timer is set is fine,
    // as the timer cannot fire before OnRecord enters its loop.
    stateSeen = -1;
    View().OnRecord();
    QCOMPARE(stateSeen, int(SEQ_RECORDING));
}

void CDulcoraViewTest::SaveNeedsATakeAndTheIdleState() {
    bool asked = false;
    View().SetSaveFileChooser([&](const QString&) {
        asked = true;
        return QString();
    });
    View().OnSaveTake();
    QVERIFY(!asked);
    QVERIFY(QDir(m_folder->path()).entryList(QDir::Files).isEmpty());
}

void CDulcoraViewTest::SaveAfterStopDuringCountInWritesAnEmptyTake() {
    DuringNextLoop([&] { View().OnStop(); });
    View().OnRecord();
    const QString path = m_folder->filePath(QStringLiteral("empty.mid"));
    QString folderAsked = QStringLiteral("unset");
    m_settings->Path = m_folder->path().toStdString();
    View().SetSaveFileChooser([&](const QString& folder) {
        // Records the folder the view proposes, which must be the one in the settings, and answers
        // with a path as if the user had picked it.
        folderAsked = folder;
        return path;
    });
    View().OnSaveTake();
    QCOMPARE(folderAsked, m_folder->path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The length of the whole file for a take without notes; any recorded event would make it
    // longer.
    QCOMPARE(file.size(), qint64(47));
}

void CDulcoraViewTest::SaveDialogAddsTheExtensionAndCancelWritesNothing() {
    DuringNextLoop([&] { View().OnStop(); });
    View().OnRecord();
    // Makes the dialog start in the temporary folder, so the bare name chosen below ends up there.
    m_settings->Path = m_folder->path().toStdString();

    // No chooser is set in this test, so the view opens its own dialog. A delay of zero runs this
    // as soon as the dialog's loop turns.
    QTimer::singleShot(0, qApp, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        dialog->reject();
    });
    View().OnSaveTake();
    QVERIFY(QDir(m_folder->path()).entryList(QDir::Files).isEmpty());

    QTimer::singleShot(0, qApp, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("ｽﾀﾝﾀﾞｰﾄﾞMIDIﾌｧｲﾙ(*.mid)")});
        dialog->selectFile(QStringLiteral("song"));
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    View().OnSaveTake();
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files),
             QStringList{QStringLiteral("song.mid")});
}

void CDulcoraViewTest::FailedSaveIsShownAndTheTakeStays() {
    DuringNextLoop([&] { View().OnStop(); });
    View().OnRecord();
    // Below a regular file nothing can be created, not even by root.
    QFile blocker(m_folder->filePath(QStringLiteral("blocker")));
    // Opening for writing creates the file, which the path below then uses as if it were a folder.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = m_folder->filePath(QStringLiteral("blocker/take.mid"));
    View().SetSaveFileChooser([&](const QString&) { return path; });
    QString shown;
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        shown = box->text();
        box->accept();
    });
    View().OnSaveTake();
    QVERIFY(shown.contains(QDir::toNativeSeparators(path)));
    // The take must survive the failure, so that the user can save it under another name.
    QVERIFY(View().Sequencer().HasTake());
}

void CDulcoraViewTest::ClosingDuringARecordingSilencesEverything() {
    DuringNextLoop([&] {
        // Cleared right before the close, so only what closing sends is left to compare.
        m_system->words.clear();
        m_frame->close();
    });
    View().OnRecord();
    // Closing ends the nested loop, and OnRecord returns in the closing state instead of going
    // back to idle.
    QCOMPARE(m_settings->seqState, int(SEQ_CLOSING));
    Words silence;
    for (int n = 0; n < 16; ++n) {
        // Exactly one all sound off per channel, in ascending order, with nothing before, between
        // or after.
        silence.push_back(Word(0xB0 + n, 0x78, 0));
    }
    QCOMPARE(TakeWords(), silence);
}

// Supplies the main function with a QApplication, which the widgets need.
QTEST_MAIN(CDulcoraViewTest)
#include "CDulcoraViewTest.moc"
