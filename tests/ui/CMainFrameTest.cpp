/*
 * Checks the main window around the keyboard: the texts of its commands, the tool bar, the fixed
 * size, staying on top, hiding the bars, the status pane, help and the version dialog. init makes
 * and shows a new frame in a temporary folder for each test, and the tests mostly reach it through
 * Action, which finds a QAction by its command number. The help test goes furthest: it puts a fake
 * xdg-open on PATH and reads back what that was asked to open. Modal dialogs are read and closed
 * from inside the event loop.
 */
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

class CMainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void CommandsCarryTheirTextsAndPrompts_data();
    void CommandsCarryTheirTextsAndPrompts();
    void ToolBarHoldsItsButtonsInOrder();
    void WindowHasAFixedSizeAndNoMaximiseBox();
    void AlwaysOnTopTogglesWithItsCheckMark();
    void AlwaysOnTopKeepsTheWindowWhereItIs();
    void HidingTheBarsClearsTheirChecks();
    void ALongStatusIsCutToThePaneAndWholeInItsTooltip();
    void HelpThatCannotBeOpenedSaysSo_data();
    void HelpThatCannotBeOpenedSaysSo();
    void VersionDialogNamesTheProgramAndItsAuthors();

private:
    // Declared in the order they are built, each resting on those before it: the settings on the
    // folder, the frame on the settings and the MIDI system.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CMainFrameTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    // Made without port names, as no test here plays a note.
    m_system = std::make_unique<CCaptureMidiSystem>();
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
}

// Runs after a failed test as well, so the next one does not meet a leftover frame. The order is
// the reverse of init.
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
    // The texts are UTF-8 literals, made into QStrings by fromUtf8 below. What follows a tab is
    // shown by a Qt menu in its shortcut column, without making it a shortcut.
    const struct {
        int command;
        const char* text;
        const char* statusTip;
        const char* toolTip;
    } rows[] = {
        {ResourceIds::kOpenTake, "開く(&O)...", "MIDIファイルを開いて録音データにする", "開く"},
        {ResourceIds::kSaveTake, "録音データの保存(&S)...", "録音データを保存する", "保存"},
        {ResourceIds::kExportAudio, "音声ファイルに書き出す(&W)...",
         "録音データを WAV か FLAC の音声ファイルに書き出す", "音声ファイルに書き出す"},
        {ResourceIds::kAppExit, "終了(&X)", "アプリケーションを終了する", "終了"},
        {ResourceIds::kRecord, "録音(&R)\tF5", "録音を開始する", "録音"},
        {ResourceIds::kPlay, "再生(&P)\tF6", "録音データを再生する", "再生"},
        {ResourceIds::kStop, "停止(&S)\tF7", "録音・再生を停止する", "停止"},
        {ResourceIds::kTakePhrase, "直前の演奏を取り込む(&C)",
         "録音せずに弾いた直前の演奏を録音データにする", "直前の演奏を取り込む"},
        {ResourceIds::kAlwaysOnTop, "常に手前に表示(&A)", "常に手前に表示する", "常に手前"},
        {ResourceIds::kAllSoundOff, "全ての音を消す(&R)", "全ての音を消す", "リセット"},
        {ResourceIds::kBankSelect, "バンクセレクト(&B)", "バンクセレクトを行う", "バンクセレクト"},
        {ResourceIds::kSettings, "設定(&S)...", "設定を変更する", "設定"},
        {ResourceIds::kViewToolBar, "ツール バー(&T)", "ツール バーの 表示/非表示",
         "ツール バーの表示切り替え"},
        {ResourceIds::kViewStatusBar, "ステータス バー(&S)", "ステータス バーの 表示/非表示",
         "ステータス バーの表示切り替え"},
        {ResourceIds::kViewPcKeys, "PCキーを表示(&K)", "鍵盤上の PC キーの 表示/非表示",
         "PCキーの表示切り替え"},
        {ResourceIds::kHelp, "ヘルプ(&H)...\tF1", "ヘルプ", "ヘルプ"},
        {ResourceIds::kAppAbout, "バージョン情報(&A)...", "バージョン情報", "バージョン情報"},
    };
    for (const auto& row : rows) {
        // The menu text also names the row, so a failure report tells which command is wrong. The
        // values have to follow in the order of the columns.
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

void CMainFrameTest::ToolBarHoldsItsButtonsInOrder() {
    QList<int> commands;
    for (QAction* action : m_frame->ToolBar()->actions()) {
        // Separators are noted as 0 and buttons by the command number kept in their data, so one
        // comparison covers the buttons, their order and the gaps between them.
        commands.append(action->isSeparator() ? 0 : action->data().toInt());
    }
    QCOMPARE(commands,
             (QList<int>{ResourceIds::kOpenTake, ResourceIds::kSaveTake, 0, ResourceIds::kRecord,
                         ResourceIds::kPlay, ResourceIds::kStop, ResourceIds::kTakePhrase, 0,
                         ResourceIds::kAllSoundOff, ResourceIds::kSettings,
                         ResourceIds::kAlwaysOnTop, 0, ResourceIds::kHelp}));
    QCOMPARE(m_frame->ToolBar()->iconSize(), QSize(16, 15));
    QCOMPARE(m_frame->ToolBar()->allowedAreas(), Qt::AllToolBarAreas);
    QVERIFY(m_frame->ToolBar()->isFloatable());
}

void CMainFrameTest::WindowHasAFixedSizeAndNoMaximiseBox() {
    QCOMPARE(m_frame->windowTitle(), QStringLiteral("Dulcora"));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(m_frame->minimumSize(), m_frame->maximumSize());
    QVERIFY(!m_frame->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(m_frame->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // The whole form fits: the view is not squeezed by the bars.
    QCOMPARE(m_frame->centralWidget()->size(), m_frame->centralWidget()->minimumSize());
}

void CMainFrameTest::AlwaysOnTopTogglesWithItsCheckMark() {
    QAction* topMost = m_frame->Action(ResourceIds::kAlwaysOnTop);
    // The menu item and the tool-bar button trigger the action, which checks itself; the command
    // alone must keep the check mark with the state as well.
    const std::function<void()> ways[] = {
        [&] { topMost->trigger(); }, [&] { m_frame->OnAlwaysOnTop(); },
        [&] { m_frame->OnAlwaysOnTop(); }, [&] { topMost->trigger(); }};
    bool expected = false;
    for (const auto& toggle : ways) {
        toggle();
        expected = !expected;
        QCOMPARE(m_frame->IsTopMost(), expected);
        QCOMPARE(m_frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint), expected);
        QCOMPARE(topMost->isChecked(), expected);
    }
}

void CMainFrameTest::AlwaysOnTopKeepsTheWindowWhereItIs() {
    // The window has to be on screen first, so that the move and the geometry read after it belong
    // to a window the system has already placed.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    m_frame->move(210, 140);
    const QRect where = m_frame->geometry();
    // A window destroyed and made anew is hidden on the way and placed again by the window
    // system: the same native window has to take the flag.
    const QPointer<QWindow> window = m_frame->windowHandle();
    QList<bool> shown;
    // The context object ends the connection when it is destroyed. It is declared after `shown`
    // and so goes first; otherwise the frame, hidden later in cleanup, would write to a list that
    // is gone.
    QObject listening;
    connect(window, &QWindow::visibleChanged, &listening, [&](bool visible) { shown << visible; });
    for (bool expected : {true, false}) {
        m_frame->Action(ResourceIds::kAlwaysOnTop)->trigger();
        QCOMPARE(m_frame->windowHandle(), window.data());
        QCOMPARE(window->flags().testFlag(Qt::WindowStaysOnTopHint), expected);
        QVERIFY(m_frame->isVisible());
        QCOMPARE(m_frame->geometry(), where);
    }
    // A window hidden and shown again on the way would have left false and true in the list.
    QVERIFY(shown.isEmpty());
}

void CMainFrameTest::HidingTheBarsClearsTheirChecks() {
    QAction* toolBar = m_frame->Action(ResourceIds::kViewToolBar);
    QAction* statusBar = m_frame->Action(ResourceIds::kViewStatusBar);
    // Both bars start out shown and checked, so the one trigger each gets below has to hide them.
    QVERIFY(toolBar->isChecked() && statusBar->isChecked());
    toolBar->trigger();
    statusBar->trigger();
    QVERIFY(!toolBar->isChecked() && !statusBar->isChecked());
    QVERIFY(m_frame->ToolBar()->isHidden());
    QVERIFY(m_frame->statusBar()->isHidden());
}

void CMainFrameTest::ALongStatusIsCutToThePaneAndWholeInItsTooltip() {
    CStatusMessagePane* pane = m_frame->MessagePane();
    const QSize size = m_frame->size();
    const QString text = QStringLiteral(
        "MIDI入力「USB Keyboard:USB Keyboard MIDI 1」を開けません。接続されるのを待っています。");
    pane->SetMessage(text, text);
    // The window fits itself to its bars again when one is hidden or shown.
    m_frame->Action(ResourceIds::kViewToolBar)->trigger();
    m_frame->Action(ResourceIds::kViewToolBar)->trigger();
    // Gives the event loop time to carry out any layout work still pending, or the size could be
    // compared too early.
    QTest::qWait(50);
    QCOMPARE(m_frame->size(), size);
    const QString shown = pane->ShownText();
    // 0x2026 is the ellipsis. With that one character chopped off, the rest must be the beginning
    // of the full text, so the cut is at the end and nothing else is changed.
    QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
    QVERIFY(pane->fontMetrics().horizontalAdvance(shown) <= pane->contentsRect().width());
    // The panes right of it stay in view.
    QVERIFY(pane->geometry().right() < m_frame->VelocityPane()->geometry().left());
    QVERIFY(m_frame->statusBar()->rect().contains(m_frame->VelocityPane()->geometry()));
    QCOMPARE(pane->toolTip(), text);
}

void CMainFrameTest::HelpThatCannotBeOpenedSaysSo_data() {
    // A relative folder is made inside the test's temporary folder; an absolute one, as for the
    // build, is used as it is.
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("helpPage");
    // The fake xdg-open's exit status; -1 leaves none on PATH.
    QTest::addColumn<int>("xdgOpenExit");
    QTest::addColumn<QString>("shown");
    // The %1 is filled with the path of the page, so the user can open it by hand.
    const QString failed =
        QStringLiteral("ヘルプを開けませんでした。ブラウザーで次のページを開いてください。\n\n%1");
    // The program and its help page as the build leaves them.
    const QString built = QStringLiteral(DULCORA_BINARY_DIR);
    // The canonical path has links resolved, to be compared with the path the program shows and
    // hands over.
    const QString page =
        QFileInfo(built + QStringLiteral("/dulcora-help.html")).canonicalFilePath();
    QTest::newRow("xdg-open opens the page") << built << page << 0 << QString();
    // What xdg-open answers when it finds no browser to start.
    QTest::newRow("no browser behind xdg-open") << built << page << 3 << failed.arg(page);
    QTest::newRow("no xdg-open") << built << page << -1 << failed.arg(page);
    // An installed program: bin/dulcora with share/dulcora/dulcora-help.html.
    QTest::newRow("installed page")
        << QStringLiteral("bin") << QStringLiteral("share/dulcora/dulcora-help.html") << 0
        << QString();
    // xdg-open is there and would succeed, but without a page it must not be asked at all.
    QTest::newRow("no page") << QStringLiteral("bin") << QString() << 0
                             << QStringLiteral("ヘルプのページ dulcora-help.html "
                                               "が見つかりません。Dulcora を入れ直してください。");
}

void CMainFrameTest::HelpThatCannotBeOpenedSaysSo() {
    QFETCH(QString, programFolder);
    QFETCH(QString, helpPage);
    QFETCH(int, xdgOpenExit);
    QFETCH(QString, shown);
    const QDir prefix(m_folder->path());
    if (QDir::isRelativePath(programFolder)) {
        QVERIFY(prefix.mkpath(programFolder));
        programFolder = prefix.filePath(programFolder);
        if (!helpPage.isEmpty()) {
            QVERIFY(prefix.mkpath(QFileInfo(helpPage).path()));
            QFile page(prefix.filePath(helpPage));
            // Opening creates the file, which has to come before canonicalFilePath, as that
            // returns an empty string for a file that does not exist.
            QVERIFY(page.open(QIODevice::WriteOnly));
            helpPage = QFileInfo(page).canonicalFilePath();
        }
    }
    QVERIFY2(helpPage.isEmpty() || QFileInfo::exists(helpPage), qPrintable(helpPage));
    m_frame->SetProgramFolder(programFolder);

    // The desktop's xdg-open is a fake that notes what it was asked and ends with the row's
    // status; PATH holds nothing else.
    QVERIFY(prefix.mkpath(QStringLiteral("fake-bin")));
    const QString fakeBin = prefix.filePath(QStringLiteral("fake-bin"));
    const QString record = prefix.filePath(QStringLiteral("xdg-open.txt"));
    // For -1 the folder stays empty, so the search through PATH finds no xdg-open.
    if (xdgOpenExit >= 0) {
        QFile fake(fakeBin + QStringLiteral("/xdg-open"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // The script writes each argument on a line of its own and appends, so a second call or an
        // extra argument would show up as one line too many. Its shell is named by full path and
        // does not depend on the changed PATH.
        fake.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'%1'\nexit %2\n")
                       .arg(record)
                       .arg(xdgOpenExit)
                       .toUtf8());
        // Linux refuses to run a file that is still open for writing, so it is closed before the
        // help command starts it.
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", fakeBin.toUtf8());
    m_frame->Action(ResourceIds::kHelp)->trigger();
    // Put back before the first check that follows, since a failed check returns at once and would
    // leave the changed PATH to the rows after it.
    qputenv("PATH", path);

    // Looks afresh at each call, so it can be asked again and again while the event loop runs.
    const auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    if (shown.isEmpty()) {
        // The fake has run, and its end has been handled once the process is gone: a failure
        // would be told by then.
        QVERIFY(m_frame->findChild<QProcess*>() != nullptr);
        QTRY_VERIFY(QFile::exists(record));
        // Waits for either outcome, so that a message box ends the wait at once and the next line
        // reports it, instead of a timeout.
        QTRY_VERIFY(m_frame->findChild<QProcess*>() == nullptr || box() != nullptr);
        QVERIFY(box() == nullptr);
    } else {
        // The message may come after the trigger has returned, as a failing xdg-open is known to
        // have failed only when it ends.
        QTRY_VERIFY(box() != nullptr);
        QCOMPARE(box()->text(), shown);
        QCOMPARE(box()->windowTitle(), QStringLiteral("Dulcora"));
        box()->accept();
    }
    QFile asked(record);
    // With no page or no xdg-open nothing may have been recorded. Otherwise the record is one line
    // with the page as a file URL, not as a plain path.
    const QString expected = helpPage.isEmpty() || xdgOpenExit < 0
                                 ? QString()
                                 : QUrl::fromLocalFile(helpPage).toString() + QLatin1Char('\n');
    // When the fake was never run there is no record to open, and the empty string matches the
    // expected one.
    QCOMPARE(asked.open(QIODevice::ReadOnly) ? QString::fromUtf8(asked.readAll()) : QString(),
             expected);
}

void CMainFrameTest::VersionDialogNamesTheProgramAndItsAuthors() {
    QStringList lines;
    // The trigger below returns only when the dialog is closed, so its labels are read and the
    // dialog is closed from a timer that fires in the dialog's event loop. By the comparison after
    // it the list is filled.
    QTimer::singleShot(0, qApp, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog != nullptr);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Labels without text are left out, so the list holds just the lines a user can read.
            if (!label->text().isEmpty()) {
                lines << label->text();
            }
        }
        dialog->close();
    });
    m_frame->Action(ResourceIds::kAppAbout)->trigger();
    // DULCORA_VERSION is set from outside this source, so the test follows the version of the
    // build.
    QCOMPARE(lines, (QStringList{QStringLiteral("Dulcora Version ") + DULCORA_VERSION,
                                 QStringLiteral("Copyright (C) 2026 The Dulcora authors")}));
}

QTEST_MAIN(CMainFrameTest)
#include "CMainFrameTest.moc"
