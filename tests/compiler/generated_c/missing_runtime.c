/* Definitions of the names in missing_runtime.h, weak so that the runtime's own win once it has
 * them. */
int linenumber __attribute__((weak));
char linenumber_file[4096] __attribute__((weak));
