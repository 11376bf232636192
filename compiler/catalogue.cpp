// The catalogue table, built from the list in catalogue.h, and its compile-time checks.
#include "diagnostics.h"

#include <cstddef>

namespace {

struct CatalogueEntry {
    const char *text;
    int severity;
};

#define TARVIK_DIAG_ENTRY(code, severity, text) {text, severity},
constexpr CatalogueEntry catalogue[] = {TARVIK_CATALOGUE(TARVIK_DIAG_ENTRY)};
#undef TARVIK_DIAG_ENTRY

// A text begins with its own code, padded with blanks up to the ":" ("P1 : ", "C10: "), so a
// text put against the wrong code does not compile.
constexpr bool text_names_code(const char *code, const char *text)
{
    std::size_t i = 0;
    for (; code[i] != '\0'; i++)
        if (text[i] != code[i])
            return false;
    while (text[i] == ' ')
        i++;
    return text[i] == ':';
}

#define TARVIK_DIAG_CHECK(code, severity, text)                                                 \
    static_assert(text_names_code(#code, text), "the text of " #code " names another code");   \
    static_assert(severity == WARNING || severity == ERROR, #code " has no usual severity");
TARVIK_CATALOGUE(TARVIK_DIAG_CHECK)
#undef TARVIK_DIAG_CHECK

} // namespace

const char *diag_text(Diag code)
{
    return catalogue[static_cast<std::size_t>(code)].text;
}

int diag_severity(Diag code)
{
    return catalogue[static_cast<std::size_t>(code)].severity;
}
