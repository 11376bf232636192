// Reads the group records of the Yale configuration file. The first token of a record is not
// examined. Besides the syntax, every record is checked against the tables it fills: a group
// number outside 0-255, an address outside vsn 0-15 and sub-address 0-15, more items than a
// group collects, a channel wired twice or a group given twice would otherwise write past a
// table or silently rewire a channel.
#include "yale_config.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cf_path.h"
#include "plugin_trace.h"
#include "yale_tables.h"

namespace yale {
namespace {

struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using config_file = std::unique_ptr<std::FILE, file_closer>;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string> tokens_of(const char *p)
{
    std::vector<std::string> tokens;
    for (;;) {
        while (is_blank(*p))
            p++;
        if (!*p)
            return tokens;
        const char *start = p;
        while (*p && !is_blank(*p))
            p++;
        tokens.emplace_back(start, p);
    }
}

// An int that fills the whole token.
bool whole_int(const std::string &token, int &value)
{
    int used = 0;
    return std::sscanf(token.c_str(), "%d%n", &value, &used) == 1 && token[static_cast<size_t>(used)] == '\0';
}

bool whole_address(const std::string &token, int &vsn, int &sa)
{
    int used = 0;
    return std::sscanf(token.c_str(), "%d:%d%n", &vsn, &sa, &used) == 2 &&
           token[static_cast<size_t>(used)] == '\0';
}

int invalid_record(const char *line)
{
    std::printf("Yale init: Invalid config record <%s>\n", line);
    return -1;
}

bool group_is_new(int g)
{
    if (groups_len[g] == 0)
        return true;
    std::printf("Yale init: Group %d defined twice\n", g);
    return false;
}

int enter_item(int g, int item, int vsn, int sa)
{
    if (vsn < 0 || vsn > max_vsn || sa < 0 || sa > max_subaddress) {
        std::printf("Yale init: Invalid address %d:%d in group %d\n", vsn, sa, g);
        return -1;
    }
    if (item >= group_slots) {
        std::printf("Yale init: Group %d has more than %d items\n", g, group_slots);
        return -1;
    }
    int word = vsn * 16 + sa;
    if (groups_defined[word] >= 0) {
        std::printf("Yale init: Address %d:%d already in group %d\n", vsn, sa, groups_defined[word]);
        return -1;
    }
    groups_defined[word] = g;
    items_defined[word] = item;
    if (trace_above(4))
        std::printf("Yale init: Group %d nitem %d vsn %d sa %d word %d\n", g, item, vsn, sa, word);
    return 0;
}

int group_record(const char *line)
{
    std::vector<std::string> words = tokens_of(line);
    if (words.empty())
        return 0; // a line of blanks
    int g = -1;
    bool have_group = words.size() > 1 && whole_int(words[1], g);
    if (trace_above(4)) {
        std::printf("Yale init: buffer %08x ptr %08x ptr1 %08x Group %d n %d\n", trace_address(line),
                    trace_address(line), trace_address(line), g, have_group ? 1 : 0);
        std::printf("Yale init: Group %d\n", g);
    }
    if (!have_group)
        return invalid_record(line);
    if (g < 0 || g >= n_groups) {
        std::printf("Yale init: Invalid group %d in record <%s>\n", g, line);
        return -1;
    }
    if (!group_is_new(g))
        return -1;
    int item = 0;
    for (size_t t = 2; t < words.size(); t++, item++) {
        int vsn = 0, sa = 0;
        if (!whole_address(words[t], vsn, sa))
            return invalid_record(line);
        if (enter_item(g, item, vsn, sa) < 0)
            return -1;
        groups_len[g] = item + 1;
    }
    return 0;
}

// Reads one line without its newline: 1, 0 at end of file, -1 when it is too long.
int read_line(std::FILE *f, char (&line)[max_record_length + 3])
{
    if (!std::fgets(line, sizeof line, f))
        return 0;
    size_t n = std::strlen(line);
    bool had_newline = n > 0 && line[n - 1] == '\n';
    if (had_newline)
        line[--n] = '\0';
    if (n > max_record_length || (!had_newline && !std::feof(f))) {
        std::printf("Yale init: Record longer than %d characters\n", max_record_length);
        return -1;
    }
    return 1;
}

} // namespace

int cf_file_init()
{
    if (cf_file[0] == '\0') {
        std::printf("Yale init:Config file not specified ... \n ");
        return -1;
    }
    config_file f(std::fopen(cf_file, "r"));
    struct stat st;
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::printf("Yale init: File open error <%s> ... \n ", cf_file);
        return -1;
    }
    char line[max_record_length + 3];
    for (;;) {
        int got = read_line(f.get(), line);
        if (got == 0)
            return 0;
        if (got < 0)
            return -1;
        if (line[0] != '#' && group_record(line) < 0)
            return -1;
    }
}

} // namespace yale
