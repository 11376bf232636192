// Reads the module and group records of the TAGS configuration file. Every error stops the
// reading with -1; a line with an unknown keyword is reported and skipped.
#include "tags_config.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cf_path.h"
#include "plugin_trace.h"
#include "tags_tables.h"

namespace tags {

// "group g" takes 7 characters and every further item at least 4 ("v:s" and a blank), so one
// record line never names more items than a group header can count or the translator can hold.
static_assert(1 + (max_record_length - 7) / 4 <= max_group_items, "record line holds too many items");

namespace {

// The unique_ptr deleter, so the file closes on every return from cf_file_init.
struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using config_file = std::unique_ptr<std::FILE, file_closer>;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

const char *skip_blanks(const char *p)
{
    while (is_blank(*p))
        p++;
    return p;
}

// Splits at blanks and tabs, so " g 3:1\t4:2" gives "g", "3:1" and "4:2".
std::vector<std::string> tokens_of(const char *p)
{
    std::vector<std::string> tokens;
    for (p = skip_blanks(p); *p; p = skip_blanks(p)) {
        const char *start = p;
        while (*p && !is_blank(*p))
            p++;
        tokens.emplace_back(start, p);
    }
    return tokens;
}

// A count of fields read, as the messages show it (sscanf gives -1 for empty text).
int fields(int count)
{
    return count < 0 ? 0 : count;
}

// Only ASCII letters are lowered, so "MODULE" and "Group" match their keywords.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Runs once the file is open; the group tables are cleared by clear_group_tables instead.
void clear_module_tables()
{
    for (int v = 0; v < n_vsns; v++) {
        module_vsn[v] = module_pattern[v] = module_basegroup[v] = module_chans[v] = 0;
        module_databits[v] = module_datamask[v] = module_samask[v] = 0;
    }
    for (int m = 0; m < max_modules; m++)
        modulelist_vsn[m] = modulelist_pattern[m] = modulelist_chans[m] = modulelist_databits[m] = 0;
    use_groups = 0;
    module_count = 0;
}

// Values are compared unsigned, so that negative ones fail too.
bool within(int value, int max, const char *field)
{
    // For example, -1 becomes 0xFFFFFFFF, which is above any max.
    if (static_cast<unsigned>(value) <= static_cast<unsigned>(max))
        return true;
    std::printf("Tags Fera init: Invalid %s value %d\n", field, value);
    return false;
}

// The masks split a data word. 12 bits give datamask 0x0FFF and samask 0x000F; 16 bits give samask
// 0, so every channel then has sub-address 0. A second record for one module number overwrites its
// per-module entries but adds another list entry.
void enter_module(const char *name, int vsn, int pattern, int nchans, int nbits, int basegroup)
{
    module_vsn[vsn] = 1;
    module_pattern[vsn] = pattern;
    module_basegroup[vsn] = basegroup;
    module_databits[vsn] = nbits;
    module_datamask[vsn] = (1 << nbits) - 1;
    module_samask[vsn] = (1 << (16 - nbits)) - 1;
    module_chans[vsn] = nchans;
    // The list keeps the records in file order, one entry per record.
    modulelist_vsn[module_count] = vsn;
    modulelist_pattern[module_count] = pattern;
    modulelist_chans[module_count] = nchans;
    modulelist_databits[module_count] = nbits;
    module_count++;
    if (trace_above(4))
        std::printf("Tags Fera init: Module found %s vsn %d pattern %d chans %d bits %d datamask %04x "
                    "samask %04x base group %d\n",
                    name, vsn, pattern, nchans, nbits, module_datamask[vsn], module_samask[vsn], basegroup);
}

// "module" name vsn pattern nchans nbits basegroup
int module_record(const char *line, const char *rest)
{
    std::vector<std::string> words = tokens_of(rest);
    std::string name = words.empty() ? "" : words[0];
    const char *numbers = skip_blanks(rest);
    // The name is the first token; the numbers are read from after it.
    numbers += std::strcspn(numbers, " \t");
    int vsn = 0, pattern = 0, nchans = 0, nbits = 0, basegroup = 0;
    int count = std::sscanf(numbers, "%d %d %d %d %d", &vsn, &pattern, &nchans, &nbits, &basegroup);
    // Text after the fifth number is ignored.
    if (count < 5) {
        std::printf("Tags Fera init: Invalid config record <%s> n=%d\n", line, fields(count));
        return -1;
    }
    // Fields are checked in this order, and only the first bad one is reported.
    if (!within(vsn, n_vsns - 1, "VSN") || !within(nchans, max_nchans, "NCHANS") ||
        !within(nbits, max_databits, "NDATABITS") || !within(basegroup, n_groups - 1, "BASEGROUP") ||
        !within(pattern, max_pattern, "PATTERN"))
        return -1;
    if (module_count >= max_modules) {
        std::printf("Tags Fera init: Too many module records, at most %d\n", max_modules);
        return -1;
    }
    enter_module(name.c_str(), vsn, pattern, nchans, nbits, basegroup);
    return 0;
}

// Enters the vsn:sa token as item number item of group g.
int enter_item(const char *line, int g, int item, const std::string &token)
{
    int vsn = 0, sa = 0;
    int count = std::sscanf(token.c_str(), "%d:%d", &vsn, &sa);
    if (count != 2) {
        std::printf("Tags Fera init: Invalid config record <%s> n=%d\n", line, fields(count));
        return -1;
    }
    // The unsigned cast also rejects negative numbers.
    if (static_cast<unsigned>(vsn) >= n_vsns || static_cast<unsigned>(sa) > max_subaddress) {
        std::printf("Tags Fera init: Invalid address %d:%d in group %d\n", vsn, sa, g);
        return -1;
    }
    // For example, 5:2 gives 5 + 512 = 517. The largest, 255:63, gives 16383, the last address
    // word.
    int word = vsn + sa * 256;
    // An address named again later, in any group, belongs to the later one.
    groups_defined[word] = g;
    items_defined[word] = item;
    if (trace_above(4))
        std::printf("Tags Fera init: Group %d nitem %d vsn %d sa %d word 0x%04x\n", g, item, vsn, sa, word);
    return 0;
}

// "group" g vsn:sa vsn:sa ...
int group_record(const char *line, const char *rest)
{
    // Set as soon as a group keyword is seen, before the record is checked.
    use_groups = 1;
    std::vector<std::string> words = tokens_of(rest);
    int g = 0;
    // An empty record gives -1, shown as n=0.
    int count = words.empty() ? -1 : std::sscanf(words[0].c_str(), "%d", &g);
    if (trace_above(4))
        std::printf("Tags Fera init: Group %d ret %d\n", g, count);
    if (count != 1) {
        std::printf("Tags Fera init: Invalid config record <%s> n=%d\n", line, fields(count));
        return -1;
    }
    if (!within(g, n_groups - 1, "GROUP"))
        return -1;
    // A group named again starts over. Items are numbered by position, so the first vsn:sa is item
    // 0; the static_assert keeps the count within 63.
    groups_len[g] = 0;
    for (size_t t = 1; t < words.size(); t++) {
        if (enter_item(line, g, groups_len[g], words[t]) < 0)
            return -1;
        groups_len[g]++;
    }
    return 0;
}

int read_record(const char *line)
{
    // Only a '#' in the first column makes a comment. An empty line gives an empty keyword and is
    // reported like an unknown one.
    if (line[0] == '#')
        return 0;
    if (trace_above(4))
        std::printf("Tags Fera init: Record <%s>\n", line);
    const char *p = skip_blanks(line);
    const char *end = p + std::strcspn(p, " \t");
    std::string keyword = lower(std::string(p, end));
    if (keyword == "module")
        return module_record(line, end);
    if (keyword == "group")
        return group_record(line, end);
    std::printf("Tags Fera init: Invalid record %s\n", line);
    // Unknown keywords do not stop the reading.
    return 0;
}

// Reads one line without its newline: 1, 0 at end of file, -1 when it is too long. A line of
// blanks that ends the file without a newline is passed over.
int read_line(std::FILE *f, char (&line)[max_record_length + 3])
{
    // The buffer holds 254 characters, a newline, the terminator and one more. A 255-character
    // line with its newline still fits, so its length can be caught, and a longer line fills the
    // buffer without a newline.
    for (;;) {
        if (!std::fgets(line, sizeof line, f))
            return 0;
        size_t n = std::strlen(line);
        bool had_newline = n > 0 && line[n - 1] == '\n';
        if (had_newline)
            line[--n] = '\0';
        // No newline before the end of the file means fgets stopped at a full buffer.
        if (n > max_record_length || (!had_newline && !std::feof(f))) {
            std::printf("Tags Fera init: Record longer than %d characters\n", max_record_length);
            return -1;
        }
        // A blank last line without a newline loops, and the next fgets returns end of file.
        if (had_newline || *skip_blanks(line) != '\0')
            return 1;
    }
}

} // namespace

// -1 in both tables marks an address word that no group record assigned.
void clear_group_tables()
{
    for (int g = 0; g < n_groups; g++)
        groups_len[g] = 0;
    for (int w = 0; w < n_address_words; w++)
        groups_defined[w] = items_defined[w] = -1;
}

int cf_file_init()
{
    if (cf_file[0] == '\0') {
        std::printf("Tags Fera init:Config file not specified ... \n ");
        return -1;
    }
    config_file f(std::fopen(cf_file, "r"));
    if (!f) {
        std::printf("Tags Fera init: File open error <%s> ... \n ", cf_file);
        return -1;
    }
    struct stat st;
    // fstat on the open file refuses directories and other non-regular files.
    if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::printf("Tags Fera init: Config file <%s> is not a regular file ... \n ", cf_file);
        return -1;
    }
    // Reached only after the file is open and checked, so a missing file leaves the module tables
    // as they were.
    clear_module_tables();
    char line[max_record_length + 3];
    for (;;) {
        int got = read_line(f.get(), line);
        if (got == 0)
            return 0;
        // The first error stops the reading, and records read before it stay in the tables.
        if (got < 0 || read_record(line) < 0)
            return -1;
    }
}

} // namespace tags
