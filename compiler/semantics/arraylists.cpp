// The array lists of *DATA: named lists of arrays, gains or gate maps of one kind, and the
// checks of commands that use them.
#include <algorithm>

#include "diagnostics.h"
#include "semantics/data_tables.h"
#include "semantics/formats.h"
#include "semantics/table_helpers.h"

namespace {

std::vector<arraylisttable> arraylists;

// The list type that a member gives; 0 for a name that is no gain, array or gate map, and
// -1 for an elliptical gate set, which no list may hold.
int member_type(const std::string &name)
{
    int index;
    if (search_gain_names(name))
        return LIST_OF_GAINS;
    if (search_array_names(name, &index))
        return array_table()[static_cast<std::size_t>(index)].type;
    if (search_gatemap_names(name, &index)) {
        switch (gatemap_table()[static_cast<std::size_t>(index)].type) {
        case GATE_MASK: return LIST_OF_MASKS;
        case GATE_1D: return LIST_OF_1D_MAPS;
        case GATE_2D: return LIST_OF_2D_MAPS;
        default: return -1;
        }
    }
    return 0;
}

// The members' common type; 0 after a diagnostic.
int members_type(const std::string &name, const std::vector<std::string> &members)
{
    int first = 0;
    bool mixed = false;
    for (const auto &member : members) {
        int type = member_type(member);
        if (type == 0) {
            report(Diag::D17, member.c_str(), PREVIOUS_LINE);
            return 0;
        }
        if (first == 0)
            first = type;
        if (type < 0 || type != first)
            mixed = true;
    }
    if (mixed) {
        report(Diag::D18, name.c_str(), PREVIOUS_LINE);
        return 0;
    }
    return first;
}

} // namespace

const std::vector<arraylisttable> &arraylist_table() { return arraylists; }

void reset_arraylists()
{
    arraylists.clear();
}

bool search_arraylist_names(const std::string &name, int *index)
{
    return search_by_name(arraylists, name, index);
}

// A list becomes a C array named after it, so its name may not be one of another kind either.
bool declare_arraylist_name(const std::string &name, const std::vector<std::string> &members)
{
    if (!name_is_new(name, search_data_names(name), Diag::D4, PREVIOUS_LINE))
        return false;
    if (members.empty())
        return false;
    int type = members_type(name, members);
    if (type == 0)
        return false;
    // the list is declared after its line ended: that line is the one to show
    if (!check_room(arraylists.size(), MAX_ARRAYLISTS, Diag::D12, name, PREVIOUS_LINE))
        return false;
    std::vector<std::string> kept(members.begin(),
                                  members.begin() + static_cast<long>(std::min<std::size_t>(members.size(), MAX_LIST_MEMBERS)));
    arraylists.push_back({name, type, static_cast<int>(kept.size()), kept});
    return define_sort_name(name);
}

bool check_gates_arraylist(const std::string &listname, int usage_type, int error_line)
{
    const arraylisttable *list = inquire_arraylist(listname);
    if (list == nullptr) {
        report(Diag::C83, listname.c_str(), error_line);
        return false;
    }
    Diag code;
    switch (list->type) {
    case LIST_OF_1D_MAPS:
        if (usage_type == 1)
            return true;
        code = Diag::C91;
        break;
    case LIST_OF_MASKS:
        if (usage_type == 0)
            return true;
        code = Diag::C90;
        break;
    case LIST_OF_2D_MAPS:
        if (usage_type == 2)
            return true;
        code = Diag::C92;
        break;
    default:
        code = Diag::C93;
        break;
    }
    report(code, listname.c_str(), error_line);
    return false;
}

bool check_gainarraylist(const std::string &listname, int error_line)
{
    const arraylisttable *list = inquire_arraylist(listname);
    if (list == nullptr || list->type != LIST_OF_GAINS) {
        report(list == nullptr ? Diag::C83 : Diag::C84, listname.c_str(), error_line);
        return false;
    }
    return true;
}

bool check_gainarraylist(const std::string &listname)
{
    return check_gainarraylist(listname, CURRENT_LINE);
}

bool check_gainarraylist_arrays(const std::string &listname, int error_line)
{
    const arraylisttable *list = inquire_arraylist(listname);
    if (list == nullptr || list->type != LIST_OF_GAINS)
        return false;
    for (const std::string &member : list->memnameptrs) {
        const gaintable *gain = inquire_gain(member);
        if (gain != nullptr && gain->maxgroup < 0) {
            report(Diag::D40, member.c_str(), error_line);
            return false;
        }
    }
    return true;
}

std::vector<std::string> inquire_arraylistnames()
{
    std::vector<std::string> names;
    for (const auto &list : arraylists)
        names.push_back(list.name);
    return names;
}

const arraylisttable *inquire_arraylist(const std::string &name)
{
    int index;
    return search_arraylist_names(name, &index) ? &arraylists[static_cast<std::size_t>(index)] : nullptr;
}
