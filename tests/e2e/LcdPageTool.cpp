// Writes the LCD page that the core draws for the settings of a folder as a binary PPM, so the
// end-to-end tests can hold a screenshot of the program against it pixel for pixel.
#include "display/CLcdPage.h"
#include "display/CSurface.h"
#include "settings/CSettings.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder with dulcora.ini> <output.ppm>\n", argv[0]);
        return 2;
    }
    const CSettings settings{std::string(argv[1])};
    CLcdPage page(settings);
    const CSurface image = page.Compose(static_cast<uint32_t>(settings.DispColor));

    std::ofstream out(argv[2], std::ios::binary);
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
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
