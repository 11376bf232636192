// Fuzz target: arbitrary bytes as the TAGS configuration file; the reader never crashes, never
// writes past a table and answers 0 or -1.
#include <cstdlib>

#include "cf_path.h"
#include "fuzz_input.h"
#include "tags_config.h"
#include "test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static memory_file config;
    config.write(data, size);
    std::snprintf(cf_file, sizeof cf_file, "%s", config.path.c_str());
    tags::clear_group_tables();
    int rc = tags::cf_file_init();
    if (rc != 0 && rc != -1)
        std::abort();
    return 0;
}
