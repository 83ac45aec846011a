#include "app/CEarlySystemMidi.h"

#include "midi/ISoundFontPlayer.h"
#include "midi/JackServer.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <thread>

class CEarlySystemMidiTest : public QObject {
    Q_OBJECT

private slots:
    void theSynthesizerOpensAgainWithoutHoldingTheCaller();
};

// An apply of the General page reopens the synthesizer: starting its output and loading its
// SoundFont take tens of milliseconds at best, during which the window must go on.
void CEarlySystemMidiTest::theSynthesizerOpensAgainWithoutHoldingTheCaller() {
    // Named after the build tree, apart from other trees' runs; a server that is killed keeps
    // its place in JACK's list of eight until one of the same name starts again.
    const QByteArray server =
        "dulcora-ui-" + QByteArray::number(qHash(QDir::currentPath()) % 100000);
    qputenv("JACK_DEFAULT_SERVER", server);
    QProcess jack;
    // Stopped cleanly whatever the test's outcome.
    const auto stop = qScopeGuard([&jack] {
        jack.terminate();
        jack.waitForFinished(15000);
    });
    jack.start(QStringLiteral("/usr/bin/jackd"),
               {QStringLiteral("-n"), QString::fromLatin1(server), QStringLiteral("--no-realtime"),
                QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("256")});
    QVERIFY(jack.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(IsJackServerRunning(), 10000);
    {
        std::unique_ptr<CEarlySystemMidi> system = CEarlySystemMidi::Start(std::nullopt).get();
        system->SetSynthChoice({}, "jack");
        std::unique_ptr<IMidiPort> port = system->Open(IMidiSystem::kMapper);
        QVERIFY(port != nullptr);
        QCOMPARE(port->GetState(), IMidiPort::State::kOpening);
        // What is sent meanwhile waits for the synthesizer instead of holding the caller.
        port->SendShortMsg(0x643C90);
        QTRY_VERIFY_WITH_TIMEOUT(port->GetState() != IMidiPort::State::kOpening, 10000);
        QCOMPARE(port->GetState(), IMidiPort::State::kOpen);
        QVERIFY(port->SoundFontPlayer() != nullptr);
        QVERIFY(!port->SoundFontPlayer()->GetSoundFont().empty());
        port->SendShortMsg(0x003C80);
    }
}

QTEST_GUILESS_MAIN(CEarlySystemMidiTest)
#include "CEarlySystemMidiTest.moc"
