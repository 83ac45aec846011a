/*
 * Shows the routing mode as a word in a label, read afresh from the settings on each refresh.
 * Nothing here listens for changes, so Refresh has to be called after the settings change.
 */
#include "app/CRoutingIndicator.h"

#include "sequencer/CNoteRouting.h"

#include <QLabel>

#include <algorithm>

namespace {

const QString kSplit = QStringLiteral("SPLIT");
const QString kLayer = QStringLiteral("LAYER");

} // namespace

CRoutingIndicator::CRoutingIndicator(QLabel* pane, const CSettings& settings, QObject* parent)
    : QObject(parent), m_pane(pane), m_settings(settings) {
    // Wide enough for either word, so the panes beside it never move.
    const QFontMetrics metrics = m_pane->fontMetrics();
    // The 8 pixels leave room around the word; a larger minimum already set is kept.
    m_pane->setMinimumWidth(std::max({m_pane->minimumWidth(), metrics.horizontalAdvance(kSplit) + 8,
                                      metrics.horizontalAdvance(kLayer) + 8}));
    Refresh();
}

void CRoutingIndicator::Refresh() {
    const CNoteRouting::Mode mode = CNoteRouting(m_settings).GetMode();
    m_pane->setText(mode == CNoteRouting::Mode::Layer ? kLayer : kSplit);
    m_pane->setEnabled(mode != CNoteRouting::Mode::None);
}
