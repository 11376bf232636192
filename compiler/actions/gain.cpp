// Gain and autogain code.
#include "actions/gain.h"

#include <algorithm>
#include <string>

#include "actions/emit.h"
#include "semantics/autogain.h"
#include "semantics/limits.h"
#include "semantics/names.h"

namespace {

// The word as C: the place its value is stored, and the pointer that is not null while the event
// (or the statements before) gave it a value.
struct WordText {
    std::string value, pointer;
};

WordText word_text(const GainTarget &t)
{
    const std::string &name = t.word;
    if (t.kind == KIND_GROUP_ITEM || t.kind == KIND_NUMBERED_ITEM) {
        std::string group = name.substr(0, name.find_first_of("[."));
        std::string item = name.substr(name.rfind('.') + 1);
        std::string slot = "groups[" + std::to_string(t.group_number) + "]";
        return {"((struct " + group + "_struct *) " + slot + ")->" + item, slot};
    }
    if (t.kind == KIND_DOLLAR_ITEM) {
        std::size_t dot = name.find('.');
        std::string slot = "(*_" + name.substr(1, dot - 1) + ")";
        return {slot + "->" + name.substr(dot + 1), slot};
    }
    return {name + "->data", name};
}

std::string list_description(const GainTarget &t)
{
    if (t.list.is_group_list())
        return t.list.name + "." + t.list.item + " (group-list)";
    return t.list.name + (t.list.kind == ListKind::Items ? " (itemptr-list)" : " (word-list)");
}

// The calibration of f written back: a + b f + c f^2, times the factor.
void write_calibration(const std::string &target, const std::string &element, const std::string &factor)
{
    const char *t = target.c_str(), *e = element.c_str();
    code_line("%s=(int)(((((f*%sc) +%sb)*f) +%sa)%s);", t, e, e, e, factor.c_str());
}

void gain_word(const GainTarget &target, const std::string &element, const std::string &factor)
{
    WordText w = word_text(target);
    code_open("if(%s) {", w.pointer.c_str());
    code_line("f=(float)%s + ((float)TVK_random()) -0.5;", w.value.c_str());
    write_calibration(w.value, element, factor);
    code_close();
}

// Each valid element of the list. A group list's element takes the calibration of its own group
// number; the elements of word and item-pointer lists have none and take the record's.
void gain_list(const GainTarget &target, const std::string &record, const std::string &element,
               const std::string &factor)
{
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
    start_list_loop(target.list, 1, "");
    std::string field = target.list.is_group_list() ? target.list.item : "data";
    std::string value = loop_name(target.list.name, 1) + "->" + field;
    code_open("if(%s) {", value.c_str());
    code_line("f=(float)%s + ((float)TVK_random()) -0.5;", value.c_str());
    if (target.list.is_group_list()) {
        code_line("i=%s->group;", loop_name(target.list.name, 1).c_str());
        write_calibration(value, "_" + record + "[i].", factor);
    } else {
        write_calibration(value, element, factor);
    }
    code_close();
    code_close();
    code_close();
    nesting--;
}

} // namespace

void do_gain(const GainTarget &target, const GainRecord &record, const std::string &index,
             const std::string &factor)
{
    std::string recname = record.members > 0 ? record.name + "[_EXPR1]" : record.name;
    if (!target.list.is_list())
        emit(code_file, "/* +++ GAIN %s (sortword) using record %s ", target.word.c_str(), recname.c_str());
    else
        emit(code_file, "/* +++ GAIN %s using record %s ", list_description(target).c_str(), recname.c_str());
    if (index.empty())
        emit(code_file, " */\n");
    else
        emit(code_file, " indexed %s */\n", index.c_str());
    int guards = 0;
    if (record.members > 0) {
        code_line("_EXPR1_%u;", expr_defines_count);
        code_open("if (_EXPR1>=0 && _EXPR1<%d) {", record.members);
        guards++;
    }
    std::string element = "_" + recname + "->";
    if (!index.empty()) {
        // an index outside the gain array would read past it
        const char *ix = index.c_str();
        code_line("%s_%u;", ix, expr_defines_count);
        code_open("if (%s>=0 && %s<%d) {", ix, ix, GAIN_GROUPS);
        guards++;
        element = "_" + recname + "[" + index + "].";
    }
    std::string times;
    if (!factor.empty()) {
        code_line("%s_%u;", factor.c_str(), expr_defines_count);
        times = "*" + factor;
    }
    if (target.list.is_list())
        gain_list(target, recname, element, times);
    else
        gain_word(target, element, times);
    for (; guards > 0; guards--)
        code_close();
    expr_defines_count++;
}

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
    // the COPYGAIN loops count and scale with these
    emit(code_file, "  int i,j;\n");
    emit(code_file, "  float f;\n");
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

namespace {

// The INIT whose groups get their autogain calls: its spectrum family, its gain array and the
// family's channel count.
struct AutogainInit {
    std::string spectrum, gain;
    int channels = 0;
} last_init;

} // namespace

void do_autogain_init(const char *spectrum, const char *gainarray, int channels, const float centroids[4],
                      float peakarea, float deviation)
{
    if (!autogain_defined)
        return;
    last_init = {spectrum, gainarray, channels};
    const float *c = centroids;
    emit(data_file, "struct autogain_data autogain_%s = {%f,%f,%f,%f};\n", gainarray, c[0], c[1], c[2], c[3]);
    emit(data_file, "struct autogain_data autogain_peaks_%s[%d];\n", gainarray, GAIN_GROUPS);
    emit(data_file, "struct autogain_data autogain_peaksave_%s[%d];\n", gainarray, GAIN_GROUPS);
    emit(code_file, " autogain_peakarea = %f;\n", peakarea);
    emit(code_file, " autogain_deviation = %f;\n", deviation);
    emit(code_file, " autogain_readpeaks(\"%s.peaks\",autogain_peaks_%s);\n", gainarray, gainarray);
    emit(code_file, " autogain_set(autogain_%s,(float) %f,(float) %f);\n", gainarray, peakarea, deviation);
}

void do_autogain(int group)
{
    if (!autogain_defined || last_init.gain.empty())
        return;
    const char *s = last_init.spectrum.c_str(), *g = last_init.gain.c_str();
    emit(code_file,
         " autogain(%d,\"%s.%d\",sp_%s_bases[%d],%d,& _%s[%d],&autogain_peaks_%s[%d],&autogain_peaksave_%s[%d]);\n",
         group, s, group, s, group, last_init.channels, g, group, g, group, g, group);
}

// The loop runs over the groups both gain arrays have, whatever range was written.
void do_copygain(const char *src, int s1, int e1, const char *dst, int d1, const char *angles,
                 const char *deltas, float voverc)
{
    if (!autogain_defined)
        return;
    const long long shift = static_cast<long long>(d1) - s1;   // j - i
    long long first = std::max({static_cast<long long>(s1), 0LL, -shift});
    long long last = std::min({static_cast<long long>(e1), GAIN_GROUPS - 1LL, GAIN_GROUPS - 1 - shift});
    if (last < first)   // no group in both: a loop that never runs
        first = last + 1;
    emit(code_file, "/* +++   COPYGAIN  %s,%s */\n", src, dst);
    emit(code_file, "/* voverc=%f */\n", voverc);
    emit(code_file, " for (i=%lld,j=%lld; i<=%lld; i++,j++) {\n", first, first + shift, last);
    emit(code_file, "   f = 1 + (%f*sin((double)%s[i]/57.2957795)*%s[i]/57.2957795);\n", voverc, angles, deltas);
    for (const char *c : {"a", "b", "c"})
        emit(code_file, "   _%s[j].%s = _%s[i].%s * f;\n", dst, c, src, c);
    emit(code_file, "   }\n");
}
