#pragma once

#include <QLabel>

/// The message pane of the status bar. The window has a fixed size, so a text wider than the
/// pane is drawn cut with an ellipsis; the whole text is its tooltip.
class CStatusMessagePane : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    /// Shows `text` and keeps `whole` as the tooltip.
    void SetMessage(const QString& text, const QString& whole);
    /// The text as the pane draws it.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
