/*
 * Takes the server behind a MIDI port away and gives it back while the main window is open, and
 * checks what the window shows and sends. The MIDI system wraps the port it opens in one that
 * reports a state the test sets. The words sent at the opening are kept as the pattern for what
 * must be sent after the return. The window notices a change while the event loop runs, so the
 * test waits for the status text before it looks at the words.
 */
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using Words = std::vector<uint32_t>;

namespace {

// Packs a short message with the status in the low byte: Word(0xB0, 0x07, 90) is 0x5A07B0.
uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

// What the test makes of the port's server: there or away, and how often it came back.
struct Server {
    IMidiPort::State state = IMidiPort::State::kOpen;
    int returns = 0;
};

// A captured port whose server the test takes away and gives back; it drops what is sent while
// away, as the real ports do.
class CAwayPort : public IMidiPort {
public:
    // The port owns the wrapped one but just refers to the server, which has to outlive it.
    CAwayPort(std::unique_ptr<IMidiPort> port, const Server& server)
        : m_pPort(std::move(port)), m_server(server) {}

    void SendShortMsg(uint32_t word) override {
        if (m_server.state == State::kOpen) {
            m_pPort->SendShortMsg(word);
        }
    }
    void Reset() override { m_pPort->Reset(); }
    State GetState() override { return m_server.state; }
    int GetReturnCount() override { return m_server.returns; }
    std::string AwayNotice() override { return "サーバー停止"; }
    std::string ReturnNotice() override { return "サーバー再開"; }

private:
    std::unique_ptr<IMidiPort> m_pPort;
    const Server& m_server;
};

// The server lives here and is shared by the ports opened, so the frame holding a port must be
// destroyed before this object, as cleanup() does.
class CAwayMidiSystem : public CCaptureMidiSystem {
public:
    CAwayMidiSystem() : CCaptureMidiSystem({"Test Port"}) {}
    std::unique_ptr<IMidiPort> Open(int identifier) override {
        return std::make_unique<CAwayPort>(CCaptureMidiSystem::Open(identifier), server);
    }
    Server server;
};

} // namespace

class CDeviceRecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void AReturnEndsTheNotesAndSendsTheStateAgain_data();
    void AReturnEndsTheNotesAndSendsTheStateAgain();

private:
    // Hands over the captured words and empties the capture, so the next call returns just what
    // was sent in between.
    Words TakeWords() {
        Words words = m_system->words;
        m_system->words.clear();
        return words;
    }
    QString Status() { return m_frame->MessagePane()->text(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CAwayMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CDeviceRecoveryTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CAwayMidiSystem>();
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
}

void CDeviceRecoveryTest::cleanup() {
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CDeviceRecoveryTest::AReturnEndsTheNotesAndSendsTheStateAgain_data() {
    QTest::addColumn<bool>("pedal");
    QTest::addColumn<bool>("layered");
    QTest::newRow("pedal up") << false << false;
    QTest::newRow("pedal held through the return") << true << false;
    QTest::newRow("pedal held on both layered channels") << true << true;
}

// The device that comes back is a fresh one: it gets what the opening sent, with the channels'
// values as they are now, and the pedal as it is held.
void CDeviceRecoveryTest::AReturnEndsTheNotesAndSendsTheStateAgain() {
    QFETCH(bool, pedal);
    QFETCH(bool, layered);
    if (layered) {
        // The layered settings are in place before a new frame is built, so that its opening words
        // are the ones for this mode. The words captured so far come from the old frame and are
        // dropped.
        m_frame.reset();
        m_settings->SplitMode = 2;
        m_settings->SplitChannel = 2;
        QVERIFY(m_settings->Save().ok);
        TakeWords();
        m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
        m_frame->show();
    }
    CDulcoraView& view = *m_frame->View();
    const Words startUp = TakeWords();
    QCOMPARE(startUp.size(), std::size_t{131});
    // Volume 100 goes out without being stored, and the settings then say 90. The state sent after
    // the return must carry the 90, not the last value sent.
    view.MidiOut().SendVolume(1, 100);
    m_settings->channels[0].volume = 90;
    if (pedal) {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(&view, &space);
    }
    // Drops the volume and pedal words, which are not part of the answer to the return.
    TakeWords();

    m_system->server.state = IMidiPort::State::kAway;
    QTRY_COMPARE(Status(), QStringLiteral("サーバー停止"));
    QTest::qWait(300);
    QVERIFY(m_system->words.empty());

    // The return shows both as the open state and as a count raised from 0 to 1.
    m_system->server.state = IMidiPort::State::kOpen;
    m_system->server.returns = 1;
    QTRY_COMPARE(Status(), QStringLiteral("サーバー再開"));
    // The expected order is controller 123, all notes off, on the 16 channels, then the 131
    // opening words, then the pedal. That makes 147 words with the pedal up, 148 with it held, and
    // 149 when two channels are layered.
    Words expected;
    for (int channel = 0; channel < 16; ++channel) {
        expected.push_back(Word(0xB0 + channel, 123));
    }
    Words state = startUp;
    // The fourth opening word is the volume of channel 1, the one value changed since.
    state[3] = Word(0xB0, 0x07, 90);
    expected.insert(expected.end(), state.begin(), state.end());
    if (pedal) {
        // Controller 64 with 127 is the held pedal. It comes after the state, and in layered mode
        // it is repeated on channel 2 (0xB1).
        expected.push_back(Word(0xB0, 64, 127));
    }
    if (pedal && layered) {
        expected.push_back(Word(0xB1, 64, 127));
    }
    QCOMPARE(TakeWords(), expected);
    // Once only.
    QTest::qWait(300);
    QVERIFY(m_system->words.empty());
    // A frame destroyed with the pedal down tells its half-destroyed self of the release.
    if (pedal) {
        QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(&view, &space);
    }
}

QTEST_MAIN(CDeviceRecoveryTest)
#include "CDeviceRecoveryTest.moc"
