# Sourced by the shell tests of the tarvik command: counts failures and runs a command with the
# status and message it must give.
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS-TEST MESSAGE-PATTERN COMMAND...: runs the command, checks its status (ok or
# nonzero) and that its standard error matches the pattern; its output is left in out.txt and
# err.txt.
expect() {
    want=$1 pattern=$2
    shift 2
    "$@" >out.txt 2>err.txt
    status=$?
    if [ "$want" = ok ] && [ $status -ne 0 ]; then fail "$* exited $status"; cat err.txt; fi
    if [ "$want" = nonzero ] && [ $status -eq 0 ]; then fail "$* succeeded"; fi
    if [ -n "$pattern" ] && ! grep -q -- "$pattern" err.txt; then fail "$*: no '$pattern' in:"; cat err.txt; fi
}
