#!/bin/sh
# The C compiler, given the names that the runtime's header and library do not have yet.
here=$(cd "$(dirname "$0")" && pwd)
exec "${REAL_CC:-cc}" -include "$here/missing_runtime.h" "$@" "$here/missing_runtime.c"
