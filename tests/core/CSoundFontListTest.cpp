/*
 * Checks which SoundFonts are found in a set of folders, where those folders are by default, and
 * in what order audio outputs are tried. The search tests build real folders, files and symbolic
 * links under the working directory and remove old ones first, so a rerun starts from the same
 * state. Files get different sizes, so that an entry's size tells which file it was taken from.
 * The folder and driver tests only compare returned lists.
 */
#include "midi/CSoundFontList.h"
#include "midi/AudioDrivers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the file has its full size on disk
// before any search runs.
void WriteBytes(const fs::path& path, std::size_t count) {
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

std::vector<std::string> Names(const std::vector<CSoundFontList::Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

} // namespace

TEST(CSoundFontList, ListsTheSoundFontsOfEveryFolderByNameAndEachFileOnce) {
    const fs::path root = fs::current_path() / "fonts";
    fs::remove_all(root);
    const fs::path system = root / "sf2";
    const fs::path user = root / "user";
    fs::create_directories(system);
    fs::create_directories(user);
    WriteBytes(system / "TimGM6mb.sf2", 6);
    WriteBytes(system / "Piano.SF3", 3);
    WriteBytes(system / "readme.txt", 1);
    WriteBytes(system / "broken.sf2.bak", 1);
    // A directory with a fitting name must not be listed, nor the link below whose target is
    // missing. Piano.SF3 shows that the extension's case does not matter.
    fs::create_directories(system / "folder.sf2");
    // Debian's default-GM.sf2 links to the font it names, which is listed once, by its own name
    // even where the link's sorts first.
    fs::create_symlink(system / "TimGM6mb.sf2", system / "default-GM.sf2");
    fs::create_symlink(system / "TimGM6mb.sf2", system / "A-default.sf2");
    fs::create_symlink(system / "missing.sf2", system / "dangling.sf2");
    WriteBytes(user / "Game.sf3", 12);
    // Debian keeps its .sf3 fonts elsewhere and links them in under their own names, beside
    // the links of its alternatives.
    const fs::path package = root / "package";
    fs::create_directories(package);
    WriteBytes(package / "Mono.sf3", 23);
    fs::create_symlink(package / "Mono.sf3", system / "Mono.sf3");
    fs::create_symlink(package / "Mono.sf3", system / "Alternative.sf3");
    // A link in one folder to a font in another must not list it twice, so Piano.SF3 stays a
    // single entry.
    fs::create_symlink(system / "Piano.SF3", user / "Alias.sf3");

    const auto entries = CSoundFontList::Find({system, root / "no such folder", user});
    // The result is one list sorted by name across the folders: Game.sf3 comes first although its
    // folder is searched last. The folder that does not exist is skipped.
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{"Game.sf3", "Mono.sf3", "Piano.SF3", "TimGM6mb.sf2"}));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, (user / "Game.sf3").string());
    EXPECT_EQ(entries[0].size, 12u);
    // The path is the link inside the searched folder, while the size is that of the font it leads
    // to.
    EXPECT_EQ(entries[1].path, (system / "Mono.sf3").string());
    EXPECT_EQ(entries[1].size, 23u);
    EXPECT_EQ(entries[3].size, 6u);
}

TEST(CSoundFontList, ListsNoMoreThanItsBound) {
    const fs::path folder = fs::current_path() / "many";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (std::size_t i = 0; i < CSoundFontList::kMaxEntries + 5; ++i) {
        WriteBytes(folder / ("font" + std::to_string(i) + ".sf2"), 1);
    }
    EXPECT_EQ(CSoundFontList::Find({folder}).size(), CSoundFontList::kMaxEntries);
}

TEST(CSoundFontList, TheUsersFolderComesFromHome) {
    const auto withHome = CSoundFontList::DefaultFolders("/home/aiko");
    ASSERT_FALSE(withHome.empty());
    EXPECT_EQ(withHome.back(), fs::path("/home/aiko/.local/share/soundfonts"));
    EXPECT_EQ(withHome.front(), fs::path("/usr/share/sounds/sf2"));
    // Without a home, null or empty, just the user's folder drops out, and the system folders
    // stay.
    EXPECT_EQ(CSoundFontList::DefaultFolders(nullptr).size(), withHome.size() - 1);
    EXPECT_EQ(CSoundFontList::DefaultFolders("").size(), withHome.size() - 1);
}

TEST(AudioDrivers, TheChosenOutputIsTriedFirstAndTheOthersFollowInTheAutomaticOrder) {
    // A known name moves to the front and the others keep their order. The match is exact, so
    // "JACK" falls back to the automatic order.
    const struct {
        const char* setting;
        std::vector<std::string> order;
    } cases[] = {
        {"", {"pipewire", "pulseaudio", "alsa", "jack"}},
        {"pulseaudio", {"pulseaudio", "pipewire", "alsa", "jack"}},
        {"alsa", {"alsa", "pipewire", "pulseaudio", "jack"}},
        {"jack", {"jack", "pipewire", "pulseaudio", "alsa"}},
        // Hand-edited: a name that is no choice, or FluidSynth's own for another output.
        {"oss", {"pipewire", "pulseaudio", "alsa", "jack"}},
        {"JACK", {"pipewire", "pulseaudio", "alsa", "jack"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::vector<const char*> order = AudioDrivers::Order(c.setting);
        // Converted to strings first, since comparing const char* would compare addresses and not
        // text.
        EXPECT_EQ(std::vector<std::string>(order.begin(), order.end()), c.order);
    }
}
