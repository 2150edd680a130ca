// Writes the effect's assembled main program to a file, so that the shader
// check validates the text the plugin compiles, not only its parts.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "effects/KETA_Strataflux.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_programs OUTPUT.frag\n");
        return 2;
    }
    const std::filesystem::path path(argv[1]);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    KETA_Strataflux fx;
    std::ofstream out(argv[1], std::ios::binary);
    out << fx.MainFragmentSource();
    return out ? 0 : 1;
}
