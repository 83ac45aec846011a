/*
 * Shows the LCD page as a fixed-size child widget, composed on each paint event with the current
 * backlight, which the zoom uses too.
 */
#include "display/CMidiDatWnd.h"

#include "display/ZoomedPictures.h"

CMidiDatWnd::CMidiDatWnd(const CSettings& settings) : m_page(settings) {
    setWindowTitle(QStringLiteral("Midi Status"));
    // Qt then skips erasing the background, so painting must cover the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMidiDatWnd::CreateDisplay(QWidget* parent, int top, int left) {
    setParent(parent);
    setGeometry(left, top, CLcdPage::kWidth, CLcdPage::kHeight);
    setFixedSize(CLcdPage::kWidth, CLcdPage::kHeight);
    show();
}

void CMidiDatWnd::paintEvent(QPaintEvent*) {
    PaintImage(m_page.Compose(m_crBack));
}

CSurface CMidiDatWnd::ZoomForDevice(const CSurface& picture, int cx, int cy) const {
    return ZoomLcdPage(picture, CSurface::FromColorRef(m_crBack), cx, cy);
}
