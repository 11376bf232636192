// The 80-byte labels: builders that fill every field, readers that check what they use.
#include "ansi_labels.h"

#include <cctype>
#include <cstdio>
#include <cstring>

static_assert(sizeof(ansi_vol1) == ansi_label_length && sizeof(ansi_hdr1) == ansi_label_length &&
              sizeof(ansi_hdr2) == ansi_label_length && sizeof(ansi_hdr3) == ansi_label_length &&
              sizeof(ansi_hdr4) == ansi_label_length && sizeof(file_data) == 112);

namespace {

// Copies text (to its zero or the field's width) into a field and pads it with blanks.
template <size_t N>
void put(char (&field)[N], const char *text, bool upper = false)
{
    size_t i = 0;
    for (; text && text[i] && i < N; i++)
        field[i] = upper ? static_cast<char>(toupper(static_cast<unsigned char>(text[i]))) : text[i];
    memset(field + i, ' ', N - i);
}

// A number with leading zeros, filling the field exactly; false when it does not fit.
template <size_t N>
bool put_number(char (&field)[N], long value)
{
    char text[32];
    int n = snprintf(text, sizeof text, "%0*ld", static_cast<int>(N), value);
    if (value < 0 || n != static_cast<int>(N))
        return false;
    memcpy(field, text, N);
    return true;
}

// The decimal value of a field of digits only, or -1.
template <size_t N>
long field_number(const char (&field)[N])
{
    long value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool is_label(const char *block, int length, const char *header)
{
    return length == ansi_label_length && memcmp(block, header, 4) == 0;
}

} // namespace

char atl_record_format(int blen, int rlen)
{
    return rlen > blen - 4 || rlen > atl_max_variable_record ? 'F' : 'D';
}

void build_vol1(ansi_vol1 *label, const char *volume, const char *owner)
{
    memset(label, ' ', sizeof *label);
    put(label->header, "VOL1");
    put(label->label, volume, true);
    put(label->owner, owner, true);
    put(label->ansi_level, "3");
}

void build_hdr1(ansi_hdr1 *label, const char *header, const char *name, const char *fileset, long blocks,
                const std::tm *date)
{
    memset(label, ' ', sizeof *label);
    put(label->header, header);
    put(label->name, name, true);
    put(label->fileset, fileset);
    put(label->volume_num, "0001");
    put(label->file_num, "0001");
    put(label->gen, "0001");
    put(label->genver, "00");
    char created[8];
    if (strftime(created, sizeof created, " %y%j", date) == sizeof label->created)
        memcpy(label->created, created, sizeof label->created);
    put(label->expires, " 00000");
    // The field holds six digits; a longer count would push every later field along, so a
    // file of a million blocks or more keeps its count modulo 1 000 000, as the labels' readers
    // compare it.
    put_number(label->blockcount, blocks < 0 ? 0 : blocks % 1000000);
    put(label->tapesys, "KORVALIS-SUN");
}

bool build_hdr2(ansi_hdr2 *label, const char *header, char format, int blen, int rlen)
{
    memset(label, ' ', sizeof *label);
    put(label->header, header);
    label->recfmt[0] = format;
    if (!put_number(label->blocklen, blen) || !put_number(label->reclen, rlen))
        return false;
    label->blocked_records[0] = format == 'D' ? 'B' : ' ';
    put(label->block_offset, "00");
    return true;
}

int read_vol1(const char *block, int length, char *volume)
{
    if (!is_label(block, length, "VOL1"))
        return atl_not_ansi;
    ansi_vol1 copy;
    memcpy(&copy, block, sizeof copy);
    const ansi_vol1 *label = &copy;
    memcpy(volume, label->label, sizeof label->label);
    volume[sizeof label->label] = '\0';
    return 0;
}

int read_hdr1(const char *block, int length, const char *header, file_data *f)
{
    if (!is_label(block, length, header))
        return atl_faulty_structure;
    ansi_hdr1 copy;
    memcpy(&copy, block, sizeof copy);
    const ansi_hdr1 *label = &copy;
    memset(f->filename, ' ', sizeof f->filename);
    memcpy(f->filename, label->name, sizeof label->name);
    f->hdr34 = FALSE;
    return 0;
}

int read_hdr2(const char *block, int length, const char *header, file_data *f)
{
    if (!is_label(block, length, header))
        return atl_faulty_structure;
    ansi_hdr2 copy;
    memcpy(&copy, block, sizeof copy);
    const ansi_hdr2 *label = &copy;
    char format = label->recfmt[0];
    long blen = field_number(label->blocklen);
    long rlen = field_number(label->reclen);
    bool blocking = label->blocked_records[0] == 'B' || format == 'D';
    // Lengths the block buffer cannot hold, or blocked records longer than their block, would
    // make the reader run past its buffer or divide by zero records per block.
    if ((format != 'D' && format != 'F') || blen < 1 || blen > atl_max_block || rlen < 1 || rlen > atl_max_block ||
        (blocking && rlen > blen) || (format == 'D' && !blocking && rlen + 4 > atl_max_block))
        return atl_faulty_structure;
    f->format = format;
    f->blen = static_cast<int>(blen);
    f->rlen = static_cast<int>(rlen);
    f->blocking = blocking ? TRUE : FALSE;
    return 0;
}

int read_hdr4(const char *block, int length, file_data *f)
{
    if (length != ansi_label_length)
        return atl_faulty_structure;
    ansi_hdr4 copy;
    memcpy(&copy, block, sizeof copy);
    const ansi_hdr4 *label = &copy;
    memcpy(f->filename + sizeof(ansi_hdr1{}.name), label->name2, sizeof label->name2);
    f->hdr34 = TRUE;
    return 0;
}

int read_block_count(const ansi_hdr1 *label, long *count)
{
    long value = field_number(label->blockcount);
    if (value < 0)
        return atl_faulty_structure;
    *count = value;
    return 0;
}
