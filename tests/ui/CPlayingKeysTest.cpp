/*
 * Drives a real main frame with synthetic keys, clicks and events, and checks the MIDI words it
 * sends together with what the status bar and the keyboard show. A fresh frame is built for every
 * test on a temporary settings folder and a capturing MIDI system, whose word list the tests drain
 * between steps, so a comparison covers just what was sent since the last drain. The cases cover
 * velocity steps, the space bar as sustain pedal, panic, closing and mouse velocity. Several of
 * them hold a key while something else happens, because a held key must act once and must not
 * leave the pedal down.
 */
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using Words = std::vector<uint32_t>;

namespace {

// Packs a short MIDI message with the status in the lowest byte, then the two data bytes:
// Word(0xB0, 0x40, 127) is 0x7F40B0. The masks further down rely on this layout.
uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

// The full panic sequence: for each of the 16 channels in turn sustain off (0x40), all notes off
// (0x7B) and all sound off (0x78), 48 words in all. The order counts, since the result is compared
// word for word.
Words PanicWords() {
    Words words;
    for (int n = 0; n < 16; ++n) {
        words.insert(words.end(),
                     {Word(0xB0 + n, 0x40, 0), Word(0xB0 + n, 0x7B, 0), Word(0xB0 + n, 0x78, 0)});
    }
    return words;
}

} // namespace

class CPlayingKeysTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void CursorAndKeypadKeysStepTheVelocityThatIsShownAndPlayed();
    void SpaceIsThePedalAndItsAutoRepeatsSendNothing();
    void HeldVelocityKeysAndEscActOnce_data();
    void HeldVelocityKeysAndEscActOnce();
    void APedalDownIsLiftedWhereItsReleaseCannotArrive_data();
    void APedalDownIsLiftedWhereItsReleaseCannotArrive();
    void ClosingLiftsThePedalBeforeAllSoundOff();
    void PanicFromEveryPlaceSendsItsWordsAndClearsTheMarks_data();
    void PanicFromEveryPlaceSendsItsWordsAndClearsTheMarks();
    void AClickPlaysFromItsHeightOnlyWithTheSettingOn();

private:
    CDulcoraView& View() { return *m_frame->View(); }
    // Sends the event straight to the view and returns after it has been handled, so keyboard
    // focus plays no part and the words can be taken at once.
    void Key(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}, bool autoRepeat = false) {
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(&View(), &event);
    }
    void Tap(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}) {
        Key(QEvent::KeyPress, key, modifiers, text);
        Key(QEvent::KeyRelease, key, modifiers, text);
    }
    // Empties the capture as it reads it. A step whose words are of no interest still has to be
    // drained, or they turn up in the next comparison.
    Words TakeWords() { return std::exchange(m_system->words, {}); }
    // The channel selector's right arrow, clicked with the mouse.
    void NextChannel() {
        auto* channel = View().findChild<QWidget*>(QString::number(ResourceIds::kControlChannel));
        for (QToolButton* button : channel->findChildren<QToolButton*>()) {
            if (button->arrowType() == Qt::RightArrow) {
                button->click();
            }
        }
    }
    QString VelocityShown() const { return m_frame->VelocityPane()->text(); }
    // The pane's text is SUS whether the pedal is up or down; the enabled state is what tells them
    // apart.
    bool SustainShown() const { return m_frame->SustainPane()->isEnabled(); }
    QWindow* Window() const { return m_frame->windowHandle(); }
    // Mouse events go to the frame's native window, so a point on the keyboard must first be
    // mapped to frame coordinates.
    QPoint OnKeyboard(QPoint point) { return View().Keyboard().mapTo(m_frame.get(), point); }

    // Declared in the order they are built. The frame is constructed from references to the
    // settings and the MIDI system, so it comes last and has to be destroyed first.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CPlayingKeysTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
    // The mouse tests need a native window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    // Drops whatever the frame sent while starting up, so each test begins with an empty capture.
    TakeWords();
}

void CPlayingKeysTest::cleanup() {
    // Reverse order of init(): the frame goes while the settings and the MIDI system it was given
    // still exist.
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CPlayingKeysTest::CursorAndKeypadKeysStepTheVelocityThatIsShownAndPlayed() {
    QCOMPARE(VelocityShown(), QStringLiteral("VEL 100"));
    // The status bar holds VEL and SUS, in this order, left of the lock indicators.
    QLabel* caps = nullptr;
    for (QLabel* pane : m_frame->statusBar()->findChildren<QLabel*>()) {
        if (pane->text() == QStringLiteral("CAP")) {
            caps = pane;
        }
    }
    QVERIFY(caps != nullptr);
    QVERIFY(m_frame->VelocityPane()->geometry().right() < m_frame->SustainPane()->x());
    QVERIFY(m_frame->SustainPane()->geometry().right() < caps->x());

    // A step is 8 and stops at the top of the range: 100, 108, 116, 124, then 127 instead of 132,
    // where a further press changes nothing.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int velocity;
    } steps[] = {
        {Qt::Key_Up, Qt::NoModifier, 108},       {Qt::Key_Down, Qt::NoModifier, 100},
        {Qt::Key_Minus, Qt::KeypadModifier, 92}, {Qt::Key_Plus, Qt::KeypadModifier, 100},
        {Qt::Key_Up, Qt::NoModifier, 108},       {Qt::Key_Up, Qt::NoModifier, 116},
        {Qt::Key_Up, Qt::NoModifier, 124},       {Qt::Key_Up, Qt::NoModifier, 127},
        {Qt::Key_Up, Qt::NoModifier, 127},
    };
    for (const auto& step : steps) {
        Tap(step.key, step.modifiers);
        QCOMPARE(VelocityShown(), QStringLiteral("VEL %1").arg(step.velocity));
    }
    // Stepping the velocity sends nothing by itself; the new value goes out with the next note.
    QVERIFY(TakeWords().empty());
    Tap(Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QCOMPARE(TakeWords(), (Words{Word(0x90, 60, 127), Word(0x80, 60, 0)}));
    // The main block's plus is a note, not a step.
    Tap(Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QCOMPARE(TakeWords().size(), size_t(2));
    QCOMPARE(VelocityShown(), QStringLiteral("VEL 127"));

    // Each channel has its own, and the pane follows the current one.
    auto* channel = View().findChild<QWidget*>(QString::number(ResourceIds::kControlChannel));
    QToolButton* next = nullptr;
    for (QToolButton* button : channel->findChildren<QToolButton*>()) {
        if (button->arrowType() == Qt::RightArrow) {
            next = button;
        }
    }
    QVERIFY(next != nullptr);
    next->click();
    QCOMPARE(m_settings->curChannel, 1);
    QCOMPARE(VelocityShown(), QStringLiteral("VEL 100"));
    // Twelve steps bring 100 down to 4, the thirteenth stops at 1 and the fourteenth stays there.
    // The floor is 1 because a note-on with velocity 0 counts as a note-off in MIDI.
    for (int i = 0; i < 14; ++i) {
        Tap(Qt::Key_Down);
    }
    QCOMPARE(VelocityShown(), QStringLiteral("VEL 1"));
    // Channel 0 keeps its 127 while channel 1 is stepped down.
    QCOMPARE(m_settings->channels[0].velocity, 127);
}

void CPlayingKeysTest::SpaceIsThePedalAndItsAutoRepeatsSendNothing() {
    QVERIFY(!SustainShown());
    QCOMPARE(m_frame->SustainPane()->text(), QStringLiteral("SUS"));
    Key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCOMPARE(TakeWords(), Words{Word(0xB0, 0x40, 127)});
    QVERIFY(SustainShown());
    // The next channel, chosen with the mouse while the space bar is held, lifts the pedal; the
    // repeats that follow do not press it there.
    NextChannel();
    QCOMPARE(m_settings->curChannel, 1);
    // Only the first word is checked: the lift must go to the old channel, ahead of anything else
    // the change sends.
    QCOMPARE(TakeWords().front(), Word(0xB0, 0x40, 0));
    for (int i = 0; i < 3; ++i) {
        // As Qt flags X11's release and press pairs, then as presses alone.
        Key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        Key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        Key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    }
    QVERIFY(TakeWords().empty());
    QVERIFY(!SustainShown());
    // The real release finds the pedal already lifted, so it sends nothing, but it ends the hold:
    // the next press counts as new and goes to the second channel (0xB1).
    Key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QVERIFY(TakeWords().empty());
    Key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    Key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCOMPARE(TakeWords(), (Words{Word(0xB1, 0x40, 127), Word(0xB1, 0x40, 0)}));
    QVERIFY(!SustainShown());
}

// Each row gives the result of a single action. If all four presses counted, "up" would end at 127
// instead of 108, and Esc would send 192 words instead of one panic of 48.
void CPlayingKeysTest::HeldVelocityKeysAndEscActOnce_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<int>("velocity");
    QTest::addColumn<int>("words");
    QTest::newRow("up") << int(Qt::Key_Up) << false << 108 << 0;
    QTest::newRow("down") << int(Qt::Key_Down) << false << 92 << 0;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << true << 108 << 0;
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << true << 92 << 0;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false << 100 << 48;
}

void CPlayingKeysTest::HeldVelocityKeysAndEscActOnce() {
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(int, velocity);
    QFETCH(int, words);
    const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    // Held down where X11 repeats it as presses alone, which Qt leaves unflagged.
    for (int i = 0; i < 4; ++i) {
        // With no auto-repeat flag to go by, the repeats can be told only from the key being down
        // already.
        Key(QEvent::KeyPress, Qt::Key(key), modifiers);
    }
    Key(QEvent::KeyRelease, Qt::Key(key), modifiers);
    QCOMPARE(VelocityShown(), QStringLiteral("VEL %1").arg(velocity));
    QCOMPARE(TakeWords().size(), size_t(words));
}

void CPlayingKeysTest::APedalDownIsLiftedWhereItsReleaseCannotArrive_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("window deactivated") << "deactivate";
    QTest::newRow("popup takes the grab") << "popup";
    QTest::newRow("channel changes") << "channel";
}

void CPlayingKeysTest::APedalDownIsLiftedWhereItsReleaseCannotArrive() {
    QFETCH(QString, how);
    // The pedal on channel 3.
    m_settings->curChannel = 2;
    // The panel is brought in line with the channel set directly in the settings; words sent by
    // that are dropped next.
    View().UpdatePanel(2);
    TakeWords();
    Key(QEvent::KeyPress, Qt::Key_Space);
    QCOMPARE(TakeWords(), Words{Word(0xB2, 0x40, 127)});

    QMenu menu;
    if (how == "deactivate") {
        // The event is sent by hand, so the case does not depend on a window manager moving the
        // activation.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(m_frame.get(), &deactivate);
    } else if (how == "popup") {
        menu.addAction(QStringLiteral("x"));
        menu.popup(m_frame->mapToGlobal(QPoint(300, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTRY_VERIFY(!SustainShown());
    } else {
        NextChannel();
        QCOMPARE(m_settings->curChannel, 3);
    }
    const Words words = TakeWords();
    QVERIFY(!words.empty());
    // Exactly one lift on the channel where the pedal was pressed, whichever way the release was
    // lost.
    QCOMPARE(std::count(words.begin(), words.end(), Word(0xB2, 0x40, 0)), 1);
    if (how == "channel") {
        // The pedal goes up before the old channel's all sound off (0x78).
        QCOMPARE(words.front(), Word(0xB2, 0x40, 0));
        QCOMPARE(words[1], Word(0xB2, 0x78, 0));
    }
    QVERIFY(!SustainShown());
    // The space bar's own release comes later, to the view only when the channel changed, and
    // sends nothing more.
    if (how == "channel") {
        Key(QEvent::KeyRelease, Qt::Key_Space);
    } else if (how == "popup") {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(&menu, &release);
    }
    menu.close();
    const Words later = TakeWords();
    // The mask drops the channel and the value, so this counts sustain messages on any channel, up
    // or down: 0x7F40B2 also gives 0x40B0.
    QCOMPARE(std::count_if(later.begin(), later.end(),
                           [](uint32_t w) { return (w & 0xFFF0) == 0x40B0; }),
             0);
    // Pressed again, the space bar is the pedal again.
    Tap(Qt::Key_Space);
    // The channel row has moved on to 0xB3, the others are still on 0xB2. In the deactivation row
    // no release was delivered, so this press works only if the lift also ended the hold.
    const int status = 0xB0 + m_settings->curChannel;
    QCOMPARE(TakeWords(), (Words{Word(status, 0x40, 127), Word(status, 0x40, 0)}));
}

void CPlayingKeysTest::ClosingLiftsThePedalBeforeAllSoundOff() {
    Key(QEvent::KeyPress, Qt::Key_Space);
    TakeWords();
    m_frame->close();
    // One lift on the channel in use, then one all sound off per channel: 17 words in this order.
    Words expected{Word(0xB0, 0x40, 0)};
    for (int n = 0; n < 16; ++n) {
        expected.push_back(Word(0xB0 + n, 0x78, 0));
    }
    QCOMPARE(TakeWords(), expected);
}

void CPlayingKeysTest::PanicFromEveryPlaceSendsItsWordsAndClearsTheMarks_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("Esc") << "key";
    QTest::newRow("tool bar") << "toolbar";
    QTest::newRow("menu") << "menu";
}

void CPlayingKeysTest::PanicFromEveryPlaceSendsItsWordsAndClearsTheMarks() {
    QFETCH(QString, from);
    Key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    Key(QEvent::KeyPress, Qt::Key_Space);
    // Z and the click mark two different white keys; with the pedal that makes three words and two
    // marks.
    QTest::mousePress(Window(), Qt::LeftButton, {}, OnKeyboard({40, 40}));
    QCOMPARE(TakeWords().size(), size_t(3));
    // Held by reference, so the count after the panic reads the current marks.
    const auto& white = View().Keyboard().Keys().WhiteKeys();
    QCOMPARE(std::count(white.begin(), white.end(), 1), 2);

    QAction* action = m_frame->Action(ResourceIds::kAllSoundOff);
    if (from == "key") {
        Tap(Qt::Key_Escape);
    } else if (from == "toolbar") {
        auto* button = qobject_cast<QToolButton*>(m_frame->ToolBar()->widgetForAction(action));
        QVERIFY(button != nullptr);
        button->click();
    } else {
        QMenu* tools = nullptr;
        // The menu is found by the action it contains, not by its title.
        for (QAction* menu : m_frame->menuBar()->actions()) {
            if (menu->menu() != nullptr && menu->menu()->actions().contains(action)) {
                tools = menu->menu();
            }
        }
        QVERIFY(tools != nullptr);
        tools->popup(m_frame->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(tools));
        tools->setActiveAction(action);
        QTest::keyClick(tools, Qt::Key_Return);
    }
    const Words words = TakeWords();
    // A popup menu may let the two held keys and the pedal go before its command runs.
    QVERIFY2(words.size() == 48 || (from == "menu" && words.size() == 48 + 3),
             qPrintable(QString::number(words.size())));
    // Comparing the last 48 words means any early releases must come before the panic, not within
    // or after it.
    QCOMPARE(Words(words.end() - 48, words.end()), PanicWords());
    QCOMPARE(std::count(white.begin(), white.end(), 1), 0);
    QVERIFY(!SustainShown());

    // The keys' own releases afterwards silence nothing that sounds and lift no pedal.
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, OnKeyboard({40, 40}));
    Key(QEvent::KeyRelease, Qt::Key_Space);
    // Note-offs may still appear here; only sustain messages are ruled out.
    const Words after = TakeWords();
    QVERIFY(std::none_of(after.begin(), after.end(),
                         [](uint32_t w) { return (w & 0xFFF0) == 0x40B0; }));
}

void CPlayingKeysTest::AClickPlaysFromItsHeightOnlyWithTheSettingOn() {
    // With the setting off, both heights play the channel's 100. With it on, the top of the key (y
    // 0) gives 20 and y 47 gives 127. The note is 29 throughout, as only the height changes.
    const struct {
        int mouseVelocity;
        int y;
        int velocity;
    } clicks[] = {{0, 0, 100}, {1, 0, 20}, {1, 47, 127}, {0, 47, 100}};
    for (const auto& click : clicks) {
        // Changed while the frame is running, so the setting has to be read at each click.
        m_settings->MouseVelocity = click.mouseVelocity;
        QTest::mouseClick(Window(), Qt::LeftButton, {}, OnKeyboard({40, click.y}));
        QCOMPARE(TakeWords(), (Words{Word(0x90, 29, click.velocity), Word(0x80, 29, 0)}));
    }
}

QTEST_MAIN(CPlayingKeysTest)
#include "CPlayingKeysTest.moc"
