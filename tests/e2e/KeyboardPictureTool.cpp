// Writes the on-screen keyboard that the core draws for the settings of a folder, with the key
// map they name, shifted by a number of octaves, as a binary PPM: the end-to-end tests hold a
// screenshot against it pixel for pixel, and the pictures of the PC keys in docs/ are made
// from it. A legends file, one "<virtual-key code in hex> <legend>" a line, gives the legends of
// a layout in place of the Japanese ones; those without a glyph of our own are drawn with the
// program's font.
#include "display/CFontLegendRasterizer.h"
#include "display/CKeyMapLibrary.h"
#include "display/CKeyboardModel.h"
#include "display/CLayoutLegends.h"
#include "display/CSurface.h"
#include "settings/CSettings.h"
#include "tests/e2e/PpmFile.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

std::optional<CLayoutLegends> ReadLegends(const char* path) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    CLayoutLegends legends = CLayoutLegends::Empty();
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        unsigned vk = 0;
        std::string text;
        if (fields >> std::hex >> vk >> text) {
            legends.Set(vk, text);
        }
    }
    return legends;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: %s <folder with dulcora.ini> <octaves> <output.ppm> [legends]\n",
                     argv[0]);
        return 2;
    }
    // The font's glyphs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const CSettings settings{std::string(argv[1])};
    CFontLegendRasterizer rasterizer;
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
    keys.SetNoteNames(NoteNameStyleFromInt(settings.NoteNames));
    keys.SetLegendRasterizer(&rasterizer);
    if (argc == 5) {
        std::optional<CLayoutLegends> legends = ReadLegends(argv[4]);
        if (!legends) {
            std::fprintf(stderr, "cannot read the legends file %s\n", argv[4]);
            return 1;
        }
        keys.SetLayoutLegends(std::move(*legends));
    }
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
