// Gain and autogain code.
#include "actions/gain.h"

#include "actions/emit.h"
#include "semantics/autogain.h"

// The frame of the autogain code: perform_autogain, which the declarations fill, and the
// per-event function autogain_event, which the autogain commands fill. Nothing is written
// when no *AUTOGAIN section was begun.
void do_autogain_start()
{
    autogain_defined++;
    emit(data_file, "\nstruct autogain_data {\n");
    emit(data_file, "  float c1;\n");
    emit(data_file, "  float w1;\n");
    emit(data_file, "  float c2;\n");
    emit(data_file, "  float w2;\n");
    emit(data_file, "  };\n");
    emit(data_file, "float autogain_peakarea;\n");
    emit(data_file, "float autogain_deviation;\n");
    emit(code_file, "perform_autogain()\n {\n");
}

void do_autogain_period(int sample_size)
{
    if (autogain_defined)
        emit(data_file, "int autogain_period = %d;\n", sample_size);
}

void do_autogain_end()
{
    if (!autogain_defined)
        return;
    for (const auto &gain : inquire_peaknames())
        emit(code_file, " autogain_writepeaks(\"%s.peaks\",autogain_peaks_%s);\n", gain.c_str(), gain.c_str());
}

void do_autogain_event_start()
{
    if (!autogain_defined)
        return;
    emit(code_file, " }\n\n");
    emit(code_file, "autogain_event()\n {\n");
    emit(code_file, "  int i,j,k,l,m,n;\n");
    emit(code_file, "  float f,d;\n");
    emit(code_file, "  int _EXPR1,_EXPR2,_EXPR3,_EXPR4,_EXPR5,_EXPR6,_EXPR7,_EXPR8;\n");
    emit(code_file, "  float _floatEXPR5;\n");
}

void do_autogain_event_end()
{
    if (autogain_defined)
        emit(code_file, " }\n\n");
}

// Placeholders: the INIT and COPYGAIN code comes with the autogain tables.
void do_autogain_init(const char *, const char *, const float[4], float, float) {}
void do_copygain(const char *, int, int, const char *, int, const char *, const char *, float) {}
