/*
 * Tests how the General page chooses the SoundFont and the audio output of the built-in
 * synthesizer. The rig fills a folder with font files of known names and sizes and connects a fake
 * player that only notes which loadings are asked for. A test picks an entry or browses for a
 * file, presses OK, and compares the stored settings with what reached the synthesizer. A new font
 * is loaded while the synthesizer stays open, whereas storing the audio output resets and reopens
 * it.
 */
#include "settings/CSetupPage1.h"

#include "SettingsDialogRig.h"
#include "view/CSoundFontChange.h"

#include <QComboBox>
#include <QFile>

#include <string>
#include <vector>

namespace {

// The built-in synthesizer's SoundFonts as the page sees them: the one in use, and the
// loadings asked for.
class CFakeSoundFontPlayer : public ISoundFontPlayer {
public:
    const std::string& GetSoundFont() const override { return inUse; }
    // Accepts each request and merely records it, so a test can tell one loading from none or two.
    bool StartLoading(const std::string& path) override {
        started.push_back(path);
        return true;
    }
    Loading PollLoading() override { return {}; }
    const std::string& GetOpeningNotice() const override { return notice; }

    std::string inUse;
    std::string notice;
    std::vector<std::string> started;
};

// The rig with the synthesizer open and the page listing the fonts of a folder of its own.
class SoundRig : public SettingsDialogRig {
public:
    SoundRig() : change(settings, midiOut) {
        fonts = folder.path() + QStringLiteral("/fonts");
        QDir().mkpath(fonts);
        // The sizes settle how the list counts: 1,500,000 bytes show as 1.5 MB, so a megabyte is a
        // million bytes, and 20,000 bytes round to 0.0 MB.
        Write(QStringLiteral("Grand.sf2"), 1'500'000);
        Write(QStringLiteral("Game.sf3"), 20'000);
        // The player must be in place before the device is opened below.
        system.soundFontPlayer = &player;
        player.inUse = Font("Grand.sf2");
        settings.Device = 0;
        midiOut.Open(0);
    }
    // Sets only the length of the file, as no test reads a font's content. A name starting with
    // "../" puts the file next to the fonts folder, where the page does not list it by itself.
    void Write(const QString& name, qint64 size) {
        QFile file(fonts + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.resize(size);
    }
    std::string Font(const char* name) const {
        return (fonts + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }
    CSetupPage1& Show() {
        CSetupPage1& page = OpenSheet().GeneralPage();
        // Folders and loader are handed over before the sheet is shown, because the page fills its
        // list on its first showing.
        page.SetSoundFontFolders({fonts.toStdString()});
        page.SetSoundFontChange(change);
        sheet->Sheet().show();
        return page;
    }
    QStringList Items(const char* id) {
        auto& list = Control<QComboBox>(id);
        QStringList items;
        for (int i = 0; i < list.count(); ++i) {
            items << list.itemText(i);
        }
        return items;
    }

    QString fonts;
    CFakeSoundFontPlayer player;
    CSoundFontChange change;
};

} // namespace

class CSetupPage1SoundTest : public QObject {
    Q_OBJECT

private slots:
    void soundFontListMarksTheOneInUse_data();
    void soundFontListMarksTheOneInUse();
    void aBrowsedSoundFontLoadsIntoThePlayingSynthesizer();
    void aBrowsedPathThatTheFileCannotKeepIsRefused();
    void theAudioOutputIsStoredAndReopensTheSynthesizer_data();
    void theAudioOutputIsStoredAndReopensTheSynthesizer();
};

void CSetupPage1SoundTest::soundFontListMarksTheOneInUse_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    // With an empty setting the first entry is selected and carries both the font's name and the
    // mark. Once a font is chosen, the first entry falls back to its general text and the mark
    // moves to that font. Game comes before Grand although it was written second.
    QTest::newRow("automatic") << ""
                               << "Grand.sf2"
                               << QStringList{"自動 (Grand.sf2) ← 使用中", "Game.sf3 (0.0 MB)",
                                              "Grand.sf2 (1.5 MB)"}
                               << 0;
    QTest::newRow("chosen") << "Grand.sf2"
                            << "Grand.sf2"
                            << QStringList{"自動 (最初に見つかったもの)", "Game.sf3 (0.0 MB)",
                                           "Grand.sf2 (1.5 MB) ← 使用中"}
                            << 2;
    // Chosen by 参照... from elsewhere: listed after the installed ones.
    QTest::newRow("not installed")
        << "../Own.sf2"
        << "../Own.sf2"
        << QStringList{"自動 (最初に見つかったもの)", "Game.sf3 (0.0 MB)", "Grand.sf2 (1.5 MB)",
                       "Own.sf2 (0.3 MB) ← 使用中"}
        << 3;
}

void CSetupPage1SoundTest::soundFontListMarksTheOneInUse() {
    QFETCH(QString, setting);
    QFETCH(QString, inUse);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    SoundRig rig;
    // Written for every row, so the first two also prove that a file outside the folder stays out
    // of the list until it is chosen.
    rig.Write(QStringLiteral("../Own.sf2"), 300'000);
    // An empty setting is passed on as it is, since Font would turn it into the path of the
    // folder.
    rig.settings.SoundFont = setting.isEmpty() ? std::string() : rig.Font(qPrintable(setting));
    rig.player.inUse = rig.Font(qPrintable(inUse));
    rig.Show();

    QCOMPARE(rig.Items("1021"), items);
    QCOMPARE(rig.Control<QComboBox>("1021").currentIndex(), selected);
}

void CSetupPage1SoundTest::aBrowsedSoundFontLoadsIntoThePlayingSynthesizer() {
    SoundRig rig;
    rig.Write(QStringLiteral("../Own.sf3"), 10);
    const std::string own = rig.Font("../Own.sf3");
    CSetupPage1& page = rig.Show();
    QString initial;
    QString answer;
    // Replaces the file dialog. The answer is captured by reference, so the test can change it
    // between two clicks: empty means cancelled.
    page.SetSoundFontChooser([&](QWidget*, const QString& from) {
        initial = from;
        return answer;
    });

    // Cancelled: nothing changes.
    rig.Control<QPushButton>("1022").click();
    QCOMPARE(initial, QString());
    QCOMPARE(rig.Control<QComboBox>("1021").currentIndex(), 0);

    answer = QString::fromStdString(own);
    rig.Control<QPushButton>("1022").click();
    // The browsed font is selected but has no mark, as the player still uses Grand.sf2.
    QCOMPARE(rig.Control<QComboBox>("1021").currentText(), QStringLiteral("Own.sf3 (0.0 MB)"));
    // Counted just before OK, because opening the device in the rig may have reset the system
    // already.
    const int resets = rig.system.resets;
    rig.SheetButton(kOk).click();

    QCOMPARE(rig.settings.SoundFont, own);
    QCOMPARE(rig.system.synthSoundFont, own);
    QCOMPARE(rig.player.started, std::vector<std::string>{own});
    QVERIFY(rig.change.IsLoading());
    // Neither reset nor reopened: what sounds goes on sounding while the font loads.
    QCOMPARE(rig.system.resets, resets);
    QCOMPARE(rig.system.openPorts, 1);
}

void CSetupPage1SoundTest::aBrowsedPathThatTheFileCannotKeepIsRefused() {
    SoundRig rig;
    CSetupPage1& page = rig.Show();
    page.SetSoundFontChooser(
        [](QWidget*, const QString&) { return QStringLiteral("/two\nlines.sf2"); });

    // The path is refused when it is chosen, not only at OK, so the selection does not move and OK
    // keeps the empty setting.
    rig.Control<QPushButton>("1022").click();
    QCOMPARE(rig.TakePrompts(),
             QStringList{
                 QStringLiteral("SoundFont のパスは改行を含まず254文字以内で指定してください。")});
    QCOMPARE(rig.Control<QComboBox>("1021").currentIndex(), 0);
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.SoundFont, std::string());
}

void CSetupPage1SoundTest::theAudioOutputIsStoredAndReopensTheSynthesizer_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("stored");
    // The numbers are places in the list 自動, PulseAudio, ALSA, JACK: "jack" is shown as 3, and
    // choosing 1 stores "pulseaudio". The unknown "oss" is shown as 自動.
    QTest::newRow("automatic to ALSA") << "" << 0 << 2 << "alsa";
    QTest::newRow("JACK to PulseAudio") << "jack" << 3 << 1 << "pulseaudio";
    QTest::newRow("hand-edited to automatic") << "oss" << 0 << 0 << "";
}

void CSetupPage1SoundTest::theAudioOutputIsStoredAndReopensTheSynthesizer() {
    QFETCH(QString, setting);
    QFETCH(int, shown);
    QFETCH(int, chosen);
    QFETCH(QString, stored);
    SoundRig rig;
    rig.settings.AudioDriver = setting.toStdString();
    rig.Show();
    QCOMPARE(rig.Items("1023"), (QStringList{"自動", "PulseAudio", "ALSA", "JACK"}));
    auto& list = rig.Control<QComboBox>("1023");
    QCOMPARE(list.currentIndex(), shown);

    // In the last row the index is 0 already and nothing changes in the list, yet OK has to
    // replace "oss" with the empty setting.
    list.setCurrentIndex(chosen);
    const int resets = rig.system.resets;
    rig.SheetButton(kOk).click();
    QCOMPARE(QString::fromStdString(rig.settings.AudioDriver), stored);
    QCOMPARE(QString::fromStdString(rig.system.synthAudioDriver), stored);
    // Exactly one reset more, so the synthesizer is not restarted twice for one OK.
    QCOMPARE(rig.system.resets, resets + 1);
    QCOMPARE(rig.system.lastOpened, IMidiSystem::kMapper);
    // The font setting did not change, so no loading is asked for beside the reopening.
    QVERIFY(rig.player.started.empty());
}

QTEST_MAIN(CSetupPage1SoundTest)
#include "CSetupPage1SoundTest.moc"
