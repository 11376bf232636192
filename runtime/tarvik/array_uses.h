// How the commands of a sort program change its value and gate arrays, read from the generated
// code: whether shares of the input sorted apart can leave the arrays as one sort would.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

struct saved_array {
    std::string name;
    bool counter = false;   // every change adds to or subtracts from the element assigned
};

// The arrays the program writes back at the end of a sort (declared SAVE) and how the commands
// change them, from the texts of ccode.sort and cdata.sort. False with the reason when an
// array's values at the end cannot be had from shares sorted apart, or when an array carries
// values from one event to the next (changed and read by the commands), so that the spectra of
// a share would depend on the events before it.
bool saved_arrays_of(const std::string &code, const std::string &data, std::vector<saved_array> &out,
                     std::string &why);

// The part of an integer assignment's right side that is added to the element `element`: the
// right side less the element and its sign, when the right side is the element plus or minus
// integer terms that do not read the array (a counter), else "". `floats` names the program's
// real sortwords.
std::string counter_increment(const std::string &rhs, const std::string &element, const std::string &array,
                              const std::vector<std::string> &floats);

} // namespace tarvik
