// A small packed table for the asset tests, compressed the way the packer does.
#pragma once

#include "assets/brotli.h"
#include "assets/packed_file.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace brambledock::test_support {

using assets::brotli_compress;
using assets::PackedFile;
using assets::PackedTable;

class TestTable {
public:
    TestTable(std::initializer_list<std::pair<std::string, std::string>> files) {
        for (const auto& [path, plain] : files)
            add(path, plain);
    }
    void add(const std::string& path, const std::string& plain) {
        auto& stored_path = m_paths.emplace_back(path);
        auto& packed = m_packed.emplace_back(brotli_compress(plain).value());
        m_files.push_back({stored_path,
                           {reinterpret_cast<const unsigned char*>(packed.data()), packed.size()},
                           plain.size()});
    }
    PackedTable table() const { return m_files; }

private:
    std::deque<std::string> m_paths, m_packed; // stable addresses for the views below
    std::vector<PackedFile> m_files;
};

} // namespace brambledock::test_support
