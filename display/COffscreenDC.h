#pragma once

#include "display/CSurface.h"

/// A picture that copies rectangles of itself onto the target of a paint pass.
class COffscreenDC {
public:
    explicit COffscreenDC(CSurface picture) : m_bitmap(std::move(picture)) {}

    const CSurface& Picture() const { return m_bitmap; }

    /// Makes pTarget the surface that Blt draws into, until EndBlt.
    void BeginBlt(CSurface* pTarget) { m_pTarget = pTarget; }
    /// Copies the cx × cy rectangle at (xSrc, ySrc) of the picture to (x, y) of the target;
    /// nothing outside BeginBlt and EndBlt.
    void Blt(int x, int y, int cx, int cy, int xSrc, int ySrc, RasterOp rop) const;
    void EndBlt() { m_pTarget = nullptr; }

private:
    CSurface m_bitmap;
    CSurface* m_pTarget = nullptr;
};
