#include "display/CDulcoraWnd.h"

#include <QApplication>
#include <QMouseEvent>

CDulcoraWnd::CDulcoraWnd()
    : m_layoutWatcher([this](CLayoutLegends legends) { SetLayoutLegends(std::move(legends)); }) {
    m_keys.SetLegendRasterizer(&m_rasterizer);
    setWindowTitle(QStringLiteral("Midi Keyboad"));
    qApp->installEventFilter(this);
}

bool CDulcoraWnd::CreateKeyboard(QWidget* parent, INoteSink& view, int top, int left) {
    m_keys.SetView(&view);
    setParent(parent);
    setGeometry(left, top, m_keys.WindowWidth(), m_keys.ImageHeight());
    setFixedSize(m_keys.WindowWidth(), m_keys.ImageHeight());
    show();
    return true;
}

bool CDulcoraWnd::event(QEvent* event) {
    // Sent to every widget of a window that loses the activation: to another program, or to a
    // dialog of ours whose loop does not pass keys to the view.
    if (event->type() == QEvent::WindowDeactivate) {
        ReleaseAllKeys();
    }
    return CBufferedWnd::event(event);
}

bool CDulcoraWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationDeactivate) {
        ReleaseAllKeys();
    } else if (event->type() == QEvent::Show && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
        // A menu or a list takes the keyboard and the mouse until it closes, key-ups and the
        // button release included.
        ReleaseAllKeys();
    }
    return CBufferedWnd::eventFilter(watched, event);
}

void CDulcoraWnd::paintEvent(QPaintEvent*) {
    PaintImage(m_keys.Compose());
}

void CDulcoraWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = PicturePoint(event->position());
    m_keys.OnLButtonDown(point.x(), point.y());
    update();
    if (m_keys.GetMouseKind() != CKeyboardModel::kNone) {
        emit notePressed(m_keys.NoteFromKey(m_keys.GetMouseKey(), m_keys.GetMouseKind()));
    }
}

void CDulcoraWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a quick pair plays like the first.
    mousePressEvent(event);
}

void CDulcoraWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_keys.OnLButtonUp();
    update();
}

void CDulcoraWnd::leaveEvent(QEvent* event) {
    // While the button is down Qt holds the leave back until the release, so a leave with a key
    // still held means a popup or another program took the grab, keyboard included.
    if (m_keys.GetMouseKind() != CKeyboardModel::kNone) {
        ReleaseAllKeys();
    }
    CBufferedWnd::leaveEvent(event);
}

void CDulcoraWnd::ReleaseAllKeys() {
    m_keys.ReleaseAllKeys();
    m_keysDown.Clear();
    update();
}

void CDulcoraWnd::SetZoom(int percent) {
    ReleaseAllKeys();
    CBufferedWnd::SetZoom(percent);
}

void CDulcoraWnd::OnPlayedNote(int note, bool sounding) {
    m_keys.MarkPlayedNote(note, sounding);
    update();
}

void CDulcoraWnd::ClearPlayedNotes() {
    m_keys.ClearPlayedNotes();
    update();
}

void CDulcoraWnd::MarkNote(int note, bool down) {
    m_keys.MarkNote(note, down);
    update();
}
