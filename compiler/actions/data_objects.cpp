// The maps, arrays and gain tables of the generated program: their declarations, their places
// in local data segment 2, the calls that load them in event_init() and their init lines.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "actions/declarations.h"
#include "actions/emit.h"
#include "semantics/data.h"

namespace {

// Bytes reserved in segment 2: a gain table has 12 per group, a single gain word has 12, and an
// ellipse set has a fixed room for MAX_ELLIPSE_GATES gates.
constexpr unsigned GAIN_TABLE_BYTES = GAIN_GROUPS * 12;
constexpr unsigned GAIN_WORD_BYTES = 12;
constexpr unsigned ELLIPSE2D_BYTES = MAX_ELLIPSE_GATES * 16;
constexpr unsigned ELLIPSE3D_BYTES = MAX_ELLIPSE_GATES * 24;

// The placement counter of segment 2: each object takes it as its offset, then adds its size.
unsigned long long segment2_offset = 0;

// Offsets follow the order of the write_* calls. For example, a 12-byte gain word placed first
// sits at 0 and the next object sits at 12. size_local_data keeps the total below 2^31, so the
// offset fits in unsigned.
unsigned place(unsigned long long size)
{
    unsigned offset = static_cast<unsigned>(segment2_offset);
    segment2_offset += size;
    return offset;
}

// A negative maxgroup marks a single gain word rather than a table of groups.
unsigned long long gain_size(const gaintable &gain)
{
    return gain.maxgroup < 0 ? GAIN_WORD_BYTES : GAIN_TABLE_BYTES;
}

// Sizes are rounded up to a multiple of 4, with 2 more bytes for a mask map. A space of 11
// reserves 16 bytes as a mask and 12 bytes otherwise.
unsigned long long gatemap_size(const gatestruct &map)
{
    switch (map.type) {
    case GATE_ELLIPSE2D:
        return ELLIPSE2D_BYTES;
    case GATE_ELLIPSE3D:
        return ELLIPSE3D_BYTES;
    case GATE_MASK:
        return (map.space + 5) & ~3ULL;
    default:
        return (map.space + 3) & ~3ULL;
    }
}

// A table is read at run time by readgainarray. A single word is filled here from the first
// coefficients, which default to 0, 1 and 0 when absent.
void write_gain(const gaintable &gain)
{
    const char *name = gain.name.c_str();
    unsigned offset = place(gain_size(gain));
    emit(data_file, "struct gainstruct *_%s;\n", name);
    emit(code_file, " _%s = (struct gainstruct *) ((long)localdata2+%u);\n", name, offset);
    if (gain.maxgroup >= 0) {
        emit(code_file, " if(readgainarray(\"%s\",_%s)) return -1;\n", name, name);
        // Init lines give the size and offset in hexadecimal.
        emit(init_file, "gainarray %s %x %x RO\n", name, GAIN_TABLE_BYTES, offset);
        return;
    }
    emit(code_file, " _%s->a = (float) %g;\n", name, gain.p1.empty() ? 0.0 : gain.p1[0]);
    emit(code_file, " _%s->b = (float) %g;\n", name, gain.p2.empty() ? 1.0 : gain.p2[0]);
    emit(code_file, " _%s->c = (float) %g;\n", name, gain.p3.empty() ? 0.0 : gain.p3[0]);
    emit(init_file, "gainword %s %x %x RO\n", name, GAIN_WORD_BYTES, offset);
}

// A gate array holds a window for every group number 0 to 1023, so its pointer type and its
// place cover all of them.
void write_array(const arraytable &array)
{
    const char *name = array.name.c_str();
    unsigned size = static_cast<unsigned>(array.space);
    // Integer, float and gate arrays all take array.space bytes as their size.
    unsigned offset = place(array.space);
    switch (array.type) {
    case ARRAY_INT:
        emit(data_file, "int *%s;\n", name);
        emit(code_file, " %s = (int *) ((long) localdata2+%u);\n", name, offset);
        emit(code_file, " if(readintarray(\"%s\",%s))return -1;\n", name, name);
        emit(init_file, "intarray %s %x %x RO\n", name, size, offset);
        break;
    case ARRAY_FLOAT:
        emit(data_file, "float *%s;\n", name);
        emit(code_file, " %s = (float *) ((long) localdata2+%u);\n", name, offset);
        emit(code_file, " if(readfloatarray(\"%s\",%s))return -1;\n", name, name);
        emit(init_file, "floatarray %s %x %x RO\n", name, size, offset);
        break;
    default:
        emit(data_file, "struct pairstruct (*%s)[%d];\n", name, GAIN_GROUPS);
        emit(code_file, " %s = (struct pairstruct (*)[%d]) ((long) localdata2+%u);\n", name, GAIN_GROUPS, offset);
        emit(code_file, " if(readgatearray(\"%s\",%s))return -1;\n", name, name);
        emit(init_file, "gatearray %s %x %x RO\n", name, size, offset);
        break;
    }
}

void write_ellipse_set(const gatestruct &map)
{
    const char *name = map.name.c_str();
    const bool three = map.type == GATE_ELLIPSE3D;
    // place still advances the counter by the set's size, keeping later offsets in step with the
    // total that size_local_data counted.
    unsigned offset = place(gatemap_size(map));
    emit(data_file, "struct sphericalgate%dd_%s {\n", three ? 3 : 2, name);
    static const char *axes2[] = {"xc", "yc", "rx", "ry"};
    static const char *axes3[] = {"xc", "yc", "zc", "rx", "ry", "rz"};
    // Each gate stores its centre and radii, four ints in 2D or six in 3D.
    for (int i = 0; i < (three ? 6 : 4); i++)
        emit(data_file, "  int %s;\n", three ? axes3[i] : axes2[i]);
    emit(data_file, "  } %s_info[%d];\n", name, MAX_ELLIPSE_GATES);
    emit(code_file, " if(readgates%ddsp(\"%s\",%s_info))return -1;\n", three ? 3 : 2, name, name);
    emit(init_file, "gates%ddsp %s %x %x RO\n", three ? 3 : 2, name, three ? ELLIPSE3D_BYTES : ELLIPSE2D_BYTES,
         offset);
}

void write_gatemap(const gatestruct &map)
{
    if (map.type == GATE_ELLIPSE2D || map.type == GATE_ELLIPSE3D) {
        write_ellipse_set(map);
        return;
    }
    const char *name = map.name.c_str();
    unsigned space = static_cast<unsigned>(map.space);
    unsigned offset = place(gatemap_size(map));
    if (map.type == GATE_MASK) {
        emit(data_file, "short *%s;\n", name);
        emit(code_file, " %s = (short *) ((long) localdata2+%u);\n", name, offset);
        emit(code_file, " if(readgatemapmask(\"%s\",%s))return -1;\n", name, name);
        emit(init_file, "maskmap %s %x %x RO\n", name, space, offset);
        return;
    }
    // Any map that is not an ellipse set, a mask or GATE_1D is read as two-dimensional.
    const unsigned d = map.type == GATE_1D ? 1 : 2;
    emit(data_file, "unsigned char *%s;\n", name);
    emit(code_file, " %s = (unsigned char *) ((long)localdata2+%u);\n", name, offset);
    emit(code_file, " if(readgatemap%ud(\"%s\",%s))return -1;\n", d, name, name);
    emit(init_file, "gatemap%ud %s %x %x RO\n", d, name, space, offset);
}

// Each member's window runs from base to base+range-1, so base 100 and range 50 give {100, 149}. A
// member with no map entry gets zeros. The _info table is what the IF tests index by _EXPR3.
// write_arraylists fills the pointer array.
void write_map_windows(const arraylisttable &list, bool two)
{
    const char *name = list.name.c_str();
    emit(data_file, "struct arraylistgate%dd_%s {\n", two ? 2 : 1, name);
    emit(data_file, "  int xb;\n  int xe;\n");
    if (two)
        emit(data_file, "  int yb;\n  int ye;\n");
    emit(data_file, "  } %s_info[%d] ={\n", name, list.nmembers);
    for (const std::string &member : list.memnameptrs) {
        const gatestruct *map = inquire_gatemap(member);
        int xb = map ? map->bases[0] : 0, xe = map ? map->bases[0] + map->ranges[0] - 1 : 0;
        int yb = map ? map->bases[1] : 0, ye = map ? map->bases[1] + map->ranges[1] - 1 : 0;
        if (two)
            emit(data_file, "    {%d, %d, %d, %d},\n", xb, xe, yb, ye);
        else
            emit(data_file, "    {%d, %d},\n", xb, xe);
    }
    emit(data_file, "  };\n");
    emit(data_file, "unsigned char *%s[%d];\n", name, list.nmembers);
}

// The member declarations of an array list; returns the prefix of its members' C names.
const char *write_arraylist_declaration(const arraylisttable &list)
{
    // Gains' C names carry a leading underscore, so a list of gains returns "_" and every other
    // kind returns "".
    const char *name = list.name.c_str();
    switch (list.type) {
    case ARRAY_INT:
        emit(data_file, "int *%s[%d];\n", name, list.nmembers);
        return "";
    case ARRAY_FLOAT:
        emit(data_file, "float *%s[%d];\n", name, list.nmembers);
        return "";
    case ARRAY_GATE:
        // An array of pointers to gate arrays, each of the type of a gate array's own pointer.
        emit(data_file, "struct pairstruct (*%s[%d])[%d];\n", name, list.nmembers, GAIN_GROUPS);
        return "";
    case LIST_OF_GAINS:
        emit(data_file, "struct gainstruct *_%s[%d];\n", name, list.nmembers);
        return "_";
    case LIST_OF_MASKS:
        emit(data_file, "short *%s[%d];\n", name, list.nmembers);
        return "";
    default:
        write_map_windows(list, list.type == LIST_OF_2D_MAPS);
        return "";
    }
}

} // namespace

// Sums the same sizes that place will hand out, so this must run before the write_* calls. It then
// resets the counter to start them at offset 0.
unsigned size_local_data()
{
    unsigned long long total = 0;
    for (const std::string &name : inquire_gainnames())
        total += gain_size(*inquire_gain(name));
    for (const std::string &name : inquire_arrays())
        total += inquire_array(name)->space;
    for (const std::string &name : inquire_gatemaps())
        total += gatemap_size(*inquire_gatemap(name));
    // The segment offsets and sizes of the generated code are 32-bit numbers.
    if (total + sortword_segment_size() > 0x7fffffffULL) {
        // Stops the compiler with exit status 8, since a larger segment could not be addressed.
        std::fprintf(stderr, "Tarvik Compiler: maps, arrays and gains need %llu bytes, more than the 2147483647 "
                             "bytes of local data a sorter can hold\n", total);
        std::exit(8);
    }
    segment2_offset = 0;
    return static_cast<unsigned>(total);
}

void write_gains()
{
    for (const std::string &name : inquire_gainnames())
        write_gain(*inquire_gain(name));
}

void write_arrays()
{
    for (const std::string &name : inquire_arrays())
        write_array(*inquire_array(name));
}

void write_gatemaps()
{
    const std::vector<std::string> maps = inquire_gatemaps();
    // Writes a marker comment so that the code file still shows the section when no maps exist.
    if (maps.empty())
        emit(code_file, "/* no mapfile definitions */\n");
    for (const std::string &name : maps)
        write_gatemap(*inquire_gatemap(name));
}

// Each member slot is set to the member's C name. For example, for a gain list this gives "
// _LIST[0]=_G1;".
void write_arraylists()
{
    for (const std::string &name : inquire_arraylistnames()) {
        const arraylisttable &list = *inquire_arraylist(name);
        const char *prefix = write_arraylist_declaration(list);
        for (int i = 0; i < list.nmembers; i++)
            emit(code_file, " %s%s[%d]=%s%s;\n", prefix, list.name.c_str(), i, prefix,
                 list.memnameptrs[i].c_str());
    }
}

// One write-back line per array declared SAVE, run by the flush hook.
void write_flush_map_lines()
{
    // The table is indexed by the array's type. Only arrays marked for writing whose type lies
    // between ARRAY_INT and ARRAY_GATE get a line.
    static const char *writers[] = {"", "writeintarray", "writefloatarray", "writegatearray"};
    for (const std::string &name : inquire_arrays()) {
        const arraytable &array = *inquire_array(name);
        if (array.writeflag && array.type >= ARRAY_INT && array.type <= ARRAY_GATE)
            emit(code_file, " %s(\"%s\",%s);\n", writers[array.type], name.c_str(), name.c_str());
    }
}
