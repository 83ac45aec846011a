/*
 * Builds the submenu of window sizes and turns its clicks and shortcut keys into calls on
 * CWindowZoom. Size items and steps both end in Choose, which applies and saves a size only if it
 * is new and fits, then has ShowSizes bring the items in line with the real state. The constructor
 * applies the saved size without writing the settings. The size items must stay the menu's first
 * actions, in the order of kZooms, because Item finds them by position.
 */
#include "app/CZoomMenu.h"

#include "app/CWindowZoom.h"
#include "settings/CSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusTipEvent>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

QString FitsTip(int percent) {
    return QStringLiteral("ウィンドウを %1 % の大きさで表示する").arg(percent);
}

const QString kTooLargeTip = QStringLiteral("この画面には大きすぎます。");

} // namespace

// The view menu becomes the parent and deletes this object; the window, settings and zoom are held
// by reference and must outlive it.
CZoomMenu::CZoomMenu(QMenu& viewMenu, QWidget& window, CSettings& settings, CWindowZoom& zoom)
    : QObject(&viewMenu), m_window(window), m_settings(settings), m_zoom(zoom) {
    m_pMenu = viewMenu.addMenu(QStringLiteral("サイズ(&Z)"));
    m_pMenu->setObjectName(QStringLiteral("zoomMenu"));
    // The group is exclusive by default, so checking one size unchecks the others.
    auto* group = new QActionGroup(m_pMenu);
    for (int percent : CWindowZoom::kZooms) {
        QAction* item = m_pMenu->addAction(QStringLiteral("%1 %").arg(percent));
        item->setCheckable(true);
        item->setData(percent);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, percent] { Choose(percent); });
    }
    m_pMenu->addSeparator();
    m_pZoomIn = m_pMenu->addAction(QStringLiteral("拡大(&I)"));
    // Qt matches the keypad's + and - to these as well.
    m_pZoomIn->setShortcuts({QKeySequence(Qt::ControlModifier | Qt::Key_Plus),
                             QKeySequence(Qt::ControlModifier | Qt::Key_Equal)});
    m_pZoomIn->setStatusTip(QStringLiteral("ウィンドウを一段大きく表示する"));
    m_pZoomOut = m_pMenu->addAction(QStringLiteral("縮小(&O)"));
    m_pZoomOut->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Minus));
    m_pZoomOut->setStatusTip(QStringLiteral("ウィンドウを一段小さく表示する"));
    // The keys work with the menu closed, wherever the window has the keyboard; they stay
    // enabled at the ends, so that a step too far does not fall through and play a note.
    window.addAction(m_pZoomIn);
    window.addAction(m_pZoomOut);
    connect(m_pZoomIn, &QAction::triggered, this, [this] { Step(1); });
    connect(m_pZoomOut, &QAction::triggered, this, [this] { Step(-1); });
    // The screen may have changed since: the window moved, or its resolution did.
    connect(m_pMenu, &QMenu::aboutToShow, this, &CZoomMenu::ShowSizes);
    m_pMenu->installEventFilter(this);

    // The saved size, or the largest below it that the screen holds.
    const int saved = ValidZoom(settings.Zoom);
    int start = 100;
    for (int percent : CWindowZoom::kZooms) {
        // The sizes ascend, so the last match wins: with 250 saved and room for no more than 200,
        // start ends at 200. The setting keeps 250, which can return on a larger screen. If
        // nothing fits, 100 remains.
        if (percent <= saved && m_zoom.Fits(percent)) {
            start = percent;
        }
    }
    if (start != 100) {
        m_zoom.Apply(start);
    }
    ShowSizes();
}

QAction* CZoomMenu::Item(int percent) const {
    const auto* zoom =
        std::find(std::begin(CWindowZoom::kZooms), std::end(CWindowZoom::kZooms), percent);
    if (zoom == std::end(CWindowZoom::kZooms)) {
        return nullptr;
    }
    // The position in kZooms doubles as the index in the menu: 200 is at 2, the third action.
    return m_pMenu->actions().value(static_cast<int>(zoom - std::begin(CWindowZoom::kZooms)));
}

bool CZoomMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pMenu && event->type() == QEvent::MouseMove) {
        const QAction* item =
            m_pMenu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (item != nullptr && !item->isEnabled()) {
            // sendEvent delivers before it returns, so the event can live on the stack.
            QStatusTipEvent tip(item->statusTip());
            QCoreApplication::sendEvent(&m_window, &tip);
        }
    }
    // The move is passed on, so the menu still tracks the pointer as usual.
    return QObject::eventFilter(watched, event);
}

int CZoomMenu::ValidZoom(int percent) {
    const bool known = std::find(std::begin(CWindowZoom::kZooms), std::end(CWindowZoom::kZooms),
                                 percent) != std::end(CWindowZoom::kZooms);
    // An unknown value is not rounded to a neighbour: 175 gives 100, not 150.
    return known ? percent : 100;
}

void CZoomMenu::Choose(int percent) {
    // Fit is tested again here because the shortcuts arrive without the menu having been opened,
    // when the items' enabled state may be out of date.
    if (percent != m_zoom.Zoom() && m_zoom.Fits(percent)) {
        m_zoom.Apply(percent);
        m_settings.Zoom = percent;
        Save();
    }
    // Needed even when nothing was applied: the click has already moved the check mark, and this
    // puts it back on the size in use.
    ShowSizes();
}

void CZoomMenu::Step(int direction) {
    // Relies on the current zoom being one of kZooms, as the constructor and Choose ensure.
    const auto* current =
        std::find(std::begin(CWindowZoom::kZooms), std::end(CWindowZoom::kZooms), m_zoom.Zoom());
    const auto next = (current - std::begin(CWindowZoom::kZooms)) + direction;
    // From 200 at index 2, a step up gives index 3, 250; from 300 it gives 5, past the end, and
    // nothing happens. A next size that does not fit is turned down by Choose, not skipped.
    if (next >= 0 && next < static_cast<std::ptrdiff_t>(std::size(CWindowZoom::kZooms))) {
        Choose(CWindowZoom::kZooms[next]);
    }
}

void CZoomMenu::ShowSizes() {
    for (int percent : CWindowZoom::kZooms) {
        QAction* item = Item(percent);
        // The size in use counts as fitting even if the screen has since shrunk, so the checked
        // item is never disabled.
        const bool fits = percent == m_zoom.Zoom() || m_zoom.Fits(percent);
        item->setEnabled(fits);
        item->setStatusTip(fits ? FitsTip(percent) : kTooLargeTip);
        item->setChecked(percent == m_zoom.Zoom());
    }
}

void CZoomMenu::Save() {
    const SaveResult result = m_settings.Save();
    // A failed save only warns: the new size stays on screen and in m_settings for this run.
    if (!result.ok) {
        // Both texts go into one arg() call, so a "%2" within the path is not taken for a
        // placeholder.
        QMessageBox::warning(
            &m_window, QStringLiteral("Dulcora"),
            QStringLiteral("設定を保存できませんでした。\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(QString::fromStdString(m_settings.iniPath)),
                     QString::fromStdString(result.reason)));
    }
}
