// pack_assets <page folder> <output .cpp> <version>: the build step that compiles the page
// folder into the asset table, with the program's version written into the pages.
#include "packer.h"

#include <exception>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: pack_assets <page folder> <output.cpp> <version>\n";
        return 2;
    }
    try {
        const std::string source = belmora::packer::generateCatalogSource(
            belmora::packer::pack(belmora::packer::readPageFolder(argv[1]), argv[3]));
        std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << source;
        if (!out.flush()) {
            std::cerr << "pack_assets: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "pack_assets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
