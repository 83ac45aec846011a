#pragma once

#include <QPixmap>

/// The ten 16 × 15 pictures of the tool bar, drawn in code so they stay crisp and need no files.
class CToolBarPictures {
public:
    enum Picture {
        kSave,
        kRecord,
        kPlay,
        kStop,
        kAllSoundOff,
        kSettings,
        kAlwaysOnTop,
        kHelp,
        kOpen,
        kTakePhrase
    };
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 15;

    static QPixmap Draw(Picture picture);
    /// The picture for a tool bar zoomed to `percent` on a screen of `ratio` device pixels per
    /// pixel: its pixels enlarged as blocks (nearest neighbour), so it stays as crisp.
    static QPixmap Draw(Picture picture, int percent, qreal ratio);
    /// The size of the pictures in a tool bar zoomed to `percent`.
    static QSize Size(int percent);
};
