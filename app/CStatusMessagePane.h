#pragma once

#include <QLabel>

/// The message pane of the status bar. The window has a fixed size, so a text wider than the
/// pane is drawn cut with an ellipsis; the whole text is its tooltip.
class CStatusMessagePane : public QLabel {
    Q_OBJECT
public:
    explicit CStatusMessagePane(QWidget* parent);

    /// Shows `text` and keeps `whole` as the tooltip.
    void SetMessage(const QString& text, const QString& whole);
    /// The text as the pane draws it.
    QString ShownText() const;

    /// The pane takes the room that is left; a long text never widens the window.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
