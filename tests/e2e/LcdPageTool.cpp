// Writes the LCD page that the core draws for the settings of a folder as a binary PPM, so the
// end-to-end tests can hold a screenshot of the program against it pixel for pixel.
#include "display/CLcdPage.h"
#include "display/CSurface.h"
#include "settings/CSettings.h"
#include "tests/e2e/PpmFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder with dulcora.ini> <output.ppm>\n", argv[0]);
        return 2;
    }
    const CSettings settings{std::string(argv[1])};
    CLcdPage page(settings);
    const CSurface image = page.Compose(static_cast<uint32_t>(settings.DispColor));

    return WritePpm(image, argv[2]) ? 0 : 1;
}
