// Autogain declarations.
#include "semantics/autogain.h"

#include "diagnostics.h"
#include "semantics/spectra.h"

namespace {

constexpr int DEFAULT_SAMPLE_SIZE = 50000;

AutogainParams params = {0, 50.0f, 0.8f, 0.0f};
bool autogain_section = false;
std::vector<std::string> peaknames;

} // namespace

AutogainParams &autogain_params()
{
    return params;
}

void reset_autogain_params()
{
    params = {0, 50.0f, 0.8f, 0.0f};
}

int end_autogain_declarations()
{
    autogain_section = true;
    if (params.sample_size == 0)
        params.sample_size = DEFAULT_SAMPLE_SIZE;
    return params.sample_size;
}

void leave_autogain_section()
{
    autogain_section = false;
}

bool in_autogain_section()
{
    return autogain_section;
}

bool check_autogainspec_update(const spectable *spectrum, const std::string &name, int dim, int ixflag)
{
    if (spectrum == nullptr) {
        report(Diag::A3, name.c_str(), statement_line());
        return false;
    }
    bool ok = true;
    if (dim != 1 || spectrum->dimensions != 1) {
        report(Diag::A9, name.c_str(), statement_line());
        ok = false;
    }
    if (ixflag && spectrum->nindexed == 0) {
        report(Diag::A5, name.c_str(), statement_line());
        ok = false;
    } else if (!ixflag && spectrum->nindexed != 0) {
        report(Diag::A24, name.c_str(), statement_line());
        ok = false;
    }
    return ok;
}

const std::vector<std::string> &inquire_peaknames()
{
    return peaknames;
}

// Placeholders: autogain requests, peaks and COPYGAIN checks come with the autogain tables.
bool autogain_requested() { return false; }
bool autogain_initialised() { return false; }
bool check_autogain(const std::string &, const std::string &, const float[4]) { return false; }
bool define_peak_element(const std::string &, int, const float[4], const float[4]) { return false; }
int define_missing_peak_elements(const std::string &, const std::string &, const float[4]) { return -1; }
bool write_peakarray(const std::string &) { return false; }
void check_copygain(const std::string &, int, int, const std::string &, int, int, const std::string &,
                    const std::string &) {}
