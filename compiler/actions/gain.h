// Gain and autogain code.
#ifndef TARVIK_ACTIONS_GAIN_H
#define TARVIK_ACTIONS_GAIN_H

#include <string>

#include "actions/list_loops.h"

// What GAIN calibrates: a word, resolved by the tables (a sortword or single parameter, an item of
// a numbered group, the item of a $-name's group), or the elements of a list.
struct GainTarget {
    std::string word;
    int kind = -1;           // VariableKind of the word
    int group_number = 0;    // the group of group[n].item
    ListAxis list;           // a list when list.is_list()
};
// The gain: a gain word or gain array by name, or the member of an array list of gain arrays that
// _EXPR1 chooses (members: the list's member count, 0 for a plain gain).
struct GainRecord {
    std::string name;
    int members = 0;
};
// index: the temporary of INDEXED, or ""; factor: the temporary of FACTOR, or "".
void do_gain(const GainTarget &target, const GainRecord &record, const std::string &index,
             const std::string &factor);

void do_autogain_start();
void do_autogain_period(int sample_size);
void do_autogain_end();
void do_autogain_event_start();
void do_autogain_event_end();
// INIT: channels is the x channel count of the spectrum family.
void do_autogain_init(const char *spectrum, const char *gainarray, int channels, const float centroids[4],
                      float peakarea, float deviation);
// The autogain call of one group of the last INIT's family.
void do_autogain(int group);
void do_copygain(const char *src, int s1, int e1, const char *dst, int d1, const char *angles,
                 const char *deltas, float voverc);

#endif
