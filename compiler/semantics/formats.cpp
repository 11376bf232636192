// Event format tables: the global name register, the word address space, single parameters,
// groups and their items.
#include "semantics/formats.h"
#include "semantics/routines.h"

#include <cstdio>

#include "diagnostics.h"
#include "semantics/autogain.h"
#include "semantics/data.h"
#include "semantics/setup_files.h"
#include "semantics/sortwords.h"
#include "semantics/table_helpers.h"

namespace {

// A single parameter, which owns the whole address word it is declared at.
struct adctable {
    std::string name;
    int address;
};

// Names registered through define_sort_name, in order, up to MAX_SORT_NAMES; singles, groups and
// items all land here.
std::vector<std::string> sort_nameptrs;
// For each address word, a mask of its 16 bits already claimed: 0xFFFF for a single parameter, and
// the bit fields of group items otherwise.
uint16_t address_space[ADDRESS_WORDS];
std::vector<adctable> adcs;
std::vector<GroupEntry> groups;
std::vector<ItemEntry> items;
// For each group number, the index in groups of the group that owns it, or -1 while it is free.
int groupptrs[GROUP_NUMBERS];

std::string item_word(const std::string &name, int bits)
{
    return name + ":" + std::to_string(bits);
}

std::string item_address_word(int address, const std::string &name, int bits)
{
    return hex_address(address) + "... " + name + "." + std::to_string(bits);
}

// An item entry for a name of a group's list: the existing one, a new one, or -1 when the name
// cannot be an item.
int link_item(const std::string &name, int group)
{
    int index;
    // An item shared by several groups keeps one entry; each group that lists it is appended to
    // its users, up to MAX_ITEM_GROUPS.
    if (!search_item_names(name, &index)) {
        if (!name_unregistered(name, CURRENT_LINE) ||
            !check_room(items.size(), MAX_ITEM_NAMES, Diag::F11, name, CURRENT_LINE))
            return -1;
        items.push_back({name, {}});
        define_sort_name(name);
        index = static_cast<int>(items.size()) - 1;
    }
    std::vector<int> &users = items[static_cast<std::size_t>(index)].groups;
    if (!check_room(users.size(), MAX_ITEM_GROUPS, Diag::F21, name, CURRENT_LINE))
        return -1;
    users.push_back(group);
    return index;
}

// Lays out the items of a group for one group number; returns the running bit count.
int lay_out_items(GroupEntry &group, int number, int family, bool &ok)
{
    int count = 0;
    for (std::size_t i = 0; i < group.itemnames.size(); i++) {
        const std::string &name = group.itemnames[i];
        // bits is a reference into the group, so a width corrected to 16 stays corrected for the
        // group's later numbers and F8 appears once, whereas F9 is reported again for each number.
        int &bits = group.nitembits[i];
        if (bits <= 0 || bits > 16) {
            report(Diag::F8, item_word(name, bits).c_str(), CURRENT_LINE);
            bits = 16;
        }
        // count is the running bit position and start its word. For example, count 10 with 8 bits
        // gives start 0 but an end word of (10+7)>>4 = 1, so the item crosses into the next word
        // and draws F9.
        int start = count >> 4;
        if (((count + bits - 1) >> 4) != start)
            report(Diag::F9, item_word(name, bits).c_str(), CURRENT_LINE);
        // Only family 1, the numbers below SHORT_GROUP_LIMIT, claims address space; the word is
        // the item's word index times 256 plus the group number, so word 2 of number 3 is address
        // 515.
        if (family == 1) {
            int address = (start << 8) + number;
            // bits from 15 - (count mod 16) downward; an item that crosses into the next
            // word claims the rest of this one
            int shift = 16 - (count & 15) - bits;
            // For example, count 4 with 5 bits gives shift 7 and the mask 0x1F<<7 = 0xF80, bits 11
            // to 7. Count 10 with 8 bits gives shift -2, so it takes width 6 and the mask 0x3F,
            // bits 5 to 0.
            unsigned width = shift >= 0 ? static_cast<unsigned>(bits) : static_cast<unsigned>(16 - (count & 15));
            uint16_t mask = static_cast<uint16_t>(((1u << width) - 1) << (shift >= 0 ? shift : 0));
            if (address >= ADDRESS_WORDS) {
                report(Diag::F20, item_address_word(address, name, bits).c_str(), CURRENT_LINE);
                ok = false;
            } else if (address_space[address] & mask) {
                report(Diag::F5, item_address_word(address, name, bits).c_str(), CURRENT_LINE);
                ok = false;
            } else {
                address_space[address] |= mask;
            }
        }
        // The count keeps growing after errors, so the returned total is the group's full bit
        // length, which the caller compares with MAX_GROUP_BITS.
        count += bits;
    }
    return count;
}

// Enters the group numbers; false when one was refused.
bool enter_group_numbers(int index, const std::vector<int> &numbers, bool &overflow)
{
    GroupEntry &group = groups[static_cast<std::size_t>(index)];
    bool ok = true;
    int family = 0;
    for (int number : numbers) {
        if (number < 0 || number >= GROUP_NUMBERS)
            continue;   // the grammar has refused it already
        // The first valid number fixes the family. A number of the other family draws F1 but is
        // still entered and laid out under the first family.
        int number_family = number < SHORT_GROUP_LIMIT ? 1 : 2;
        if (family == 0)
            family = number_family;
        else if (family != number_family) {
            report(Diag::F1, std::to_string(number).c_str(), CURRENT_LINE);
            ok = false;
        }
        // A number another group already owns draws F14 and is skipped entirely: no owner change
        // and no layout.
        if (groupptrs[number] >= 0) {
            report(Diag::F14, std::to_string(number).c_str(), CURRENT_LINE);
            ok = false;
            continue;
        }
        groupptrs[number] = index;
        group.groupnumbers.push_back(number);
        if (lay_out_items(group, number, family, ok) > MAX_GROUP_BITS)
            overflow = true;
    }
    return ok;
}

} // namespace

bool init_semantic_routines()
{
    // Diagnostics go to stderr, and the tables and condition code are cleared before the setup
    // files are opened; the result is only whether those files opened.
    yyerfp = stderr;
    reset_semantic_tables();
    condcode = 0;
    return open_setup_files();
}

void reset_semantic_tables()
{
    sort_nameptrs.clear();
    adcs.clear();
    groups.clear();
    items.clear();
    for (auto &mask : address_space)
        mask = 0;
    for (auto &owner : groupptrs)
        owner = -1;
    init_sortwords();
    reset_data_tables();
    reset_routine_tables();
    // The autogain reset also empties its peak table and peak-array names, so nothing carries over
    // from an earlier program.
    reset_autogain_tables();
}

bool define_sort_name(const std::string &name)
{
    // When the register is full, P5 is reported and the name is not recorded.
    if (!check_room(sort_nameptrs.size(), MAX_SORT_NAMES, Diag::P5, name, CURRENT_LINE))
        return false;
    sort_nameptrs.push_back(name);
    return true;
}

bool search_sort_names(const std::string &name, int *index)
{
    for (std::size_t i = 0; i < sort_nameptrs.size(); i++)
        if (sort_nameptrs[i] == name) {
            if (index)
                *index = static_cast<int>(i);
            return true;
        }
    return false;
}

bool search_single_param_names(const std::string &name, int *index)
{
    return search_by_name(adcs, name, index);
}

bool search_group_param_names(const std::string &name, int *index)
{
    return search_by_name(groups, name, index);
}

bool search_item_names(const std::string &name, int *index)
{
    return search_by_name(items, name, index);
}

uint16_t address_in_use(int address)
{
    // An address outside the space reads as 0, the same as a free word.
    return address >= 0 && address < ADDRESS_WORDS ? address_space[address] : 0;
}

void mark_address(int address, uint16_t mask)
{
    // Out-of-range addresses are ignored, not reported.
    if (address >= 0 && address < ADDRESS_WORDS)
        address_space[address] |= mask;
}

bool define_single_parameter(const std::string &name, int address)
{
    // the address is checked whatever the name step found; the room only after both passed
    bool ok = name_is_new(name, search_single_param_names(name), Diag::F2, CURRENT_LINE);
    // A single needs a completely free word: any bit claimed by a group item or another single
    // draws F5.
    if (address < 0 || address >= ADDRESS_WORDS) {
        report(Diag::F20, hex_address(address).c_str(), CURRENT_LINE);
        ok = false;
    } else if (address_space[address] != 0) {
        report(Diag::F5, hex_address(address).c_str(), CURRENT_LINE);
        ok = false;
    }
    if (!ok)
        return false;
    if (!check_room(adcs.size(), MAX_SINGLES, Diag::F18, name, CURRENT_LINE))
        return false;
    adcs.push_back({name, address});
    // Claiming all 16 bits makes any later single or group item at this address collide with F5.
    address_space[address] = 0xFFFF;
    return define_sort_name(name);
}

bool define_group(const std::string &name, const std::vector<int> &numbers,
                  const std::vector<std::string> &itemnames, const std::vector<int> &itembits)
{
    if (!new_entry_ok(name, search_group_param_names(name), Diag::F7, groups.size(), MAX_GROUPS, Diag::F19,
                      CURRENT_LINE))
        return false;
    // The group is entered before its items and numbers are checked, so it stays declared when a
    // later check fails.
    groups.push_back({name, {}, {}, {}, {}});
    define_sort_name(name);
    int index = static_cast<int>(groups.size()) - 1;
    bool ok = true;
    // Every earlier match is reported. For example, the names a, b, a give one F10, while a, a, a
    // give three: one at the second name and two at the third.
    for (std::size_t i = 0; i < itemnames.size(); i++)
        for (std::size_t j = 0; j < i; j++)
            if (itemnames[j] == itemnames[i]) {
                report(Diag::F10, itemnames[i].c_str(), CURRENT_LINE);
                ok = false;
            }
    bool too_many = itemnames.size() > static_cast<std::size_t>(MAX_GROUP_ITEMS);
    // Items past MAX_GROUP_ITEMS are dropped and count as overflow, which draws F12 below;
    // duplicates are still linked and laid out.
    std::size_t kept = too_many ? MAX_GROUP_ITEMS : itemnames.size();
    for (std::size_t i = 0; i < kept; i++) {
        int item = link_item(itemnames[i], index);
        ok = ok && item >= 0;
        GroupEntry &group = groups[static_cast<std::size_t>(index)];
        group.items.push_back(item);
        group.itemnames.push_back(itemnames[i]);
        // An item without a given width gets 16 bits.
        group.nitembits.push_back(i < itembits.size() ? itembits[i] : 16);
    }
    bool overflow = too_many;
    // Group numbers are entered even after item errors, so they are claimed and laid out
    // regardless.
    ok = enter_group_numbers(index, numbers, overflow) && ok;
    if (overflow) {
        report(Diag::F12, name.c_str(), CURRENT_LINE);
        ok = false;
    }
    return ok;
}

std::vector<std::string> inquire_adcnames()
{
    std::vector<std::string> names;
    for (const auto &adc : adcs)
        names.push_back(adc.name);
    return names;
}

bool inquire_adc(const std::string &name, int *address)
{
    int index;
    if (!search_single_param_names(name, &index)) {
        *address = 0;
        return false;
    }
    *address = adcs[static_cast<std::size_t>(index)].address;
    return true;
}

std::vector<std::string> inquire_groups()
{
    std::vector<std::string> names;
    for (const auto &group : groups)
        names.push_back(group.name);
    return names;
}

bool inquire_groupitems(const std::string &groupname, std::vector<std::string> *names,
                        std::vector<int> *bits)
{
    int index;
    if (!search_group_param_names(groupname, &index))
        return false;
    *names = groups[static_cast<std::size_t>(index)].itemnames;
    *bits = groups[static_cast<std::size_t>(index)].nitembits;
    return true;
}

bool inquire_groupnumbers(const std::string &groupname, std::vector<int> *numbers)
{
    int index;
    if (!search_group_param_names(groupname, &index))
        return false;
    *numbers = groups[static_cast<std::size_t>(index)].groupnumbers;
    return true;
}

// The item's 16-bit word in the block, counted from 1 after a one-word header: the widths of
// the items before it, summed, over 16. 0 for an unknown group or item.
int inquire_struct_offset(const std::string &groupname, const std::string &item)
{
    int index;
    if (!search_group_param_names(groupname, &index))
        return 0;
    const GroupEntry &group = groups[static_cast<std::size_t>(index)];
    int bits = 0;
    for (std::size_t i = 0; i < group.itemnames.size(); i++) {
        // For example, widths 12, 8 and 16 give the second item 12/16+1 = 1 and the third 20/16+1
        // = 2.
        if (group.itemnames[i] == item)
            return bits / 16 + 1;
        bits += group.nitembits[i];
    }
    return 0;
}

int inquire_item_bitlength(const std::string &groupname, const std::string &item)
{
    int index;
    if (!search_group_param_names(groupname, &index))
        return 0;
    const GroupEntry &group = groups[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < group.itemnames.size(); i++)
        if (group.itemnames[i] == item)
            return group.nitembits[i];
    // 0 is returned for an unknown group or item, a width no item can keep.
    return 0;
}

int group_of_number(int number)
{
    // Returns -1 for an out-of-range number as well as for a free one.
    return number >= 0 && number < GROUP_NUMBERS ? groupptrs[number] : -1;
}

const GroupEntry &group_entry(int index)
{
    // There is no range check; the index must come from group_of_number and be 0 or more.
    return groups[static_cast<std::size_t>(index)];
}

void prformatinfo()
{
    std::fprintf(yyerfp, "group param names:\n");
    for (const auto &group : groups)
        std::fprintf(yyerfp, "  %s   (nitems=%d)\n", group.name.c_str(), static_cast<int>(group.itemnames.size()));
    std::fprintf(yyerfp, "(adcnameptrs (single param names):\n");
    for (const auto &adc : adcs)
        std::fprintf(yyerfp, "  %s\n", adc.name.c_str());
    std::fprintf(yyerfp, "item_names:\n");
    for (const auto &item : items)
        std::fprintf(yyerfp, "  %s\n", item.name.c_str());
    if (trace >= 3) {
        std::fprintf(yyerfp, "group table:\n");
        // A group with no group numbers is listed as having one.
        for (const auto &group : groups)
            std::fprintf(yyerfp, "  %12s   ngroupnums=%d, nitems=%d\n", group.name.c_str(),
                         group.groupnumbers.empty() ? 1 : static_cast<int>(group.groupnumbers.size()),
                         static_cast<int>(group.itemnames.size()));
    }
}
