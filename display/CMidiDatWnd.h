#pragma once

#include "display/CBufferedWnd.h"
#include "display/CLcdPage.h"
#include "display/IRepaintRequest.h"

#include <cstdint>

class CSettings;

/// The LCD status display: the current channel's values while idle, tempo, bar and beat while
/// the sequencer runs; painted anew from the settings on every repaint.
class CMidiDatWnd : public CBufferedWnd, public IRepaintRequest {
    Q_OBJECT

public:
    explicit CMidiDatWnd(const CSettings& settings);

    /// Places the display at (left, top) of parent, 230 × 80, and shows it.
    void CreateDisplay(QWidget* parent, int top, int left);
    void RequestRepaint() override { update(); }

    /// Backlight colour as a COLORREF (0x00BBGGRR); its writers ask for the repaint.
    uint32_t m_crBack = 0xFFFFFF;

protected:
    QSize BaseSize() const override { return {CLcdPage::kWidth, CLcdPage::kHeight}; }
    /// Square dots of one size on the backlight, whatever the zoom.
    CSurface ZoomForDevice(const CSurface& picture, int cx, int cy) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    CLcdPage m_page;
};
