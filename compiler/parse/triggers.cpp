// *TRIGGERS: a trigger number and the single parameters it reads.
#include "parse/parse_context.h"

#include <string>

#include "actions/frame.h"
#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/limits.h"

void trigger_start(int number)
{
    if (number < 0 || number > MAX_TRIGGER)
        report(Diag::T1, std::to_string(number).c_str(), CURRENT_LINE);
    else if (!parse.triggers.insert(number).second)   // its table would be defined twice in C
        report(Diag::D43, std::to_string(number).c_str(), CURRENT_LINE);
    if (generating())
        do_trigger(number);
}

void trigger_word(int name)
{
    std::string word = name_of(name);
    if (!search_single_param_names(word))
        report(Diag::T2, word.c_str(), CURRENT_LINE);
    if (generating())
        do_trigger_word(word.c_str());
}

void trigger_end()
{
    if (generating())
        do_trigger_end();
}
