#pragma once

#include "display/CSurface.h"

#include <QWidget>

/// Base of the custom-painted windows: a paint pass composes the whole image in the core and
/// hands it to the screen in one transfer, so no partial picture is ever visible.
class CBufferedWnd : public QWidget {
    Q_OBJECT

public:
    explicit CBufferedWnd(QWidget* parent = nullptr);

protected:
    /// Draws image at (0, 0) with one drawImage; scaled screens enlarge its pixels as blocks.
    void PaintImage(const CSurface& image);
};
