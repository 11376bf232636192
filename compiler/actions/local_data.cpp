// Local data of the generated program: one block for the sortwords (segment 1) and the maps,
// arrays and gain tables (segment 2), sized first, allocated in event_init(), then placed.
#include <cstdio>

#include "actions/declarations.h"
#include "actions/emit.h"
#include "semantics/sortwords.h"

namespace {

constexpr unsigned ONE_SEGMENT_LIMIT = 33554431;   // largest total held in one allocation
constexpr unsigned SORTWORD_BYTES = 8;

void write_failure_block()
{
    emit(code_file, "   {\n");
    emit(code_file, "   sort_message(\"Event_init: Error: not enough memory for localdata\\n\",1);\n");
    emit(code_file, "   return -1;\n");
    emit(code_file, "   }\n");
}

} // namespace

// event_init() keeps its results in a long, since on 64-bit a pointer does not fit an int.
void write_local_data_allocation(unsigned segment1, unsigned segment2)
{
    const unsigned total = segment1 + segment2;
    if (total <= ONE_SEGMENT_LIMIT) {
        emit(code_file, " ret = (long)create_localdata_segment(%u);\n", total);
        emit(code_file, " if (ret)\n");
        write_failure_block();
        emit(code_file, "   bzero((char *)localdata,%u);\n", total);
        emit(code_file, " localdata1 = localdata;\n");
        emit(code_file, " localdata2 = localdata + %u;\n", segment1);
        std::printf("Localdata (maps,arrays,variables etc) allocation %u bytes (%u MBytes)\n", total,
                    total >> 20);
        return;
    }
    emit(code_file, " ret = (long)create_localdata_segment(%u);\n", segment1);
    emit(code_file, " if (ret)\n");
    write_failure_block();
    emit(code_file, "   bzero((char *)localdata,%u);\n", segment1);
    emit(code_file, " ret = (long)malloc(%u);\n", segment2);
    emit(code_file, " if (!ret)\n");
    write_failure_block();
    emit(code_file, " localdata2 = (void *) ret;\n");
    emit(code_file, " localdata1 = localdata;\n");
    std::printf("Localdata maps,arrays,etc. allocation %u bytes (%u MBytes)\n", segment2, segment2 >> 20);
    std::printf("Localdata variables allocation %u bytes (%u MBytes)\n", segment1, segment1 >> 20);
}

unsigned sortword_segment_size()
{
    return SORTWORD_BYTES * static_cast<unsigned>(inquire_sortwords().size());
}
