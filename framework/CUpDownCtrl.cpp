/*
 * Moves one integer within a range by two arrow buttons and reports it through the scrolled
 * signal. A press sets the direction, steps at once and starts a timer, whose ticks step again
 * until the release stops it and reports the end. SetRange and SetPos change the position without
 * a signal.
 */
#include "framework/CUpDownCtrl.h"

#include "framework/DialogUnits.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace {

// The delays of a held arrow, as Qt's own auto-repeating buttons have them.
constexpr int kRepeatDelayMs = 300;
constexpr int kRepeatIntervalMs = 100;

QToolButton* MakeArrowButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    // With Ignored the layout disregards the button's size hints, so the arrows can shrink with
    // the control.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}

} // namespace

CUpDownCtrl::CUpDownCtrl(QWidget* parent) : QWidget(parent) {
    QToolButton* downButton = MakeArrowButton(Qt::LeftArrow, this);
    QToolButton* upButton = MakeArrowButton(Qt::RightArrow, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(downButton);
    layout->addWidget(upButton);

    // Qt's own auto-repeat would also repeat the release, so the repeat is driven here and a
    // release is a release.
    connect(downButton, &QToolButton::pressed, this, [this] { Press(-1); });
    connect(upButton, &QToolButton::pressed, this, [this] { Press(+1); });
    connect(downButton, &QToolButton::released, this, &CUpDownCtrl::Release);
    connect(upButton, &QToolButton::released, this, &CUpDownCtrl::Release);
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] {
        // Only the first tick waits the longer delay: an arrow held for 550 ms steps at 0, 300,
        // 400 and 500 ms.
        m_repeatTimer.setInterval(kRepeatIntervalMs);
        Step();
    });
}

void CUpDownCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = Clamp(m_nPos);
}

void CUpDownCtrl::SetPos(int pos) {
    m_nPos = Clamp(pos);
}

QSize CUpDownCtrl::sizeHint() const {
    return DialogUnits::ToPixels(QSize(25, 12));
}

void CUpDownCtrl::Press(int direction) {
    m_nDirection = direction;
    Step();
    m_repeatTimer.start(kRepeatDelayMs);
}

void CUpDownCtrl::Release() {
    m_repeatTimer.stop();
    m_nDirection = 0;
    emit scrolled(kEndScroll, m_nPos);
}

void CUpDownCtrl::Step() {
    // Turns an arrow's direction into a sign for either order of the ends: after SetRange(10, 0)
    // the right arrow takes 5 to 4.
    const int towardsUpper = m_nUpper >= m_nLower ? 1 : -1;
    m_nPos = Clamp(m_nPos + m_nDirection * towardsUpper);
    emit scrolled(kThumbPosition, m_nPos);
}

int CUpDownCtrl::Clamp(int pos) const {
    // std::clamp requires its lower bound first, so reversed ends are sorted here.
    return std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
}
