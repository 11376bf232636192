// Test fixture shared by the tests of the built disc plug-ins: the plug-ins loaded once, a
// scratch directory as the host's base directory and a host-sized read buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "run_files.h"
#include "tarvikinput.h"
#include "temp_dir.h"
#include "test_host.h"

inline const char *const disc_plugins[] = {"xsys_disc", "afrodite_disc", "tags_disc", "xsys_list_disc"};

// Each plug-in is loaded once, on first use.
inline input_plugin &loaded(const std::string &name)
{
    static std::map<std::string, input_plugin> plugins;
    auto it = plugins.find(name);
    if (it == plugins.end())
        it = plugins.emplace(name, load_input_plugin(name)).first;
    return it->second;
}

struct disc_plugin_fixture : ::testing::Test {
    temp_dir dir;
    std::vector<char> buffer = std::vector<char>(TARVIK_MAX_BLOCK_LENGTH);
    int offset = -1;

    void SetUp() override
    {
        test_host::reset();
        test_host::set_basedir(dir.path.string());
        for (const char *name : disc_plugins)
            ASSERT_TRUE(loaded(name).handle && loaded(name).error.empty()) << loaded(name).error;
    }

    // Writes the blocks as the stream's run file, then init and open.
    void open_run_file(input_plugin &p, const std::vector<datagen::bytes> &blocks)
    {
        std::string path = dir.file("run.dat");
        datagen::write_file(path, blocks);
        test_host::set_input_file(1, path);
        p.init();
        ASSERT_EQ(p.open(1), 0);
    }

    int read(input_plugin &p) { return p.read(1, buffer.data(), &offset); }

    uint16_t word_at(int byte) const
    {
        uint16_t w;
        std::memcpy(&w, buffer.data() + byte, 2);
        return w;
    }
};

inline std::vector<datagen::bytes> on_disc(const std::vector<datagen::words> &blocks)
{
    std::vector<datagen::bytes> b;
    for (const datagen::words &w : blocks)
        b.push_back(datagen::big_endian(w));
    return b;
}
