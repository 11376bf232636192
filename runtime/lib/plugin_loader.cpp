/*
 * Turns a plug-in name into a shared-library path, loads the library with dlopen and binds its
 * entry points by symbol name into an api struct. A bare name may hold only letters, digits, '_',
 * '-' and '.', and is looked up as DIRECTORY/NAME.so; a name with a slash is used as a path.
 * Binding stops at the first missing symbol and then closes the handle. On success the handle is
 * never closed, so the bound pointers stay valid for the life of the process.
 */
#include "plugin_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace tarvik {

std::string executable_directory()
{
    char path[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length; a
    // failure (-1) or an empty result gives ".". For example, "/usr/bin/sorter" gives "/usr/bin",
    // and "/sorter" gives "/".
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string p(path, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

namespace {

bool valid_name(const std::string &name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

template <typename F>
bool bind(void *handle, F &fn, const char *symbol, const std::string &what, std::string &error)
{
    // Clears any pending dl error before the lookup.
    dlerror();
    fn = reinterpret_cast<F>(dlsym(handle, symbol));
    if (!fn)
        error = what + " has no entry point " + symbol;
    return fn != nullptr;
}

// Loads the plug-in of a name into the process; nullptr with a message naming the file in error.
void *open_plugin(const std::string &name, const char *kind, std::string &path, std::string &error)
{
    // Only bare names are checked; a name with a slash goes to dlopen as it stands.
    if (name.find('/') == std::string::npos && !valid_name(name)) {
        error = std::string("invalid ") + kind + " name \"" + name + "\"";
        return nullptr;
    }
    path = plugin_path(name);
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::string why = dlerror() ?: "unknown error";
        // dlerror usually starts with "PATH: ", and this message names the path itself. Stripping
        // that prefix turns "P: cannot open" into "cannot load input plug-in P: cannot open".
        if (why.compare(0, path.size() + 2, path + ": ") == 0)
            why.erase(0, path.size() + 2);   // the file is named once
        error = std::string("cannot load ") + kind + " " + path + ": " + why;
    }
    return handle;
}

} // namespace

std::string plugin_directory()
{
    const char *env = std::getenv("TARVIK_PLUGIN_DIR");
    // An empty variable counts as unset.
    if (env && *env)
        return env;
    return executable_directory() + "/../lib/tarvik";
}

std::string plugin_path(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    return plugin_directory() + "/" + name + ".so";
}

bool load_input_plugin(const std::string &name, input_plugin_api &api, std::string &error)
{
    api = {};
    void *handle = open_plugin(name, "input plug-in", api.path, error);
    if (!handle)
        return false;
    const std::string p = "input plug-in " + api.path;
    bool ok = bind(handle, api.init, "input_handler_init", p, error) &&
              bind(handle, api.open, "input_handler_open", p, error) &&
              bind(handle, api.read, "input_handler_read", p, error) &&
              bind(handle, api.close, "input_handler_close", p, error) &&
              bind(handle, api.flush, "input_handler_flush", p, error) &&
              bind(handle, api.setpos, "input_handler_setpos", p, error) &&
              bind(handle, api.command, "input_handler_command", p, error) &&
              bind(handle, api.translator_init, "eurogam_translator_init", p, error) &&
              bind(handle, api.translate, "eurogam_translator", p, error);
    // skipped_blocks is bound only after all the required symbols are found, and it may stay null
    // without failing the load.
    if (!ok)
        dlclose(handle);
    else
        api.skipped_blocks = reinterpret_cast<input_handler_skipped_blocks_fn>(
            dlsym(handle, "input_handler_skipped_blocks"));
    return ok;
}

bool load_output_plugin(const std::string &name, output_plugin_api &api, std::string &error)
{
    api = {};
    void *handle = open_plugin(name, "output plug-in", api.path, error);
    if (!handle)
        return false;
    const std::string p = "output plug-in " + api.path;
    bool ok = bind(handle, api.init, "output_handler_init", p, error) &&
              bind(handle, api.open, "output_handler_open", p, error) &&
              bind(handle, api.write, "output_handler_write", p, error) &&
              bind(handle, api.close, "output_handler_close", p, error) &&
              bind(handle, api.flush, "output_handler_flush", p, error);
    if (!ok)
        dlclose(handle);
    return ok;
}

} // namespace tarvik
