// The spectra of the generated program: their enumeration, names and base pointers.
#include <string>

#include "actions/declarations.h"
#include "actions/emit.h"
#include "options.h"
#include "semantics/spectra.h"

namespace {

constexpr long long DISC_BLOCK = 8192;   // bytes of one disc spectrum block

// Rounds up to whole blocks: 8192 bytes take 1 block, 8193 take (8193+8191)/8192 = 2, and 0 bytes
// take none.
int disc_blocks(long long bytes)
{
    return static_cast<int>((bytes + DISC_BLOCK - 1) / DISC_BLOCK);
}

// A family's space is shared evenly by its members: space 4096 with nindexed 4 gives 1024 bytes
// each. A plain spectrum (nindexed 0) keeps its whole space.
long long member_space(const spectable &spectrum)
{
    return spectrum.nindexed > 0 ? spectrum.space / spectrum.nindexed : spectrum.space;
}

// Bases run on one after another. The spectrum's first block is the running total before its own
// blocks are added. Spectra of 8192 and 20000 bytes get bases 0 and 1, blocks 1 and 3, and leave
// the total at 4.
void write_disc_blocks(int enumerator, int *total, long long bytes)
{
    const int blocks = disc_blocks(bytes);
    emit(code_file, " discspecbase[%d]=%d;\n", enumerator, *total);
    *total += blocks;
    emit(code_file, " discspecblocks[%d]=%d;\n", enumerator, blocks);
}

// A memory family gets a table of base pointers indexed directly by member number. A plain
// spectrum gets one pointer, placed at a byte offset in spbase when spectra are static or looked
// up by name otherwise.
void write_memory_bases(const spectable &spectrum, int enumerator, long long offset)
{
    const char *name = spectrum.name.c_str();
    const char *type = channel_type(spectrum.precision);
    emit(data_file, "char spec%d_name[]=\"%s\";\n", enumerator, name);
    emit(code_file, " specnames[%d] = spec%d_name;\n", enumerator, enumerator);
    emit(data_file, "%s *sp_%s;\n", type, name);
    if (spectrum.nindexed == 0) {
        if (static_spectra)
            emit(code_file, " sp_%s = (%s *) (spbase+0x%llx);\n", name, type, offset);
        else
            emit(code_file, " sp_%s = (%s *) spectrum_base(\"%s\");\n", name, type, name);
        emit(code_file, " specbases[%d] = (void *) sp_%s;\n", enumerator, name);
        return;
    }
    // Starting at 0 gives the table at least one slot, whatever the member numbers are.
    int largest = 0;
    for (size_t j = 0; j < spectrum.indexnumbers.size(); j++) {
        const int number = spectrum.indexnumbers[j];
        largest = number > largest ? number : largest;
        // Static members lie one after another in bytes, as the plain spectra do.
        if (static_spectra)
            emit(code_file, " sp_%s_bases[%d] = (spbase + 0x%llx);\n", name, number,
                 offset + member_space(spectrum) * static_cast<long long>(j));
        else
            emit(code_file, " sp_%s_bases[%d] = (%s *) spectrum_base(\"%s.%d\");\n", name, number,
                 type, name, number);
    }
    // Sized largest+1 so every member number is a valid index. For members [1, 3, 4] the table has
    // 5 slots, and slots 0 and 2 get no base here.
    emit(data_file, "%s *sp_%s_bases[%d];\n", type, name, largest + 1);
    // A family's specbases entry holds the base of the first listed member.
    emit(code_file, " specbases[%d] = (void *) sp_%s_bases[%d];\n", enumerator, name,
         spectrum.indexnumbers.front());
}

// Disc spectra take their size in bytes, members and plain spectra alike.
int write_disc_bases(const spectable &spectrum, int enumerator)
{
    // Returns the number of enumerators used, so the caller's count keeps step with
    // write_spectrum_enumeration. Each disc member has its own name "name.number" and is
    // initialised under its own enumerator value.
    const char *name = spectrum.name.c_str();
    if (spectrum.nindexed == 0) {
        emit(data_file, "char spec%d_name[]=\"%s\";\n", enumerator, name);
        emit(code_file, " specnames[%d] = spec%d_name;\n", enumerator, enumerator);
        emit(code_file, " disc_specinit(SP_%s,%lld,%d);\n", name, spectrum.space, spectrum.precision);
        return 1;
    }
    for (int number : spectrum.indexnumbers) {
        emit(data_file, "char spec%d_name[]=\"%s.%d\";\n", enumerator, name, number);
        emit(code_file, " specnames[%d] = spec%d_name;\n", enumerator, enumerator);
        emit(code_file, " disc_specinit(%d,%lld,%d);\n", enumerator, member_space(spectrum),
             spectrum.precision);
        enumerator++;
    }
    return spectrum.nindexed;
}

} // namespace

const char *channel_type(int precision)
{
    // Precision 1 is char, 2 is short, and any other value is int.
    return precision == 1 ? "char" : precision == 2 ? "short" : "int";
}

// A memory spectrum takes one enumerator even when it is a family. A disc family takes one per
// member, so disc_update can address each member directly. N_SPECTRA, the last enumerator, is the
// count.
void write_spectrum_enumeration()
{
    emit(data_file, "enum {\n");
    int enumerator = 0;
    int total_blocks = 0;
    for (const spectable &spectrum : inquire_spectra()) {
        const char *name = spectrum.name.c_str();
        if (!spectrum.disc_based) {
            emit(data_file, "   SP_%s,\n", name);
            enumerator++;
        } else if (spectrum.nindexed == 0) {
            write_disc_blocks(enumerator, &total_blocks, spectrum.space);
            emit(data_file, "   SP_%s,\n", name);
            enumerator++;
        } else {
            for (int number : spectrum.indexnumbers) {
                write_disc_blocks(enumerator, &total_blocks, member_space(spectrum));
                emit(data_file, "   SP_%s_%d,\n", name, number);
                enumerator++;
            }
        }
    }
    emit(data_file, "   N_SPECTRA\n   };\n");
    emit(data_file, "int discspecbase[%d+1];   /* %d spectra defined */\n", enumerator, enumerator);
    emit(data_file, "int discspecblocks[%d+1];   /* %d spectra defined */\n", enumerator, enumerator);
    // disc_sortinit is written only when some disc spectrum occupies at least one block.
    if (total_blocks != 0)
        emit(code_file, " disc_sortinit(%d);\n", total_blocks);
    emit(data_file, "char *specnames[N_SPECTRA];\n");
    emit(data_file, "void *specbases[N_SPECTRA];\n");
}

// Must walk the spectra in the same order and count enumerators the same way as
// write_spectrum_enumeration, or specnames and specbases entries would not match the SP_ values.
// The static offset grows only for memory spectra, and by a family's whole space.
void write_spectrum_bases()
{
    int enumerator = 0;
    long long offset = 0;
    for (const spectable &spectrum : inquire_spectra()) {
        if (spectrum.disc_based) {
            enumerator += write_disc_bases(spectrum, enumerator);
            continue;
        }
        write_memory_bases(spectrum, enumerator, offset);
        offset += spectrum.space;
        enumerator++;
    }
}
