// Writes the on-screen keyboard that the core draws for the settings of a folder, with the key
// map they name, shifted by a number of octaves, as a binary PPM: the end-to-end tests hold a
// screenshot against it pixel for pixel, and the pictures of the PC keys in docs/ are made
// from it.
#include "display/CKeyMapLibrary.h"
#include "display/CKeyboardModel.h"
#include "display/CSurface.h"
#include "settings/CSettings.h"
#include "tests/e2e/PpmFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder with dulcora.ini> <octaves> <output.ppm>\n",
                     argv[0]);
        return 2;
    }
    const CSettings settings{std::string(argv[1])};
    CKeyboardModel keys;
    keys.SetOctaves(6);
    keys.SetLeftKey(0, settings.LeftKey0);
    keys.SetLeftKey(1, settings.LeftKey1);
    keys.SetShowPcKeys(settings.ShowPcKeys != 0);
    CKeyMap map;
    const CKeyMapFile::Result loaded = CKeyMapLibrary(settings.iniPath).Load(settings.KeyMap, map);
    if (!loaded) {
        std::fprintf(stderr, "the key map %s cannot be read: line %d: %s\n",
                     settings.KeyMap.c_str(), loaded.line, loaded.reason.c_str());
        return 1;
    }
    keys.SetKeyMap(std::move(map));
    const int octaves = std::atoi(argv[2]);
    const int step = octaves < 0 ? -1 : 1;
    for (int i = 0; i != octaves; i += step) {
        if (!keys.ShiftOctave(step)) {
            std::fprintf(stderr, "the manuals cannot be shifted by %d octaves\n", octaves);
            return 1;
        }
    }
    const CSurface image = keys.Compose();

    return WritePpm(image, argv[3]) ? 0 : 1;
}
