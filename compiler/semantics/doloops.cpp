// The DOLOOP header checks.
#include "semantics/doloops.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "diagnostics.h"
#include "semantics/sortwords.h"

namespace {

// The loop variable of each enclosing level.
std::string loopnames[MAX_DOLOOP_LEVELS];

struct Range {
    long long min, max;
    bool checked;
};

// The values the loop variable can hold: words are 16 bits, longs 32; a long long holds every
// value of int bounds, and a float is not checked.
Range variable_range(const std::string &loopvar)
{
    int type = SW_WORD;
    if (!get_param_or_sortword(loopvar, &type))
        type = SW_WORD;   // an implicit sortword is a word
    switch (type) {
    case SW_LONG: return {INT_MIN, INT_MAX, true};
    case SW_LONGLONG:
    case SW_FLOAT: return {0, 0, false};
    default: return {-32768, 32767, true};
    }
}

// The generated loop steps the variable itself and stops once it has passed the last bound, so
// the value after the last pass must fit the variable, or it wraps and the loop never ends.
bool ends_within(const std::string &loopvar, long long from, long long to, long long step)
{
    Range range = variable_range(loopvar);
    if (!range.checked)
        return true;
    long long next = from + ((to - from) / step) * step + step;
    if (from < range.min || from > range.max)
        return false;
    return step > 0 ? next <= range.max : next >= range.min;
}

void check_constant_bounds(const std::string &loopvar, const std::string loopargs[3])
{
    long long from = std::strtoll(loopargs[0].c_str(), nullptr, 10);
    long long to = std::strtoll(loopargs[1].c_str(), nullptr, 10);
    long long step = std::strtoll(loopargs[2].c_str(), nullptr, 10);
    if (step == 0) {
        report(Diag::C19, "", statement_line());
        return;
    }
    if ((to - from) / step < 0 || !ends_within(loopvar, from, to, step)) {
        char word[80];
        std::snprintf(word, sizeof word, "%lld to %lld, step %lld", from, to, step);
        report(Diag::C20, word, statement_line());
    }
}

} // namespace

void check_doloop(int nestlevel, const std::string &loopvar, const std::string loopargs[3],
                  const int argtypes[3])
{
    std::string limit_word = "(max=" + std::to_string(MAX_DOLOOP_LEVELS) + ")";
    if (check_limit(nestlevel + 1, MAX_DOLOOP_LEVELS, Diag::C18, limit_word, statement_line())) {
        for (int level = 0; level < nestlevel; level++)
            if (loopnames[level] == loopvar) {
                report(Diag::C94, loopvar.c_str(), statement_line());
                break;
            }
        loopnames[nestlevel] = loopvar;
    }
    bool constant = true;
    for (int k = 0; k < 3; k++)
        constant = constant && argtypes[k] == LOOPARG_INTEGER;
    if (constant)
        check_constant_bounds(loopvar, loopargs);
    else
        report(Diag::C101, "", statement_line());
}
