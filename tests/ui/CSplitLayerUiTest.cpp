/*
 * Follows the split and layer choices from the settings page to the notes that are sent. The page
 * tests put stored values in, operate the controls and check the settings and the key marked on
 * the keyboard. The window test starts a CMainFrame with a capturing MIDI system and compares the
 * words sent by a mouse click on a key. Modes are 0 for none, 1 for split and 2 for layer;
 * channels are stored from 1, while the MIDI status byte counts them from 0.
 */
#include "SettingsDialogRig.h"
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "settings/CSettings.h"
#include "settings/CSetupPage3.h"
#include "view/CDulcoraView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Packs a MIDI message with the status in the low byte: Word(0x90, 29, 100) is 0x641D90. Nothing
// is masked, so each part has to fit in eight bits.
uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

// The index is the mode: 1014 for 0, 1015 for 1 and 1016 for 2.
const char* const kModeIds[] = {"1014", "1015", "1016"};

} // namespace

class CSplitLayerUiTest : public QObject {
    Q_OBJECT

private slots:
    void pageOpensOnTheStoredChoicesAndPlaysOutOfRangeOnesAsDefaults_data();
    void pageOpensOnTheStoredChoicesAndPlaysOutOfRangeOnesAsDefaults();
    void pageStoresItsChoicesAndTheKeyboardMarksTheSplitKey();
    void aSplitKeyTheListDoesNotOfferIsKept();
    void theWindowTakesTheSavedSplitAndLayerAtStart_data();
    void theWindowTakesTheSavedSplitAndLayerAtStart();
};

void CSplitLayerUiTest::pageOpensOnTheStoredChoicesAndPlaysOutOfRangeOnesAsDefaults_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("shownMode");
    QTest::addColumn<QString>("shownKey");
    QTest::addColumn<QString>("shownChannel");
    QTest::newRow("defaults") << 0 << 60 << 2 << 0 << "C4 (60)"
                              << "2";
    QTest::newRow("split") << 1 << 54 << 16 << 1 << "F#3 (54)"
                           << "16";
    QTest::newRow("layer at the list's ends") << 2 << 96 << 1 << 2 << "C7 (96)"
                                              << "1";
    // Each value lies one past its range, and the page shows mode 0, key 60 and channel 2 instead.
    QTest::newRow("out of range") << 3 << 128 << 17 << 0 << "C4 (60)"
                                  << "2";
    QTest::newRow("below range") << -1 << -1 << 0 << 0 << "C4 (60)"
                                 << "2";
}

void CSplitLayerUiTest::pageOpensOnTheStoredChoicesAndPlaysOutOfRangeOnesAsDefaults() {
    QFETCH(int, mode);
    QFETCH(int, key);
    QFETCH(int, channel);
    QFETCH(int, shownMode);
    QFETCH(QString, shownKey);
    QFETCH(QString, shownChannel);
    SettingsDialogRig rig;
    rig.settings.SplitMode = mode;
    rig.settings.SplitKey = key;
    rig.settings.SplitChannel = channel;
    CSetupPage3& page = rig.ShowSheet(2).KeyboardPage();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rig.Control<QRadioButton>(kModeIds[i]).isChecked(), i == shownMode);
    }
    auto& keys = rig.Control<QComboBox>("1017");
    auto& channels = rig.Control<QComboBox>("1018");
    QCOMPARE(keys.count(), 73);
    QCOMPARE(keys.itemText(0), QStringLiteral("C1 (24)"));
    QCOMPARE(channels.count(), 16);
    QCOMPARE(keys.currentText(), shownKey);
    QCOMPARE(channels.currentText(), shownChannel);
    // The split key only means something to a split, the channel to a split or a layer.
    QCOMPARE(keys.isEnabled(), shownMode == 1);
    QCOMPARE(channels.isEnabled(), shownMode != 0);
    QVERIFY(!page.IsModified());
}

void CSplitLayerUiTest::pageStoresItsChoicesAndTheKeyboardMarksTheSplitKey() {
    SettingsDialogRig rig;
    CSetupPage3& page = rig.ShowSheet(2).KeyboardPage();
    QTest::mouseClick(&rig.Control<QRadioButton>("1015"), Qt::LeftButton);
    QVERIFY(page.IsModified());
    QVERIFY(rig.Control<QComboBox>("1017").isEnabled());
    // The rows carry the MIDI note as item data. The list starts at 24, so findData turns note 47
    // into row 47 - 24 = 23.
    rig.Control<QComboBox>("1017").setCurrentIndex(rig.Control<QComboBox>("1017").findData(47));
    rig.Control<QComboBox>("1018").setCurrentIndex(9);
    rig.SheetButton(kApply).click();
    QCOMPARE(rig.settings.SplitMode, 1);
    QCOMPARE(rig.settings.SplitKey, 47);
    QCOMPARE(rig.settings.SplitChannel, 10);
    QCOMPARE(rig.keyboard.Keys().GetSplitKey(), std::optional<int>(47));
    QVERIFY(!page.IsModified());

    // A layer has no split point: the key list is greyed and the keyboard loses its mark, while
    // SplitKey keeps 47 for a later split.
    QTest::mouseClick(&rig.Control<QRadioButton>("1016"), Qt::LeftButton);
    QVERIFY(!rig.Control<QComboBox>("1017").isEnabled());
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.SplitMode, 2);
    QCOMPARE(rig.settings.SplitKey, 47);
    QCOMPARE(rig.keyboard.Keys().GetSplitKey(), std::nullopt);

    // Saved in the three settings, read back by the next start.
    QVERIFY(rig.settings.Save().ok);
    // A second object on the same folder, so the values compared come from the saved file and not
    // from memory.
    CSettings reread(rig.folder.path().toStdString());
    reread.Load();
    QCOMPARE(reread.SplitMode, 2);
    QCOMPARE(reread.SplitKey, 47);
    QCOMPARE(reread.SplitChannel, 10);
}

// 10 is a valid MIDI note but lies below the list's first key, 24. Unlike 128 it is not replaced
// by 60: nothing is selected, and OK leaves the 10 in place.
void CSplitLayerUiTest::aSplitKeyTheListDoesNotOfferIsKept() {
    SettingsDialogRig rig;
    rig.settings.SplitMode = 1;
    rig.settings.SplitKey = 10;
    rig.ShowSheet(2);
    QCOMPARE(rig.Control<QComboBox>("1017").currentIndex(), -1);
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.SplitKey, 10);
}

void CSplitLayerUiTest::theWindowTakesTheSavedSplitAndLayerAtStart_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<std::vector<uint32_t>>("click");
    // A click on F1 (29): the second channel plays at its own velocity.
    QTest::newRow("none") << 0 << "SPLIT" << false
                          << std::vector<uint32_t>{Word(0x90, 29, 100), Word(0x80, 29)};
    // 29 lies below the split key 48, so the note goes to the second channel alone: channel 3 is
    // status 0x92, with velocity 50.
    QTest::newRow("split") << 1 << "SPLIT" << true
                           << std::vector<uint32_t>{Word(0x92, 29, 50), Word(0x82, 29)};
    // A layer sends the press to both channels and then the release to both, 0x90 before 0x92; the
    // comparison depends on this order.
    QTest::newRow("layer") << 2 << "LAYER" << true
                           << std::vector<uint32_t>{Word(0x90, 29, 100), Word(0x92, 29, 50),
                                                    Word(0x80, 29), Word(0x82, 29)};
}

void CSplitLayerUiTest::theWindowTakesTheSavedSplitAndLayerAtStart() {
    QFETCH(int, mode);
    QFETCH(QString, pane);
    QFETCH(bool, lit);
    QFETCH(std::vector<uint32_t>, click);
    QTemporaryDir folder;
    CSettings settings(folder.path().toStdString());
    settings.SplitMode = mode;
    settings.SplitKey = 48;
    settings.SplitChannel = 3;
    // Index 2 is channel 3, the one SplitChannel names. 50 differs from the first channel's 100,
    // so the words show whose velocity was used.
    settings.channels[2].velocity = 50;
    QVERIFY(settings.Save().ok);
    CCaptureMidiSystem system(std::vector<std::string>{"Test Port"});
    CMainFrame frame(settings, system);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    QLabel* routing = frame.RoutingPane();
    QCOMPARE(routing->text(), pane);
    QCOMPARE(routing->isEnabled(), lit);
    // Beside the SUS pane, left of the lock indicators.
    QVERIFY(frame.SustainPane()->geometry().right() < routing->x());
    for (QLabel* label : frame.statusBar()->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("CAP")) {
            QVERIFY(routing->geometry().right() < label->x());
        }
    }
    QCOMPARE(frame.View()->Keyboard().Keys().GetSplitKey(),
             mode == 1 ? std::optional<int>(48) : std::nullopt);

    // Drops anything the window sent while starting, so that only the words of the click are
    // compared.
    system.words.clear();
    CDulcoraWnd& keyboard = frame.View()->Keyboard();
    // The click goes to the window and not straight to the keyboard widget, so the point has to be
    // mapped into the frame's coordinates.
    QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {},
                      keyboard.mapTo(&frame, QPoint(40, 10)));
    QCOMPARE(system.words, click);
}

QTEST_MAIN(CSplitLayerUiTest)
#include "CSplitLayerUiTest.moc"
