// Gates, maps, arrays and gains of the *DATA section: the tables, the calls the declaration
// grammar makes, the checks the command grammar makes, and the queries of the code generator.
//
// Every table keeps its entries in declaration order; the name lists returned by the
// inquire_* functions are in that order too. The code generator reads the tables only
// through the inquire_* functions below.
#ifndef TARVIK_SEMANTICS_DATA_H
#define TARVIK_SEMANTICS_DATA_H

#include <cstdio>
#include <string>
#include <vector>

#include "semantics/limits.h"

enum GateMapType { GATE_MASK = 0, GATE_1D = 1, GATE_2D = 2, GATE_ELLIPSE2D = 8, GATE_ELLIPSE3D = 9 };
enum ArrayType { ARRAY_INT = 1, ARRAY_FLOAT = 2, ARRAY_GATE = 3 };
// An array list's type: an ArrayType for lists of arrays, or one of these.
enum ArrayListType { LIST_OF_GAINS = 4, LIST_OF_MASKS = 5, LIST_OF_1D_MAPS = 6, LIST_OF_2D_MAPS = 7 };
// The element codes of the setup records.
enum ArrayPrecision { PREC_GATE = 4, PREC_INT = 5, PREC_FLOAT = 6 };

struct gatestruct {
    std::string name;
    int type;             // GateMapType
    int bases[2];         // lowest x and y channel
    int ranges[2];        // number of x and y channels
    long long space;      // bytes of a map; the number of gates of an elliptical set
};

struct arraytable {
    std::string name;
    int type;             // ArrayType
    int dim;              // 1 to 3
    int prec;             // ArrayPrecision
    int bases[3];         // lowest index per axis
    int ranges[3];        // number of indices per axis
    long long space;      // bytes, counted from index 0 of every axis
    int writeflag;        // 1 when declared SAVE: flush_maps writes it back
};

struct gaintable {
    std::string name;
    int maxgroup;         // -1 for a gain word; else the highest group calibrated, 0 for none
    int npeakpairs;       // autogain peaks
    std::vector<int> peak_defined;
    // The calibration a, b, c of group g is p1[g], p2[g], p3[g]; a gain word keeps it in
    // element 0. Groups never calibrated hold a = 0, b = 1, c = 0.
    std::vector<double> p1, p2, p3;
};

struct arraylisttable {
    std::string name;
    int type;             // ArrayType or ArrayListType of every member
    int nmembers;
    std::vector<std::string> memnameptrs;
};

// Empties the four tables; run with the other tables before a program is read.
void reset_data_tables();

// True when the name is a gain, a gate map, an array or an array list.
bool search_data_names(const std::string &name);

// The *DATA declarations, as the grammar hands them over. The data calls of a map, array or
// gain are taken only while the declaration whose name step succeeded is the latest one.
bool declare_maskgatemap_name(const std::string &name);
void declare_maskgatemap_data(const std::vector<int> &values);
bool declare_1dgatemap_name(const std::string &name, int min, int max);
void declare_1dgatemaps(const std::vector<int> &values);
bool declare_2dgatemap_name(const std::string &name, int xmin, int xmax, int ymin, int ymax);
void declare_2dgatemap(const std::vector<int> &values);
void end_2dgatemaps();
bool declare_ellipse_gate_name(const std::string &name, int dimensions);
void declare_ellipse_gate(const std::vector<int> &values);
void end_ellipse_gates(int count);
bool declare_value_array(const std::string &name, int type, int save, int xmin, int xmax, int ymin,
                         int ymax, int zmin, int zmax);
void write_idata(const std::vector<int> &values);
void write_rdata(const std::vector<float> &values);
bool declare_gatearray(const std::string &name);
// 0 when the window was stored, 1 after a diagnostic.
int def_gatearray_element(int group, int low, int high);
void write_gatearray(const std::string &name);
bool declare_gain_name(const std::string &name, int maxgroup);
bool def_gain_array_element(int group, float a, float b, float c);
void set_gain_maxgroup(const std::string &name, int maxgroup);
bool declare_gainword_parms(const std::string &name, float a, float b, float c);
bool declare_arraylist_name(const std::string &name, const std::vector<std::string> &members);

// Checks of the names that commands use; each reports what is wrong and returns false.
// usage_type: 0 MASKEDBY, 1 a 1D GATEDBY, 2 a 2D GATEDBY, 3 a 3D GATEDBY.
bool check_gates(const std::string &mapname, int usage_type, int error_line);
bool check_gates_arraylist(const std::string &listname, int usage_type, int error_line);
bool check_indexgate_name(const std::string &name);
bool check_gainword(const std::string &name);
bool check_gainarray(const std::string &name);
// The same, showing the given line: the statement's own, wherever its parse stands.
bool check_gainword(const std::string &name, int error_line);
bool check_gainarray(const std::string &name, int error_line);
bool check_gainarraylist(const std::string &listname, int error_line);
bool check_gainarraylist(const std::string &listname);
// An array list of gains whose every member is a gain array (D40 names a gain word).
bool check_gainarraylist_arrays(const std::string &listname, int error_line);

// Queries for the code generator: names in declaration order, and the entry of a name or
// nullptr when there is none.
std::vector<std::string> inquire_gatemaps();
const gatestruct *inquire_gatemap(const std::string &name);
std::vector<std::string> inquire_arrays();
const arraytable *inquire_array(const std::string &name);
std::vector<std::string> inquire_arraylistnames();
const arraylisttable *inquire_arraylist(const std::string &name);
// Gain words and gain arrays together; a gain word has maxgroup -1.
std::vector<std::string> inquire_gainnames();
const gaintable *inquire_gain(const std::string &name);
// The gain arrays only (no gain words): the contents of "gainnames".
std::vector<std::string> inquire_gain_array_names();

// For the autogain tables, which add peaks and derived calibrations to a gain array.
gaintable *gain_entry(const std::string &name);

// Setup files: the "mapspace" lines; a NAME.gainarray file for every gain array, false when
// one could not be written.
void write_map_space(FILE *file);
bool write_gainarray(const std::string &name);
void write_gain_array_files();

// Trace listing of the sortwords, gains and array lists.
void prdatainfo();

#endif
