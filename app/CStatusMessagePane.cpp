/*
 * Keeps the full text in the label and cuts it only while painting, so a change of width or font
 * needs no new message.
 */
#include "app/CStatusMessagePane.h"

#include <QPainter>

void CStatusMessagePane::SetMessage(const QString& text, const QString& whole) {
    setText(text);
    setToolTip(whole);
}

QString CStatusMessagePane::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void CStatusMessagePane::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), alignment().toInt(), ShownText());
}
