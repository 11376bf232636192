// Autogain declarations.
#ifndef TARVIK_SEMANTICS_AUTOGAIN_H
#define TARVIK_SEMANTICS_AUTOGAIN_H

#include <string>
#include <vector>

struct spectable;

struct AutogainParams {
    int sample_size;
    float peakarea;
    float deviation;
    float voverc;
};

// The parameters of the *AUTOGAIN declarations, set by the grammar.
AutogainParams &autogain_params();

// At the *AUTOGAIN header: sample size 0, peak area 50.0, deviation 0.8, v/c 0.
void reset_autogain_params();
// After the declarations: the autogain section begins; returns the sample size, 50000 when
// none was given.
int end_autogain_declarations();
// At *COMMANDS: the autogain section is over.
void leave_autogain_section();
// True from the end of the declarations to *COMMANDS, while the autogain commands are read.
bool in_autogain_section();
// The flags of the AUTOGAIN line of "runinfo".
bool autogain_requested();
bool autogain_initialised();

// Empties the autogain state: the flags, the peak table and the peak arrays; with the other tables.
void reset_autogain_tables();

// INIT: the reference peaks, the gain array and its spectrum family; true without a diagnostic.
bool check_autogain(const std::string &gainarray, const std::string &spectrum, const float centroids[4]);
bool define_peak_array(const std::string &gainarray);
// A PEAKS line: the group's observed peaks, from which its calibration is derived.
bool define_peak_element(const std::string &gainarray, int group, const float peaks[4], const float centroids[4]);
bool define_missing_peak_element(const std::string &gainarray, int group, const float peaks[4]);
// The end of an INIT: the groups of the family that no PEAKS line gave get the peaks their
// calibration expects; `groups` receives every group of the family that a group owns, in order,
// each to be given its autogain call. -1 for an unknown spectrum or gain, or a plain spectrum.
int define_missing_peak_elements(const std::string &gainarray, const std::string &spectrum,
                                 const float centroids[4], std::vector<int> *groups);
bool write_peakarray(const std::string &gainarray);
// An INC of the autogain commands: a defined, one-dimensional spectrum, indexed exactly when
// the spectrum is a family; false after A3, A9, A5 or A24.
bool check_autogainspec_update(const spectable *spectrum, const std::string &name, int dim, int ixflag);
// The gain arrays that have been given an INIT, in order.
const std::vector<std::string> &inquire_peaknames();
void check_copygain(const std::string &src, int s1, int s2, const std::string &dst, int d1, int d2,
                    const std::string &angles, const std::string &deltas);

#endif
