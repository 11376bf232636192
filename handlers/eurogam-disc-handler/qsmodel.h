// The quasistatic frequency model: counts collected between rescales, cumulative frequencies that
// change only at a rescale, so encoder and decoder always code with the same table. A model built
// for decoding also keeps a search table from cumulative frequency to symbol.
#ifndef TARVIK_QSMODEL_H
#define TARVIK_QSMODEL_H

#include <cstdint>

namespace tarvik::cz {

// The decoder's search table has one entry per 2^search_shift of the total (256 entries, one per
// 16, for a total of 4096): entry j is the symbol whose interval holds the middle of that bucket
// (255 for symbol 256). A frequency in the bucket belongs to this symbol or to one of its
// neighbours, and most often to this one: on event data, taking the middle rather than the
// start of the bucket cuts the lookups that miss from a quarter to an eighth. Entries of one
// byte keep the tables of all 256 models within 64 KiB.
constexpr int search_table_bits = 8;
constexpr int search_max_symbols = 257;
constexpr int search_max_log2_total = 12;

struct qsmodel {
    int nsym = 0;
    int updates_left = 0;
    int carry_left = 0;      // updates that get one more than increment
    int interval = 0;
    int max_interval = 0;
    int increment = 0;
    int search_shift = 0;
    uint16_t *cumfreq = nullptr;       // nsym + 1 entries, cumfreq[nsym] = total; owns the area
    uint16_t *counts = nullptr;        // nsym + 1 entries
    uint8_t *search_index = nullptr;   // total >> search_shift entries, decoder only
};

// Allocates the tables and resets the model; compress != 0 leaves out the search table.
// nsym is 2 to 65535, log2_total at most 15 and total at least nsym; a model for decoding has
// at most search_max_symbols symbols and a total of at most 2^search_max_log2_total.
// Returns 1, or 0 when memory runs out or the shape is not one of these (the model is then empty
// and may be deleted).
int initqsmodel(qsmodel *m, int nsym, int log2_total, int max_interval, const int *init, int compress);
void resetqsmodel(qsmodel *m, const int *init);
void deleteqsmodel(qsmodel *m);
// Copies the adaptive state of src into dst; both have the same shape.
void copyqsmodel(qsmodel *dst, const qsmodel *src);
void dorescale(qsmodel *m);

inline void qsgetfreq(const qsmodel *m, int sym, int *freq, int *below)
{
    *below = m->cumfreq[sym];
    *freq = m->cumfreq[sym + 1] - *below;
}

// below is less than the total, so the scans stop at the first and the last symbol at the latest.
inline int qsgetsym(const qsmodel *m, int below)
{
    int s = m->search_index[below >> m->search_shift];
    while (below < m->cumfreq[s])
        s--;
    while (below >= m->cumfreq[s + 1])
        s++;
    return s;
}

inline void qsupdate(qsmodel *m, int sym)
{
    if (m->updates_left <= 0)
        dorescale(m);
    m->updates_left--;
    m->counts[sym] = uint16_t(m->counts[sym] + m->increment);
}

} // namespace tarvik::cz

#endif
