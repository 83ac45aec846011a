/*
 * Runs the whole program against a scripted MIDI input and a capturing output, and checks how the
 * input's port is opened, lost, looked for and chosen. A test sets the port list, calls Start to
 * build the main frame, feeds messages with Send and lets the pump take them with OnWake. The
 * results are read from the captured output words, the keys shown down, the status bar text and
 * the counters of the scripted system. Reconnection runs on its own in the event loop, so those
 * checks wait with a time limit.
 */
#include "SettingsDialogRig.h"

#include "app/CMainFrame.h"
#include "framework/CUpDownCtrl.h"
#include "midi/CCaptureMidiSystem.h"
#include "midi/CScriptedMidiInputSystem.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Packs a message with the status in the lowest byte: Word(0x90, 60, 70) is 0x463C90.
constexpr uint32_t Word(int status, int data1, int data2) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

} // namespace

// The program with a scripted MIDI input: its ports are "keys:out" and "pads:out" unless a test
// takes one away.
class CMidiInputUiTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void TheSavedPortOpensAtStartUpAndItsNotesSoundAndShowOnTheKeys();
    void AMissingPortIsToldAndOpenedWhenItAppears();
    void AMissingPortIsLookedForOnlyWhenPortsCame();
    void ALostPortIsToldAndItsHeldNotesEnd();
    void ThePageListsNoneAndThePortsAndApplyOpensTheChoice();
    void ClosingTheProgramEndsTheHeldNotes();
    void AChannelChangeInThePanelPutsTheInputsModulationAndBendBack();
    void LostMessagesAreToldOnceInTheStatusBar();

private:
    // Called by the test and not by init, so that a test can change the port list before the
    // program first looks at it.
    void Start(const std::string& inputDevice) {
        m_settings->InputDevice = inputDevice;
        QVERIFY(m_settings->Save().ok);
        m_frame = std::make_unique<CMainFrame>(*m_settings, *m_outputs, nullptr, m_inputs.get());
        m_frame->show();
        // Drops what the program sent while starting, so that the tests compare only what follows.
        m_outputs->words.clear();
    }
    CDulcoraView& View() { return *m_frame->View(); }
    // Shown down: held, or lit by a playback or the input.
    bool KeyDown(int whiteSlot) const {
        const CKeyboardModel& keys = m_frame->View()->Keyboard().Keys();
        return keys.WhiteKeys()[static_cast<std::size_t>(whiteSlot)] != 0 ||
               keys.IsNoteLit(keys.NoteFromKey(whiteSlot, CKeyboardModel::kWhite));
    }
    QString Status() const { return m_frame->MessagePane()->text(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_outputs;
    std::unique_ptr<CScriptedMidiInputSystem> m_inputs;
    std::unique_ptr<CMainFrame> m_frame;
};

void CMidiInputUiTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_outputs = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    m_inputs = std::make_unique<CScriptedMidiInputSystem>(
        std::vector<std::string>{"keys:out", "pads:out"});
}

void CMidiInputUiTest::cleanup() {
    // The frame was given the settings and both MIDI systems by reference or pointer, so it must
    // go before them. The folder outlives the settings stored in it.
    m_frame.reset();
    m_inputs.reset();
    m_outputs.reset();
    m_settings.reset();
    m_folder.reset();
}

void CMidiInputUiTest::TheSavedPortOpensAtStartUpAndItsNotesSoundAndShowOnTheKeys() {
    Start("keys:out");
    QCOMPARE(m_inputs->openPort, std::string("keys:out"));
    QCOMPARE(Status(), QString());
    // White slot 21 is note 60.
    m_inputs->Send({0x90, 60, 70});
    // Calling OnWake directly has the message handled before the next line, with no wait for the
    // event loop.
    View().MidiInput().OnWake();
    QVERIFY(KeyDown(21));
    m_inputs->Send({0x80, 60, 0});
    View().MidiInput().OnWake();
    QVERIFY(!KeyDown(21));
    QCOMPARE(m_outputs->words, (std::vector<uint32_t>{Word(0x90, 60, 70), Word(0x80, 60, 0)}));
}

void CMidiInputUiTest::AMissingPortIsToldAndOpenedWhenItAppears() {
    m_inputs->portNames = {"pads:out"};
    Start("keys:out");
    QVERIFY(Status().contains(QStringLiteral("MIDI入力「keys:out」を開けません。")));
    m_inputs->portNames = {"keys:out", "pads:out"};
    QTRY_COMPARE_WITH_TIMEOUT(m_inputs->openPort, std::string("keys:out"), 5000);
    // A port that opens for the first time clears the status bar without a word; only a port that
    // was lost is announced as reconnected.
    QCOMPARE(Status(), QString());
}

void CMidiInputUiTest::AMissingPortIsLookedForOnlyWhenPortsCame() {
    m_inputs->portNames = {"pads:out"};
    Start("keys:out");
    QVERIFY(m_inputs->watching);
    // The first look, at the first check after the watch begins; then none for seconds.
    const int started = m_inputs->lists;
    QTRY_VERIFY_WITH_TIMEOUT(m_inputs->lists > started, 5000);
    const int lists = m_inputs->lists;
    QTest::qWait(2500);
    // With the ports unchanged, 2.5 seconds bring no further listing, and nothing was opened
    // because the saved port was not in the list.
    QCOMPARE(m_inputs->lists, lists);
    QCOMPARE(m_inputs->opens, 0);
    m_inputs->portNames = {"keys:out", "pads:out"};
    QTRY_COMPARE_WITH_TIMEOUT(m_inputs->openPort, std::string("keys:out"), 5000);
    QVERIFY(!m_inputs->watching);
    // The watch closes before the input opens: JACK's watch, told late that another program's
    // client went, would at its close drop the wake-up of the input that took that client's
    // number.
    QCOMPARE(m_inputs->opensWhileWatching, 0);

    // Lost again; back in the list, but it does not open at first (a program still starting).
    m_inputs->lost = true;
    m_inputs->portNames = {"pads:out"};
    View().MidiInput().OnWake();
    QVERIFY(m_inputs->watching);
    m_inputs->failOpen = true;
    m_inputs->portNames = {"keys:out", "pads:out"};
    // The count in lists dates from before the first opening, so the look that led to it is
    // included here. At least three looks since then must have happened before the open is allowed
    // to succeed.
    QTRY_VERIFY_WITH_TIMEOUT(m_inputs->lists > lists + 2, 5000);
    // A failed open must leave the watch running, or the port would not be tried again.
    QVERIFY(m_inputs->watching);
    m_inputs->failOpen = false;
    QTRY_COMPARE_WITH_TIMEOUT(m_inputs->openPort, std::string("keys:out"), 5000);
    QVERIFY(!m_inputs->watching);
    QCOMPARE(m_inputs->opensWhileWatching, 0);
}

void CMidiInputUiTest::ALostPortIsToldAndItsHeldNotesEnd() {
    Start("keys:out");
    m_inputs->Send({0x90, 60, 70});
    View().MidiInput().OnWake();
    // The keyboard unplugged: its last message still plays, then the held note ends.
    m_inputs->Send({0x90, 62, 70});
    m_inputs->lost = true;
    m_inputs->portNames = {"pads:out"};
    View().MidiInput().OnWake();
    // The pump takes the waiting message before it acts on the loss, so note 62 is played first.
    // Then each held note gets its own note-off with velocity 0.
    QCOMPARE(m_outputs->words, (std::vector<uint32_t>{Word(0x90, 60, 70), Word(0x90, 62, 70),
                                                      Word(0x80, 60, 0), Word(0x80, 62, 0)}));
    QVERIFY(!KeyDown(21));
    QCOMPARE(Status(),
             QStringLiteral("MIDI入力「keys:out」が切断されました。再接続を待っています。"));
    // Plugged in again: told, and after a while the status bar is free again.
    m_inputs->portNames = {"keys:out", "pads:out"};
    QTRY_COMPARE_WITH_TIMEOUT(m_inputs->openPort, std::string("keys:out"), 5000);
    QCOMPARE(Status(), QStringLiteral("MIDI入力「keys:out」に再接続しました。"));
    // The word of the reconnection goes away by itself.
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QString(), 10000);

    // Lost and back again while the status bar tells of lost messages: that word stays.
    m_inputs->lost = true;
    m_inputs->portNames = {"pads:out"};
    View().MidiInput().OnWake();
    m_inputs->portNames = {"keys:out", "pads:out"};
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("MIDI入力「keys:out」に再接続しました。"),
                              5000);
    m_inputs->dropped = true;
    View().MidiInput().OnWake();
    const QString dropped = Status();
    QVERIFY(dropped.contains(QStringLiteral("失われました")));
    // Gives the clearing of the reconnection message time to come due; it must not wipe the newer
    // text.
    QTest::qWait(5000);
    QCOMPARE(Status(), dropped);
}

void CMidiInputUiTest::ThePageListsNoneAndThePortsAndApplyOpensTheChoice() {
    // The saved port is missing now; it stays the choice.
    m_inputs->portNames = {"pads:out"};
    Start("keys:out");
    CSettingsSheet sheet(
        *m_settings, View().MidiOut(), View().Display(), View().Keyboard(), [] {}, nullptr);
    sheet.GeneralPage().SetMidiInput(View().MidiInput());
    sheet.Sheet().show();
    auto* list = sheet.Sheet().findChild<QComboBox*>(QStringLiteral("1020"));
    QVERIFY(list != nullptr);
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) {
        entries << list->itemText(i);
    }
    // None comes first, then the ports present, then the saved port that is missing, which puts
    // the current choice at index 2.
    QCOMPARE(entries, (QStringList{QStringLiteral("なし"), QStringLiteral("pads:out"),
                                   QStringLiteral("keys:out")}));
    QCOMPARE(list->currentIndex(), 2);

    list->setCurrentIndex(1);
    ButtonOf(sheet.Sheet(), QStringLiteral("適用(&A)")).click();
    QCOMPARE(m_settings->InputDevice, std::string("pads:out"));
    QCOMPARE(m_inputs->openPort, std::string("pads:out"));
    // Leaves note 60 held on the new port, for the change to none below to end.
    m_inputs->Send({0x90, 60, 70});
    View().MidiInput().OnWake();

    list->setCurrentIndex(0);
    // Cleared here so that the last word can only come from applying none: the note-off of the
    // held note.
    m_outputs->words.clear();
    ButtonOf(sheet.Sheet(), QStringLiteral("適用(&A)")).click();
    QCOMPARE(m_settings->InputDevice, std::string());
    QCOMPARE(m_inputs->openPort, std::string());
    QCOMPARE(m_outputs->words.back(), Word(0x80, 60, 0));
}

void CMidiInputUiTest::ClosingTheProgramEndsTheHeldNotes() {
    Start("keys:out");
    m_inputs->Send({0x90, 60, 70});
    // Controller 64 is the sustain pedal, here pressed and left down.
    m_inputs->Send({0xB0, 64, 127});
    View().MidiInput().OnWake();
    m_outputs->words.clear();
    View().OnDestroy();
    QCOMPARE(m_inputs->openPort, std::string());
    // Only the first two words are compared, as the shutdown may send more: the held note ends
    // first, then the pedal comes up.
    const std::vector<uint32_t> first(m_outputs->words.begin(), m_outputs->words.begin() + 2);
    QCOMPARE(first, (std::vector<uint32_t>{Word(0x80, 60, 0), Word(0xB0, 64, 0)}));
}

void CMidiInputUiTest::AChannelChangeInThePanelPutsTheInputsModulationAndBendBack() {
    Start("keys:out");
    m_inputs->Send({0xB0, 1, 90});
    // The bend has 14 bits with the low seven first: 0 and 100 make 12800, above the centre of
    // 8192, which is 0 and 0x40.
    m_inputs->Send({0xE0, 0, 100});
    View().MidiInput().OnWake();
    m_outputs->words.clear();
    auto* channel = View().findChild<CUpDownCtrl*>(QStringLiteral("1011"));
    QVERIFY(channel != nullptr);
    QToolButton* up = nullptr;
    for (QToolButton* arrow : channel->findChildren<QToolButton*>()) {
        // Of the control's two directions, the right arrow is the one that raises the channel.
        if (arrow->arrowType() == Qt::RightArrow) {
            up = arrow;
        }
    }
    QVERIFY(up != nullptr);
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(View().Performance().CurrentIndex(), 1);
    std::vector<uint32_t> onChannel1;
    for (const uint32_t word : m_outputs->words) {
        // The low four bits hold the channel, so 0xB0 stays and 0xB1 is left out. Note-offs of the
        // old channel are left out too, as this test is about controllers and bend.
        if ((word & 0x0F) == 0 && (word & 0xF0) != 0x80) {
            onChannel1.push_back(word);
        }
    }
    // The channel left is silenced first (all sound off, 120), and gets back what the input
    // moved: modulation 0 and the panel's bend, the centre.
    std::erase(onChannel1, Word(0xB0, 120, 0));
    QCOMPARE(onChannel1, (std::vector<uint32_t>{Word(0xB0, 1, 0), Word(0xE0, 0, 0x40)}));
}

void CMidiInputUiTest::LostMessagesAreToldOnceInTheStatusBar() {
    Start("keys:out");
    // Made after Start, so signals from the start-up are not counted.
    QSignalSpy told(&View().MidiInput(), &CMidiInputPump::statusChanged);
    m_inputs->Send({0x90, 60, 70});
    View().MidiInput().OnWake();
    QCOMPARE(told.count(), 0);
    // Three losses in a row must give a single signal, while the ordinary message before them gave
    // none.
    for (int i = 0; i < 3; ++i) {
        m_inputs->dropped = true;
        View().MidiInput().OnWake();
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(
        Status(),
        QStringLiteral("MIDI入力「keys:out」の受信が追いつかず、メッセージの一部が失われました。"));
    // What came before the loss still played.
    QCOMPARE(m_outputs->words, (std::vector<uint32_t>{Word(0x90, 60, 70)}));
}

QTEST_MAIN(CMidiInputUiTest)
#include "CMidiInputUiTest.moc"
