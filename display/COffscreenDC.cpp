/*
 * Forwards a copy to the target that BeginBlt set, if any.
 */
#include "display/COffscreenDC.h"

void COffscreenDC::Blt(int x, int y, int cx, int cy, int xSrc, int ySrc, RasterOp rop) const {
    if (m_pTarget != nullptr) {
        m_pTarget->BitBlt(x, y, cx, cy, m_bitmap, xSrc, ySrc, rop);
    }
}
