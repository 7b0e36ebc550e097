// brambledock-pack INPUT_FOLDER OUTPUT_CPP
//
// Brotli-compresses every file of the interface's build output into a C++ table that
// is compiled into brambledock. The output is rewritten only when it changes, so an
// unchanged interface causes no recompilation.
#include "pack.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: brambledock-pack INPUT_FOLDER OUTPUT_CPP\n";
        return 2;
    }
    const std::filesystem::path input = argv[1], output = argv[2];
    auto entries = brambledock::packer::pack_directory(input);
    if (!entries) {
        std::cerr << "brambledock-pack: " << entries.error() << '\n';
        return 1;
    }
    // The host serves index.html for every unknown path; a table without it is broken.
    bool has_entry_page = false;
    std::size_t plain = 0, packed = 0;
    for (const auto& entry : *entries) {
        has_entry_page |= entry.path == "/index.html";
        plain += entry.plain_size;
        packed += entry.brotli.size();
    }
    if (!has_entry_page) {
        std::cerr << "brambledock-pack: " << input << " has no index.html\n";
        return 1;
    }

    const auto source = brambledock::packer::render_table_source(*entries);
    std::ifstream existing(output, std::ios::binary);
    std::ostringstream old;
    old << existing.rdbuf();
    if (!existing || old.str() != source) {
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << source;
        if (!out) {
            std::cerr << "brambledock-pack: cannot write " << output << '\n';
            return 1;
        }
    }
    std::cout << "brambledock-pack: " << entries->size() << " files, " << plain << " bytes, " << packed
              << " packed\n";
    return 0;
}
