/*
 * Scales a main window from measurements stored when the object is built, so repeated changes of
 * zoom never pile up rounding errors. Apply first sets the zoom shared through DialogUnits and
 * DialogFonts and the application's font, then resizes the view, the tool bar and the status
 * panes. Only then does it call the fit callback and shift the frame back on screen, since both
 * depend on the final sizes. Fits works from the current frame size instead, so it relies on
 * m_nZoom matching what is displayed.
 */
#include "app/CWindowZoom.h"

#include "app/CToolBarPictures.h"
#include "display/CBufferedWnd.h"
#include "framework/DialogFonts.h"
#include "framework/DialogUnits.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>

namespace {

int Scaled(int length, int percent) {
    // Halves round away from zero: 15 at 150 % is 22.5 and becomes 23.
    return static_cast<int>(std::lround(length * percent / 100.0));
}

QSize Scaled(QSize size, int percent) {
    return {Scaled(size.width(), percent), Scaled(size.height(), percent)};
}

// A bound of a widget's size at the zoom; no bound stays none.
int ScaledBound(int length, int percent) {
    // QWIDGETSIZE_MAX is Qt's mark for no bound and must stay exact; 16777215 × 150 would also
    // overflow an int.
    return length == QWIDGETSIZE_MAX ? length : Scaled(length, percent);
}

} // namespace

CWindowZoom::CWindowZoom(QMainWindow& frame, QWidget& view, QToolBar& toolBar,
                         std::function<void()> fit)
    : m_frame(frame), m_view(view), m_toolBar(toolBar), m_fit(std::move(fit)),
      m_appFont(QApplication::font()), m_viewSize(view.size()) {
    // Only direct children are recorded, and only those that exist now, so the view must be filled
    // and laid out at 100 % before this runs.
    for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        m_places.push_back({child, child->geometry(), child->minimumSize(), child->maximumSize()});
    }
}

CWindowZoom::~CWindowZoom() {
    // These three settings are application-wide and would outlive this object.
    DialogUnits::SetZoom(100);
    DialogFonts::SetZoom(100);
    QApplication::setFont(m_appFont);
}

bool CWindowZoom::Fits(int percent) const {
    const QScreen* screen = m_frame.screen();
    if (screen == nullptr) {
        return percent == 100;
    }
    // The window's decorations keep their size; its contents grow with the zoom.
    const QSize decorations = m_frame.frameGeometry().size() - m_frame.size();
    // A frame 900 wide at 150 %, asked about 200 %, is reckoned as 900 × 200 / 150 = 1200.
    const QSize contents = m_frame.size() * (static_cast<double>(percent) / m_nZoom);
    const QSize needed = contents + decorations;
    const QSize available = screen->availableGeometry().size();
    return needed.width() <= available.width() && needed.height() <= available.height();
}

void CWindowZoom::Apply(int percent) {
    // Read before anything is resized, so that KeepOnScreen starts from the corner the user last
    // saw.
    const QPoint topLeft = m_frame.pos();
    // Set before ZoomStatusPanes, which reads it for the margin. Nothing here checks the size;
    // callers ask Fits first.
    m_nZoom = percent;
    DialogUnits::SetZoom(percent);
    DialogFonts::SetZoom(percent);
    // 100 % takes the very font of the start, so that it is drawn as it always was.
    QFont font = m_appFont;
    // pointSizeF() is -1 for a font sized in pixels, which the other branch scales by its pixel
    // size.
    if (percent != 100 && font.pointSizeF() > 0) {
        font.setPointSizeF(m_appFont.pointSizeF() * percent / 100.0);
    } else if (percent != 100) {
        font.setPixelSize(Scaled(m_appFont.pixelSize(), percent));
    }
    QApplication::setFont(font);
    ZoomView(percent);
    ZoomToolBar(percent);
    ZoomStatusPanes(font);
    m_fit();
    KeepOnScreen(topLeft);
}

void CWindowZoom::ZoomView(int percent) {
    m_view.setFont(DialogFonts::UiGothic());
    m_view.setFixedSize(Scaled(m_viewSize, percent));
    for (const Place& place : m_places) {
        if (place.widget == nullptr) {
            continue;
        }
        const QRect& base = place.geometry;
        // Corner and size are rounded separately, so a right edge can be a pixel off: x 15 and
        // width 15 at 150 % end at 23 + 23 = 46, not 45.
        const QPoint topLeft(Scaled(base.x(), percent), Scaled(base.y(), percent));
        if (auto* picture = qobject_cast<CBufferedWnd*>(place.widget)) {
            // The keyboard and the LCD size themselves to their pictures.
            picture->SetZoom(percent);
            picture->move(topLeft);
        } else {
            // A height fixed in pixels, as the combo boxes have, grows with the font too.
            place.widget->setMinimumSize(Scaled(place.minimum, percent));
            // Both bounds come before setGeometry, which clamps to them: a maximum height still at
            // 20 would cut a height of 30 back to 20.
            place.widget->setMaximumSize(ScaledBound(place.maximum.width(), percent),
                                         ScaledBound(place.maximum.height(), percent));
            place.widget->setGeometry(QRect(topLeft, Scaled(base.size(), percent)));
        }
    }
}

void CWindowZoom::ZoomToolBar(int percent) {
    m_toolBar.setIconSize(CToolBarPictures::Size(percent));
    const qreal ratio = m_frame.devicePixelRatioF();
    for (QAction* action : m_toolBar.actions()) {
        // Actions without this property, such as separators, keep what they have.
        const QVariant picture = action->property("toolBarPicture");
        if (!picture.isValid()) {
            continue;
        }
        const auto which = static_cast<CToolBarPictures::Picture>(picture.toInt());
        action->setIcon(percent == 100 ? QIcon(CToolBarPictures::Draw(which))
                                       : QIcon(CToolBarPictures::Draw(which, percent, ratio)));
    }
}

void CWindowZoom::ZoomStatusPanes(const QFont& font) {
    // The panes learn of the new font only later.
    const QFontMetrics metrics(font);
    for (QLabel* pane : m_frame.statusBar()->findChildren<QLabel*>()) {
        const QVariant widest = pane->property("widestText");
        if (widest.isValid()) {
            pane->setMinimumWidth(metrics.horizontalAdvance(widest.toString()) +
                                  Scaled(8, m_nZoom));
        }
    }
}

void CWindowZoom::KeepOnScreen(QPoint topLeft) {
    // Moved first, so that the screen and the frame geometry read below belong to the restored
    // corner.
    m_frame.move(topLeft);
    const QScreen* screen = m_frame.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect frame = m_frame.frameGeometry();
    // Moved back only as far as the right and bottom edges ask, never past the left and top.
    const int x =
        std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1));
    // right() and bottom() are the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
    // frame 1400 wide at 800 goes to 1919 - 1400 + 1 = 520. The maximum is taken last, so an
    // oversized frame keeps its left and top edges visible.
    const int y =
        std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1));
    m_frame.move(topLeft + QPoint(x - frame.left(), y - frame.top()));
}
