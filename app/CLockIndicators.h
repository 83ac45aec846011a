#pragma once

#include <QObject>

class QLabel;
class QTimer;

/// Keeps the "CAP", "NUM" and "SCRL" panes in step with the keyboard's lock lights, where the
/// window system tells them (XKB on X11); elsewhere the panes stay dimmed.
class CLockIndicators : public QObject {
    Q_OBJECT
public:
    CLockIndicators(QLabel* capsLock, QLabel* numLock, QLabel* scrollLock, QObject* parent);

private:
    void Refresh();

    QLabel* m_capsLock;
    QLabel* m_numLock;
    QLabel* m_scrollLock;
    QTimer* m_timer;
};
