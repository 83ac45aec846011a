/*
 * Turns a legend into a grid of ink cells. The text is drawn black on white on a scratch canvas,
 * the box around the dark pixels is found, and that box is copied row by row. Results are kept by
 * text alone, which suffices because the font is set once in the constructor.
 */
#include "display/CFontLegendRasterizer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

CFontLegendRasterizer::CFontLegendRasterizer() : m_font(QStringLiteral("IPAGothic")) {
    m_font.setPixelSize(kPixelSize);
    m_font.setStyleStrategy(QFont::NoAntialias);
    m_font.setHintingPreference(QFont::PreferNoHinting);
}

LegendInk CFontLegendRasterizer::Rasterize(std::string_view text) {
    const auto drawn = m_drawn.find(text);
    if (drawn != m_drawn.end()) {
        return drawn->second;
    }
    const QString legend = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(m_font);
    // The text starts at (1, 1), so the two extra pixels leave a margin of one on each side.
    const int width = std::max(1, metrics.horizontalAdvance(legend) + 2);
    const int height = metrics.height() + 2;
    QImage canvas(width, height, QImage::Format_Grayscale8);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        painter.setFont(m_font);
        painter.setPen(Qt::black);
        painter.drawText(1, 1 + metrics.ascent(), legend);
    }
    // The box of the ink, so that the keyboard places the legend by what it shows.
    int left = width;
    // Stays -1 when no pixel is dark, which marks a legend without ink.
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = canvas.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    LegendInk ink;
    // A text without ink, such as a space, skips the copy and is remembered too.
    if (right >= 0) {
        // Both edges belong to the box: ink in columns 3 to 7 is 5 cells wide.
        ink.width = right - left + 1;
        ink.height = bottom - top + 1;
        ink.cells.resize(static_cast<std::size_t>(ink.width * ink.height));
        for (int y = 0; y < ink.height; ++y) {
            const uchar* row = canvas.constScanLine(top + y);
            for (int x = 0; x < ink.width; ++x) {
                ink.cells[static_cast<std::size_t>(y * ink.width + x)] = row[left + x] < 128;
            }
        }
    }
    return m_drawn.emplace(std::string(text), ink).first->second;
}
