// The comparisons of IF and LOOPIF tests and the C operator each one writes.
#ifndef TARVIK_ACTIONS_COMPARISON_H
#define TARVIK_ACTIONS_COMPARISON_H

// Numbered as the grammar numbers them.
enum class Comparison { EQ = 1, NE, GE, LE, GT, LT };

// The comparison of a grammar code 1 to 6; another code reads as EQ.
inline Comparison comparison_of_code(int code)
{
    return code >= 1 && code <= 6 ? static_cast<Comparison>(code) : Comparison::EQ;
}

inline const char *c_operator(Comparison comparison)
{
    switch (comparison) {
    case Comparison::NE: return "!=";
    case Comparison::GE: return ">=";
    case Comparison::LE: return "<=";
    case Comparison::GT: return ">";
    case Comparison::LT: return "<";
    case Comparison::EQ: break;
    }
    return "==";
}

#endif
