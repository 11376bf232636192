// Loads an input or output plug-in by name and looks up its entry points.
#pragma once

#include <string>

#include "tarvikinput.h"
#include "tarvikoutput.h"

namespace tarvik {

// The entry points of one input plug-in, however they were bound.
struct input_plugin_api {
    input_handler_init_fn init = nullptr;
    input_handler_open_fn open = nullptr;
    input_handler_read_fn read = nullptr;
    input_handler_close_fn close = nullptr;
    input_handler_flush_fn flush = nullptr;
    input_handler_setpos_fn setpos = nullptr;
    input_handler_command_fn command = nullptr;
    eurogam_translator_init_fn translator_init = nullptr;
    eurogam_translator_fn translate = nullptr;
    input_handler_skipped_blocks_fn skipped_blocks = nullptr;   // optional: null when not exported
    std::string path;           // the file it came from
};

// The entry points of a plug-in whose sources the program links itself (tests, benchmarks).
inline input_plugin_api linked_input_plugin(const std::string &name)
{
    input_plugin_api api;
    api.init = input_handler_init;
    api.open = input_handler_open;
    api.read = input_handler_read;
    api.close = input_handler_close;
    api.flush = input_handler_flush;
    api.setpos = input_handler_setpos;
    api.command = input_handler_command;
    api.translator_init = eurogam_translator_init;
    api.translate = eurogam_translator;
    api.path = name;
    return api;
}

// The directory that holds the running executable: "." when it cannot be found, "/" for one
// directly in the root.
std::string executable_directory();

// The directory of the plug-ins: TARVIK_PLUGIN_DIR, else ../lib/tarvik from the running
// executable (the build tree's bin/ and lib/tarvik/, an installation's bin/ and lib/tarvik/).
std::string plugin_directory();

// The file of a plug-in: a name with a slash is a path, otherwise DIRECTORY/NAME.so.
std::string plugin_path(const std::string &name);

// Loads the plug-in into the process and binds every entry point; false with a message naming
// the file (and the symbol, when one is missing) in error. The library stays loaded.
bool load_input_plugin(const std::string &name, input_plugin_api &api, std::string &error);

// The entry points of an output plug-in that a program writing blocks needs; each takes the
// output stream number first.
struct output_plugin_api {
    output_handler_init_fn init = nullptr;
    output_handler_open_fn open = nullptr;
    output_handler_write_fn write = nullptr;
    output_handler_close_fn close = nullptr;
    output_handler_flush_fn flush = nullptr;
    std::string path;
};

// As load_input_plugin, for an output plug-in.
bool load_output_plugin(const std::string &name, output_plugin_api &api, std::string &error);

} // namespace tarvik
