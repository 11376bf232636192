/* Definitions of the names in missing_runtime.h, weak so that the runtime's own win once it has
 * them. None at present. */
typedef int tvk_no_missing_names;
