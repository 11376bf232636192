/* The tape library for unlabelled tapes: the entry points and codes of the labelled library
 * (declared in korvalis.h), reduced to a tape that is one stream of data records. There are no
 * labels: a mount checks only that the drive is on line, every open reads on from the tape's
 * current position, and a single tape mark is read across; two in a row end the data. */
#ifndef ATL_GSPHERE_H
#define ATL_GSPHERE_H

#include "korvalis.h"

/* The largest record the library reads or writes, and its block and record length on reading. */
enum { atl_gsphere_block = 32768 };
/* Records this short or shorter are not data and are passed over by atlread. */
enum { atl_gsphere_short_record = 256 };

#endif
