/*
 * Builds the main window around a central view. Commands are made once as actions, kept by number
 * in m_actions and shared by the menus and the tool bar; many of them lead straight to slots of
 * the view. The view's signals come back to fill the status bar panes and to enable or disable
 * commands. The steps of the constructor depend on each other: menus come before the bars, and the
 * view before whatever connects to it. The window's size is fixed, so FitToView() has to work it
 * out again when its contents change.
 */
#include "app/CMainFrame.h"

#include "app/CDulcoraApp.h"
#include "app/CHelpLauncher.h"
#include "app/CKeyMapMenu.h"
#include "app/CLockIndicators.h"
#include "app/CNoteNamesMenu.h"
#include "app/CRoutingIndicator.h"
#include "app/CStatusMessagePane.h"
#include "app/CToolBarPictures.h"
#include "app/CWindowZoom.h"
#include "app/CZoomMenu.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"
#include "view/CAudioExport.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#ifdef DULCORA_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace {

constexpr const char* kHelpFileName = "dulcora-help.html";

QString OctaveText(int octaves) {
    // The format writes the sign itself, as in "OCT +1" and "OCT -2"; zero is taken apart since it
    // would read "+0".
    return octaves == 0 ? QStringLiteral("OCT 0") : QString::asprintf("OCT %+d", octaves);
}

// A key held down makes the X server repeat it as pairs of release and press, which Qt tells
// from real ones only when the press has already been read; a late one breaks a held pedal into
// a flutter. Asked for, the server repeats presses alone, which Qt does not flag: the view
// tells them by the keys it holds down.
void AskForRepeatsWithoutReleases() {
#ifdef DULCORA_HAVE_X11
    // Null on a platform other than X11; repeats are then left as the window system sends them.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            XkbSetDetectableAutoRepeat(display, True, nullptr);
        }
    }
#endif
}

// A sunken pane of the status bar, wide enough for `widest`, at every size of the window.
QLabel* AddPane(QStatusBar* bar, const QString& text, const QString& widest) {
    auto* pane = new QLabel(text, bar);
    // Kept on the pane as a property, since the width below holds just for the present font.
    pane->setProperty("widestText", widest);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    // A widest text of 40 pixels gives a minimum of 48. With the width reserved, a shorter or
    // longer value up to that text does not shift the neighbouring panes.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(widest) + 8);
    bar->addPermanentWidget(pane);
    return pane;
}

} // namespace

// The settings and the MIDI systems are passed on without being owned, so they must outlive the
// window.
CMainFrame::CMainFrame(CSettings& settings, IMidiSystem& midiSystem, QWidget* parent,
                       IMidiInputSystem* inputSystem)
    : QMainWindow(parent), m_strProgramFolder(QCoreApplication::applicationDirPath()),
      m_pHelpLauncher(new CHelpLauncher(this)) {
    // A caption, the system menu and a minimise box: no sizing border, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Dulcora"));
    AskForRepeatsWithoutReleases();
    // The order matters: CreateToolBar() takes its actions from those CreateMenus() has made, and
    // both bars add their toggle items to the view menu, which they find by its object name.
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    connect(m_pHelpLauncher, &CHelpLauncher::failed, this, [this](const QString& path) {
        ShowHelpFailure(
            QStringLiteral(
                "ヘルプを開けませんでした。ブラウザーで次のページを開いてください。\n\n%1")
                .arg(QDir::toNativeSeparators(path)));
    });

    // Made after the bars, because the slots connected below write to status bar panes that must
    // exist by then.
    m_pView = new CDulcoraView(settings, midiSystem, this, inputSystem);
    setCentralWidget(m_pView);
    connect(m_pView, &CDulcoraView::deviceStatusChanged, this, &CMainFrame::ShowDeviceStatus);
    connect(m_pView, &CDulcoraView::helpRequested, this, &CMainFrame::OnHelp);
    connect(m_pView, &CDulcoraView::octaveShiftChanged, this, &CMainFrame::ShowOctaveShift);
    // The order of these calls is the order of the items in the view menu: the two bars have added
    // theirs already, and the PC key, key map, note name and zoom items follow.
    CreateShowPcKeys(settings);
    // The constructor of the menu already loads the map named by the settings and gives it to the
    // view, so the view must exist.
    m_pKeyMapMenu = new CKeyMapMenu(menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu")),
                                    *m_pView, settings);
    new CNoteNamesMenu(*menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu")), settings,
                       *m_pView);
    connect(m_pView, &CDulcoraView::playingStateChanged, this, &CMainFrame::ShowPlayingState);
    auto* routingIndicator = new CRoutingIndicator(m_pRoutingPane, settings, this);
    connect(m_pView, &CDulcoraView::routingChanged, routingIndicator, &CRoutingIndicator::Refresh);
    for (auto [command, slot] : std::initializer_list<std::pair<int, void (CDulcoraView::*)()>>{
             {ResourceIds::kOpenTake, &CDulcoraView::OnOpenTake},
             {ResourceIds::kSaveTake, &CDulcoraView::OnSaveTake},
             {ResourceIds::kRecord, &CDulcoraView::OnRecord},
             {ResourceIds::kPlay, &CDulcoraView::OnPlay},
             {ResourceIds::kStop, &CDulcoraView::OnStop},
             {ResourceIds::kTakePhrase, &CDulcoraView::OnTakePhrase},
             {ResourceIds::kAllSoundOff, &CDulcoraView::OnAllSoundOff},
             {ResourceIds::kBankSelect, &CDulcoraView::OnBankSelect},
             {ResourceIds::kSettings, &CDulcoraView::OnSettings}}) {
        // Every command in the table was added by CreateMenus(), so Action() finds it; a number
        // missing there would give null here.
        connect(Action(command), &QAction::triggered, m_pView, slot);
    }
    // A take is replaced only while nothing records or plays.
    connect(m_pView, &CDulcoraView::transportChanged, this, [this](bool running) {
        Action(ResourceIds::kOpenTake)->setEnabled(!running);
        // Kept as a member because EnableTakePhrase() is also called for a change of the phrase,
        // when the transport state is not at hand.
        m_bTransportRunning = running;
        EnableTakePhrase();
    });
    connect(m_pView, &CDulcoraView::phraseKeptChanged, this, &CMainFrame::EnableTakePhrase);
    // Sets the first state, before a signal has come from the view.
    EnableTakePhrase();
    // The export is offered for a take with entries while nothing records, plays or exports;
    // a take opened or captured tells nothing, so the menu looks again as it opens.
    auto* audioExport = new CAudioExport(settings, m_pView->Sequencer(), m_pView->MidiOut(), this);
    QAction* exportAudio = Action(ResourceIds::kExportAudio);
    connect(exportAudio, &QAction::triggered, audioExport, &CAudioExport::OnExport);
    // Captures the two pointers by value: the copies held by the connections below are called long
    // after the constructor has returned.
    const auto enableExport = [exportAudio, audioExport] {
        exportAudio->setEnabled(audioExport->CanExport());
    };
    // A recording or playback that begins tells it before the sequencer's state shows it.
    connect(m_pView, &CDulcoraView::transportChanged, this,
            [exportAudio, audioExport](bool running) {
                exportAudio->setEnabled(!running && audioExport->CanExport());
            });
    // The end of an export, like its start, changes whether another may begin.
    connect(audioExport, &CAudioExport::runningChanged, this, enableExport);
    connect(menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu")), &QMenu::aboutToShow, this,
            enableExport);
    enableExport();
    // Called once the view's signals are connected, so that what it reports from here on finds its
    // receivers.
    m_pView->OnInitialUpdate();
    // Replaces the velocity and pedal shown since the panes were made with the view's real state.
    ShowPlayingState();
    // Comes after the bars and the view are in place, since the size is taken from their hints.
    FitToView();
    // Gets FitToView() as a callback and is made before the zoom menu, which is handed a reference
    // to it.
    m_pWindowZoom =
        std::make_unique<CWindowZoom>(*this, *m_pView, *m_wndToolBar, [this] { FitToView(); });
    m_pZoomMenu = new CZoomMenu(*menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu")), *this,
                                settings, *m_pWindowZoom);
}

CMainFrame::~CMainFrame() = default;

// Gives null for a number that was not registered. Callers here use the result without a check, so
// their commands have to be added first.
QAction* CMainFrame::Action(int command) const {
    auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

// Registers the new action under its number for Action() to find. Adding the same number again
// would replace the entry, while the earlier menu item stayed.
QAction* CMainFrame::AddCommand(QMenu* menu, int command, const QString& text,
                                const QString& prompt) {
    auto* action = menu->addAction(text);
    action->setData(command);
    // The prompt holds the status-bar text, then after "\n" the tooltip.
    const QStringList parts = prompt.split(QLatin1Char('\n'));
    action->setStatusTip(parts.value(0));
    // A prompt "A\nB" gives the status text A and the tooltip B; without a line break there is no
    // second part, and the tooltip falls back to A.
    action->setToolTip(parts.value(1, parts.value(0)));
    m_actions[command] = action;
    return action;
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    AddCommand(file, ResourceIds::kOpenTake, QStringLiteral("開く(&O)..."),
               QStringLiteral("MIDIファイルを開いて録音データにする\n開く"));
    AddCommand(file, ResourceIds::kSaveTake, QStringLiteral("録音データの保存(&S)..."),
               QStringLiteral("録音データを保存する\n保存"));
    AddCommand(file, ResourceIds::kExportAudio, QStringLiteral("音声ファイルに書き出す(&W)..."),
               QStringLiteral("録音データを WAV か FLAC の音声ファイルに書き出す\n"
                              "音声ファイルに書き出す"));
    // The constructor looks this menu up by name to refresh the export command as the menu opens.
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addSeparator();
    connect(AddCommand(file, ResourceIds::kAppExit, QStringLiteral("終了(&X)"),
                       QStringLiteral("アプリケーションを終了する\n終了")),
            &QAction::triggered, this, &QWidget::close);

    QMenu* record = menuBar()->addMenu(QStringLiteral("録音(&R)"));
    // What follows the tab is shown in the shortcut column and nothing more: no shortcut is set on
    // the action here, nor for F6, F7 and F1 below.
    AddCommand(record, ResourceIds::kRecord, QStringLiteral("録音(&R)\tF5"),
               QStringLiteral("録音を開始する\n録音"));
    AddCommand(record, ResourceIds::kPlay, QStringLiteral("再生(&P)\tF6"),
               QStringLiteral("録音データを再生する\n再生"));
    AddCommand(record, ResourceIds::kStop, QStringLiteral("停止(&S)\tF7"),
               QStringLiteral("録音・再生を停止する\n停止"));
    record->addSeparator();
    AddCommand(
        record, ResourceIds::kTakePhrase, QStringLiteral("直前の演奏を取り込む(&C)"),
        QStringLiteral("録音せずに弾いた直前の演奏を録音データにする\n直前の演奏を取り込む"));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("ツール(&W)"));
    QAction* topMost =
        AddCommand(tools, ResourceIds::kAlwaysOnTop, QStringLiteral("常に手前に表示(&A)"),
                   QStringLiteral("常に手前に表示する\n常に手前"));
    topMost->setCheckable(true);
    // Connected to triggered, which setChecked() does not emit, so setting the mark inside
    // OnAlwaysOnTop() does not call it again.
    connect(topMost, &QAction::triggered, this, &CMainFrame::OnAlwaysOnTop);
    tools->addSeparator();
    AddCommand(tools, ResourceIds::kAllSoundOff, QStringLiteral("全ての音を消す(&R)"),
               QStringLiteral("全ての音を消す\nリセット"));
    AddCommand(tools, ResourceIds::kBankSelect, QStringLiteral("バンクセレクト(&B)"),
               QStringLiteral("バンクセレクトを行う\nバンクセレクト"));
    tools->addSeparator();
    AddCommand(tools, ResourceIds::kSettings, QStringLiteral("設定(&S)..."),
               QStringLiteral("設定を変更する\n設定"));

    // The view menu's items are created with the bars they toggle.
    menuBar()->addMenu(QStringLiteral("表示(&V)"))->setObjectName(QStringLiteral("viewMenu"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    connect(AddCommand(help, ResourceIds::kHelp, QStringLiteral("ヘルプ(&H)...\tF1"),
                       QStringLiteral("ヘルプ\nヘルプ")),
            &QAction::triggered, this, &CMainFrame::OnHelp);
    help->addSeparator();
    connect(AddCommand(help, ResourceIds::kAppAbout, QStringLiteral("バージョン情報(&A)..."),
                       QStringLiteral("バージョン情報\nバージョン情報")),
            &QAction::triggered, this, [] { theApp.OnAppAbout(); });
}

void CMainFrame::CreateToolBar() {
    m_wndToolBar = new QToolBar(QStringLiteral("ツール バー"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolBar"));
    m_wndToolBar->setIconSize(QSize(CToolBarPictures::kWidth, CToolBarPictures::kHeight));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    // A command of 0 stands for a separator; the picture beside it just fills the pair and is not
    // drawn.
    const std::initializer_list<std::pair<int, CToolBarPictures::Picture>> buttons = {
        {ResourceIds::kOpenTake, CToolBarPictures::kOpen},
        {ResourceIds::kSaveTake, CToolBarPictures::kSave},
        {0, CToolBarPictures::kSave},
        {ResourceIds::kRecord, CToolBarPictures::kRecord},
        {ResourceIds::kPlay, CToolBarPictures::kPlay},
        {ResourceIds::kStop, CToolBarPictures::kStop},
        {ResourceIds::kTakePhrase, CToolBarPictures::kTakePhrase},
        {0, CToolBarPictures::kSave},
        {ResourceIds::kAllSoundOff, CToolBarPictures::kAllSoundOff},
        {ResourceIds::kSettings, CToolBarPictures::kSettings},
        {ResourceIds::kAlwaysOnTop, CToolBarPictures::kAlwaysOnTop},
        {0, CToolBarPictures::kSave},
        {ResourceIds::kHelp, CToolBarPictures::kHelp},
    };
    for (auto [command, picture] : buttons) {
        if (command == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        // The button uses the very action of the menu item, so both are enabled, disabled and
        // checked together. Each number in the table other than 0 must have been added by
        // CreateMenus().
        QAction* action = Action(command);
        action->setIcon(QIcon(CToolBarPictures::Draw(picture)));
        action->setProperty("toolBarPicture", static_cast<int>(picture));
        m_wndToolBar->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    // Docked on another side or floating, the window takes the size that fits again.
    connect(m_wndToolBar, &QToolBar::topLevelChanged, this,
            [this] { QTimer::singleShot(0, this, &CMainFrame::FitToView); });
    // The fit waits for the next turn of the event loop, when the bar has settled in its new
    // place. With the window as context, the call is dropped if the window is gone by then.
    connect(m_wndToolBar, &QToolBar::orientationChanged, this,
            [this] { QTimer::singleShot(0, this, &CMainFrame::FitToView); });

    auto* viewMenu = menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    QAction* toggleToolBar = m_wndToolBar->toggleViewAction();
    toggleToolBar->setText(QStringLiteral("ツール バー(&T)"));
    toggleToolBar->setStatusTip(QStringLiteral("ツール バーの 表示/非表示"));
    toggleToolBar->setToolTip(QStringLiteral("ツール バーの表示切り替え"));
    toggleToolBar->setData(ResourceIds::kViewToolBar);
    // The tool bar makes this action itself, so it does not pass through AddCommand() and is
    // registered by hand.
    m_actions[ResourceIds::kViewToolBar] = toggleToolBar;
    viewMenu->addAction(toggleToolBar);
    connect(toggleToolBar, &QAction::toggled, this,
            [this] { QTimer::singleShot(0, this, &CMainFrame::FitToView); });
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    m_pMessagePane = new CStatusMessagePane(bar);
    // The stretch of 1 gives the message pane the width that the permanent panes leave over.
    bar->addWidget(m_pMessagePane, 1);
    CreatePlayingPanes(bar);
    QLabel* panes[3];
    const char* texts[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        // All three are measured by the longest of the texts, which makes them equally wide.
        panes[i] = AddPane(bar, QString::fromLatin1(texts[i]), QStringLiteral("SCRL"));
    }
    // The window is its parent and deletes it, so no pointer is kept.
    new CLockIndicators(panes[0], panes[1], panes[2], this);

    auto* viewMenu = menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    QAction* toggleStatusBar = viewMenu->addAction(QStringLiteral("ステータス バー(&S)"));
    toggleStatusBar->setCheckable(true);
    // Set before the connection below is made, so it does not run the handler during construction.
    toggleStatusBar->setChecked(true);
    toggleStatusBar->setStatusTip(QStringLiteral("ステータス バーの 表示/非表示"));
    toggleStatusBar->setToolTip(QStringLiteral("ステータス バーの表示切り替え"));
    toggleStatusBar->setData(ResourceIds::kViewStatusBar);
    m_actions[ResourceIds::kViewStatusBar] = toggleStatusBar;
    // Connected to toggled, so the bar follows the mark whether a click or a call of setChecked()
    // changed it.
    connect(toggleStatusBar, &QAction::toggled, this, [this](bool shown) {
        statusBar()->setVisible(shown);
        QTimer::singleShot(0, this, &CMainFrame::FitToView);
    });
}

void CMainFrame::CreateShowPcKeys(const CSettings& settings) {
    auto* viewMenu = menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    viewMenu->addSeparator();
    QAction* showPcKeys =
        AddCommand(viewMenu, ResourceIds::kViewPcKeys, QStringLiteral("PCキーを表示(&K)"),
                   QStringLiteral("鍵盤上の PC キーの 表示/非表示\nPCキーの表示切り替え"));
    showPcKeys->setCheckable(true);
    showPcKeys->setChecked(settings.ShowPcKeys != 0);
    // Captures the settings by reference, so they must live as long as the window.
    connect(showPcKeys, &QAction::triggered, this, [this, showPcKeys, &settings] {
        m_pView->OnShowPcKeys();
        // A click has already flipped the mark by itself. It is set again from the settings after
        // the view has handled the command, so it shows the stored value even if that did not
        // change.
        showPcKeys->setChecked(settings.ShowPcKeys != 0);
    });
}

void CMainFrame::CreatePlayingPanes(QStatusBar* bar) {
    // The sample has three digits, enough for MIDI velocities up to 127.
    m_pVelocityPane = AddPane(bar, QStringLiteral("VEL 100"), QStringLiteral("VEL 000"));
    m_pOctavePane = AddPane(bar, OctaveText(0), QStringLiteral("OCT +0"));
    m_pSustainPane = AddPane(bar, QStringLiteral("SUS"), QStringLiteral("SUS"));
    // Dimmed until ShowPlayingState() finds the pedal down.
    m_pSustainPane->setEnabled(false);
    m_pRoutingPane = AddPane(bar, QStringLiteral("SPLIT"), QStringLiteral("SPLIT"));
}

// Pulls both values from the view's performance, so it can also be called without a signal, as the
// constructor does.
void CMainFrame::ShowPlayingState() {
    const CPerformance& performance = m_pView->Performance();
    m_pVelocityPane->setText(QStringLiteral("VEL %1").arg(performance.CurrentVelocity()));
    m_pSustainPane->setEnabled(performance.IsPedalDown());
}

void CMainFrame::FitToView() {
    // The last call left minimum and maximum equal. Unless both limits are lifted first,
    // adjustSize() could not leave the old size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (layout() != nullptr) {
        // Makes the layout take in bars that were shown, hidden or moved since, so that the size
        // hint below counts them.
        layout()->activate();
    }
    adjustSize();
    // Fixes the window at the new hint; the user cannot resize it until the next call changes the
    // limits.
    setFixedSize(sizeHint());
}

void CMainFrame::ShowDeviceStatus(const QString& text, const QString& whole) {
    m_pMessagePane->SetMessage(text, whole);
}

void CMainFrame::EnableTakePhrase() {
    // Needs both: nothing recording or playing, and a phrase kept by the sequencer.
    Action(ResourceIds::kTakePhrase)
        ->setEnabled(!m_bTransportRunning && m_pView->Sequencer().HasPhrase());
}

void CMainFrame::ShowOctaveShift(int octaves) {
    m_pOctavePane->setText(OctaveText(octaves));
}

void CMainFrame::OnAlwaysOnTop() {
    // This member holds the state, not the check mark, which a click has already flipped when the
    // slot runs. The mark is set from the member at the end, so the two agree.
    m_bTopMost = m_bTopMost == 0 ? 1 : 0;
    const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, m_bTopMost != 0);
    // Told to the window system on the native window as it is: setting the widget's flags would
    // destroy and re-create it, hidden, and the window system might place it anew.
    overrideWindowFlags(flags);
    // Before the native window is created there is no handle; the flags recorded on the widget
    // then apply when it is made.
    if (QWindow* window = windowHandle()) {
        window->setFlags(flags);
    }
    Action(ResourceIds::kAlwaysOnTop)->setChecked(m_bTopMost != 0);
}

// Looks beside the program first and then in the share folder next to it: for a program in
// /opt/d/bin the second candidate is /opt/d/share/dulcora/dulcora-help.html. The result is empty
// when neither exists.
QString CMainFrame::FindHelpFile(const QString& programFolder) {
    const QDir folder(programFolder);
    for (const QString& candidate : {folder.filePath(QString::fromLatin1(kHelpFileName)),
                                     folder.filePath(QStringLiteral("../share/dulcora/") +
                                                     QString::fromLatin1(kHelpFileName))}) {
        if (QFileInfo::exists(candidate)) {
            // Resolves ".." and symbolic links, so the browser and the failure message get a plain
            // absolute path.
            return QFileInfo(candidate).canonicalFilePath();
        }
    }
    return {};
}

void CMainFrame::OnHelp() {
    const QString path = FindHelpFile(m_strProgramFolder);
    if (path.isEmpty()) {
        ShowHelpFailure(QStringLiteral("ヘルプのページ %1 が見つかりません。Dulcora "
                                       "を入れ直してください。")
                            .arg(QString::fromLatin1(kHelpFileName)));
        return;
    }
    // Returns without knowing the outcome; a failure comes back later through the failed signal
    // connected in the constructor.
    m_pHelpLauncher->Open(path);
}

void CMainFrame::ShowHelpFailure(const QString& text) {
    // Not waited for: xdg-open may fail long after the command, while the user plays.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Dulcora"), text,
                                QMessageBox::Ok, this);
    // open() returns at once and no pointer is kept, so the box has to delete itself when it is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Lets the user select the path in the message and copy it into a browser.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A recording or playback loop further down the stack returns at once; nothing sounds on.
    m_pView->OnDestroy();
    // The base class decides about the event after the view has been shut down, so the view is
    // stopped before the window goes.
    QMainWindow::closeEvent(event);
}
