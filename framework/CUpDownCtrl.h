#pragma once

#include <QTimer>
#include <QWidget>

/// A horizontal up-down control without a buddy: the left arrow steps the position towards the
/// lower end of the range, the right arrow towards the upper end, one at a time, without
/// wrapping. Every step, also one at a bound that leaves the position as it is, is reported as
/// kThumbPosition, repeating while the arrow is held; letting go reports kEndScroll.
class CUpDownCtrl : public QWidget {
    Q_OBJECT

public:
    /// The codes of the horizontal scroll notifications the control sends.
    enum ScrollCode : int { kThumbPosition = 4, kEndScroll = 8 };

    /// The two arrows share the control's size equally, however small the view makes it.
    explicit CUpDownCtrl(QWidget* parent = nullptr);

    /// The ends may come in either order ("upper" below "lower" makes the right arrow count
    /// down) and may be negative. The position is kept within them.
    void SetRange(int lower, int upper);
    /// A position outside the range is set to the nearer end.
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }

    /// The size of the control panel's up-down controls, 25 × 12 dialog units.
    QSize sizeHint() const override;

signals:
    void scrolled(int code, int pos);

private:
    void Press(int direction);
    void Release();
    void Step();
    int Clamp(int pos) const;

    QTimer m_repeatTimer;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    int m_nDirection = 0;
};
