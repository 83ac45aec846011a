#pragma once

#include <QObject>

class CSettings;
class QLabel;

/// Keeps the status bar's routing pane in step with the settings: "SPLIT" while the keys are
/// split, "LAYER" while they are layered, "SPLIT" dimmed while neither.
class CRoutingIndicator : public QObject {
    Q_OBJECT
public:
    CRoutingIndicator(QLabel* pane, const CSettings& settings, QObject* parent);

    void Refresh();

private:
    QLabel* m_pane;
    const CSettings& m_settings;
};
