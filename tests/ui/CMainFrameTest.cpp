#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <memory>

class CMainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void CommandsCarryTheirTextsAndPrompts_data();
    void CommandsCarryTheirTextsAndPrompts();
    void ToolBarHoldsTheNineButtonsInOrder();
    void WindowHasAFixedSizeAndNoMaximiseBox();
    void AlwaysOnTopTogglesWithItsCheckMark();
    void HidingTheBarsClearsTheirChecks();
    void HelpThatCannotBeOpenedSaysSo();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CMainFrameTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>();
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
}

void CMainFrameTest::cleanup() {
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CMainFrameTest::CommandsCarryTheirTextsAndPrompts_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QString>("toolTip");
    const struct {
        int command;
        const char* text;
        const char* statusTip;
        const char* toolTip;
    } rows[] = {
        {ResourceIds::kOpenTake, "開く(&O)...", "MIDIファイルを開いて録音データにする", "開く"},
        {ResourceIds::kSaveTake, "録音データの保存(&S)...", "録音データを保存する", "保存"},
        {ResourceIds::kAppExit, "終了(&X)", "アプリケーションを終了する", "終了"},
        {ResourceIds::kRecord, "録音(&R)\tF5", "録音を開始する", "録音"},
        {ResourceIds::kPlay, "再生(&P)\tF6", "録音データを再生する", "再生"},
        {ResourceIds::kStop, "停止(&S)\tF7", "録音・再生を停止する", "停止"},
        {ResourceIds::kAlwaysOnTop, "常に手前に表示(&A)", "常に手前に表示する", "常に手前"},
        {ResourceIds::kAllSoundOff, "全ての音を消す(&R)", "全ての音を消す", "リセット"},
        {ResourceIds::kBankSelect, "バンクセレクト(&B)", "バンクセレクトを行う", "バンクセレクト"},
        {ResourceIds::kSettings, "設定(&S)...", "設定を変更する", "設定"},
        {ResourceIds::kViewToolBar, "ツール バー(&T)", "ツール バーの 表示/非表示",
         "ツール バーの表示切り替え"},
        {ResourceIds::kViewStatusBar, "ステータス バー(&S)", "ステータス バーの 表示/非表示",
         "ステータス バーの表示切り替え"},
        {ResourceIds::kHelp, "ヘルプ(&H)...\tF1", "ヘルプ", "ヘルプ"},
        {ResourceIds::kAppAbout, "バージョン情報(&A)...", "バージョン情報", "バージョン情報"},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.text) << row.command << QString::fromUtf8(row.text)
                                << QString::fromUtf8(row.statusTip)
                                << QString::fromUtf8(row.toolTip);
    }
}

void CMainFrameTest::CommandsCarryTheirTextsAndPrompts() {
    QFETCH(int, command);
    QFETCH(QString, text);
    QFETCH(QString, statusTip);
    QFETCH(QString, toolTip);
    QAction* action = m_frame->Action(command);
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->toolTip(), toolTip);
    // No accelerators: F5 to F7 are the view's keys, and F1 plays nothing.
    QVERIFY(action->shortcut().isEmpty());
}

void CMainFrameTest::ToolBarHoldsTheNineButtonsInOrder() {
    QList<int> commands;
    for (QAction* action : m_frame->ToolBar()->actions()) {
        commands.append(action->isSeparator() ? 0 : action->data().toInt());
    }
    QCOMPARE(commands, (QList<int>{ResourceIds::kOpenTake, ResourceIds::kSaveTake, 0,
                                   ResourceIds::kRecord, ResourceIds::kPlay, ResourceIds::kStop, 0,
                                   ResourceIds::kAllSoundOff, ResourceIds::kSettings,
                                   ResourceIds::kAlwaysOnTop, 0, ResourceIds::kHelp}));
    QCOMPARE(m_frame->ToolBar()->iconSize(), QSize(16, 15));
    QCOMPARE(m_frame->ToolBar()->allowedAreas(), Qt::AllToolBarAreas);
    QVERIFY(m_frame->ToolBar()->isFloatable());
}

void CMainFrameTest::WindowHasAFixedSizeAndNoMaximiseBox() {
    QCOMPARE(m_frame->windowTitle(), QStringLiteral("Dulcora"));
    QCOMPARE(m_frame->minimumSize(), m_frame->maximumSize());
    QVERIFY(!m_frame->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(m_frame->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // The whole form fits: the view is not squeezed by the bars.
    QCOMPARE(m_frame->centralWidget()->size(), m_frame->centralWidget()->minimumSize());
}

void CMainFrameTest::AlwaysOnTopTogglesWithItsCheckMark() {
    QAction* topMost = m_frame->Action(ResourceIds::kAlwaysOnTop);
    topMost->trigger();
    QVERIFY(m_frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(topMost->isChecked());
    QVERIFY(m_frame->isVisible());
    topMost->trigger();
    QVERIFY(!m_frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!topMost->isChecked());
}

void CMainFrameTest::HidingTheBarsClearsTheirChecks() {
    QAction* toolBar = m_frame->Action(ResourceIds::kViewToolBar);
    QAction* statusBar = m_frame->Action(ResourceIds::kViewStatusBar);
    QVERIFY(toolBar->isChecked() && statusBar->isChecked());
    toolBar->trigger();
    statusBar->trigger();
    QVERIFY(!toolBar->isChecked() && !statusBar->isChecked());
    QVERIFY(m_frame->ToolBar()->isHidden());
    QVERIFY(m_frame->statusBar()->isHidden());
}

void CMainFrameTest::HelpThatCannotBeOpenedSaysSo() {
    m_frame->SetHelpOpener([](const QString&) { return false; });
    QString shown;
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        shown = box->text();
        box->accept();
    });
    m_frame->Action(ResourceIds::kHelp)->trigger();
    QCOMPARE(shown, QStringLiteral("Failed to launch help."));
}

QTEST_MAIN(CMainFrameTest)
#include "CMainFrameTest.moc"
