// A minimal host for the output plug-in: it defines the data and routines the plug-in binds to
// and loads the plug-in's shared object with its entry points.
#ifndef TARVIK_TEST_HOST_H
#define TARVIK_TEST_HOST_H

#include <string>
#include <vector>

#include "tarvikcntl.h"
#include "tarvikoutput.h"

namespace tarvik::testhost {

struct message {
    std::string text;
    int flag;
};

std::vector<message> &messages();
sort_cntl_struct &control();
void set_output_file(int stream, const std::string &path);

struct output_plugin {
    output_handler_init_fn init;
    output_handler_open_fn open;
    output_handler_write_fn write;
    output_handler_close_fn close;
    output_handler_flush_fn flush;
    output_handler_setpos_fn setpos;
    output_handler_command_fn command;
};

// Loads the plug-in once; fails the calling test with the loader's message when it cannot.
const output_plugin *load_output_plugin(const char *path);

} // namespace tarvik::testhost

#endif
