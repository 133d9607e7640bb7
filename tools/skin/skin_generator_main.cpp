// plindar-skin-generator: draws the window's skin images, or the desktop icons, into a folder.
//
//   plindar-skin-generator resources/Skin
//   plindar-skin-generator --icons OUTPUT APP_ID
//
// The committed skin images are made by this program; the skin test checks that
// they still are, and rewrites them when PLINDAR_REGENERATE_SKIN=1 is set. The
// desktop icons are drawn by the build into its install tree.
#include <cstdio>
#include <string>

#include "skin/app_icon.h"
#include "skin/skin_artwork.h"

int main(int argc, char** argv) {
    const bool icons = argc == 4 && std::string(argv[1]) == "--icons";
    if (argc != 2 && !icons) {
        std::fprintf(stderr,
                     "usage: %s <output folder>\n       %s --icons <output folder> <app id>\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::string error;
    const bool written = icons ? plindar::WriteAppIcons(argv[2], argv[3], &error)
                               : plindar::WriteSkinFolder(argv[1], &error);
    if (!written) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
