#include "display/CMidiDatWnd.h"

CMidiDatWnd::CMidiDatWnd(const CSettings& settings) : m_page(settings) {
    setWindowTitle(QStringLiteral("Midi Status"));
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
