// SET, INC, DEC and INCBITS of 1-D, 2-D and 3-D spectra, in memory or on disc.
#ifndef TARVIK_ACTIONS_SPECTRUM_UPDATES_H
#define TARVIK_ACTIONS_SPECTRUM_UPDATES_H

#include <string>

#include "actions/list_loops.h"

struct spectable;

// `spectrum` is the entry of the spectrum updated; `index` the temporary of the INDEXED value,
// or "" for a plain spectrum; `value` the temporary of the SET value.
void do_set1d(const ListAxis &x, const spectable &spectrum, const std::string &index, const std::string &value);
void do_inc1d(const ListAxis &x, const spectable &spectrum, const std::string &index);
void do_dec1d(const ListAxis &x, const spectable &spectrum, const std::string &index);
void do_set2d(const ListAxis &x, const ListAxis &y, const spectable &spectrum, const std::string &index,
              const std::string &value);
void do_inc2d(const ListAxis &x, const ListAxis &y, const spectable &spectrum, const std::string &index);
void do_dec2d(const ListAxis &x, const ListAxis &y, const spectable &spectrum, const std::string &index);
void do_set3d(const ListAxis &x, const ListAxis &y, const ListAxis &z, const spectable &spectrum,
              const std::string &index, const std::string &value);
void do_inc3d(const ListAxis &x, const ListAxis &y, const ListAxis &z, const spectable &spectrum,
              const std::string &index);
void do_dec3d(const ListAxis &x, const ListAxis &y, const ListAxis &z, const spectable &spectrum,
              const std::string &index);
// One count per bit set in the 16-bit value, bit 0 counting channel `offset`.
void do_incbits(const ListAxis &x, const spectable &spectrum, int offset, const std::string &index);

#endif
