#pragma once

#include <QPixmap>

/// The nine 16 × 15 pictures of the tool bar, drawn in code so they stay crisp and need no files.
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
        kOpen
    };
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 15;

    static QPixmap Draw(Picture picture);
};
