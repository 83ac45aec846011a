#pragma once

// The end-to-end tools' pictures: a surface written as a binary PPM, which ImageMagick reads.

#include "display/CSurface.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

/// Writes `image` to `path`; false, with the reason on standard error, when it cannot.
inline bool WritePpm(const CSurface& image, const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.Width() << ' ' << image.Height() << "\n255\n";
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const uint32_t pixel = image.Pixel(x, y);
            const char rgb[3] = {static_cast<char>(pixel >> 16 & 0xffu),
                                 static_cast<char>(pixel >> 8 & 0xffu),
                                 static_cast<char>(pixel & 0xffu)};
            out.write(rgb, sizeof rgb);
        }
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}
