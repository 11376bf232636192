// The scanner's state: the name lists, the line context that diagnostics print, numbers,
// debug directives and the include-file levels.
#include "scanner_state.h"

#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

// Cleared once by scanner_entry on the first call, and set or cleared afterwards only by debug_on
// and debug_off.
extern int yydebug;

// store_in sets this to index + 1 each time it adds a new entry, so it always equals the number of
// entries in namelist.
int num_names = 0;
int num_dollar_names = 0;
// end_line sets this to the number of the line just completed; on_match sets it to nthline - 1 at
// the first match after an include switch.
int lineno = 0;
std::string lexbuf1;
int jjdebug = 0;

namespace {

ScannerFlags flags;

constexpr int STARWORD_CHARS = 15;      // characters kept of the last section header

// One list of names: entries in order of first appearance, and an index for the lookup.
struct NameList {
    // Printed in the "list full" error so the message tells which list refused the name.
    const char *label;
    // store_in refuses new names once entries reaches this size; names already stored are still
    // found after that.
    int capacity;
    // Passed by the add functions to checked_name as the cut length for names that are not of the
    // 30-character kinds; store_in itself does not use it.
    int entry_chars;
    // Points at the global counter that store_in keeps equal to entries.size().
    int *count;
    std::vector<std::string> entries;
    // Maps the upper-cased text to its position in entries, so a repeated name gets its first
    // index back.
    std::unordered_map<std::string, int> index;
};

// Example: "abc" is stored as "ABC" at index 0 and num_names becomes 1; a later "Abc" returns 0
// and adds nothing.
NameList namelist = {"namelist", MAX_NAMES, MAX_NAME_CHARS, &num_names, {}, {}};
NameList dollar_namelist = {"dollar_namelist", MAX_DOLLAR_NAMES, MAX_DOLLAR_CHARS, &num_dollar_names, {}, {}};

// keep_text appends here and returns the position; reset_scanner_state does not clear it.
std::vector<std::string> kept_texts;
std::string curline;        // the current line up to the end of the last match
std::string lookahead;      // the text of the last match
std::string starword;
// Number of the line being read in the current file; it starts at 1 and end_line advances it.
int nthline = 1;
// Set by enter_include and leave_include; the next match that is not a lone newline moves the
// pending line into lexbuf1 and resets lineno for the file now being read.
bool include_start = false;
bool include_end = false;
// remember_section sets finish_seen on a *FINISH header; finished becomes true only at the next
// newline token, so the rest of that line is still scanned.
bool finish_seen = false;
bool finished = false;
bool first_call = true;

// 0 while reading the main input; while level i + 1 is read, include_stack[i] and
// include_lineno[i] hold the buffer and line number to return to.
int include_stack_ptr = 0;
void *include_stack[MAX_INCLUDE_LEVEL];
int include_lineno[MAX_INCLUDE_LEVEL];
// One entry longer than the stacks because enter_include names level include_stack_ptr + 1, which
// reaches MAX_INCLUDE_LEVEL.
std::string include_name[MAX_INCLUDE_LEVEL + 1];

std::string upper_text(const char *text, int length)
{
    std::string upper(text, static_cast<std::size_t>(length));
    for (char &c : upper)
        if (std::islower(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Drops one trailing newline, then cuts the text to LEXBUF_CHARS characters.
std::string without_newline(const std::string &line)
{
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.size() > static_cast<std::size_t>(LEXBUF_CHARS))
        text.resize(LEXBUF_CHARS);
    return text;
}

// The lookup comes first, so a duplicate returns its index even when the list is full; a new name
// in a full list gives -1 and leaves the count unchanged.
int store_in(NameList &list, const std::string &upper)
{
    auto found = list.index.find(upper);
    if (found != list.index.end())
        return found->second;
    if (static_cast<int>(list.entries.size()) >= list.capacity) {
        std::fprintf(stderr, "***error: lexical name list full: %s\n", list.label);
        return -1;
    }
    int index = static_cast<int>(list.entries.size());
    list.entries.push_back(upper);
    list.index.emplace(upper, index);
    *list.count = index + 1;
    if (trace >= 3)
        std::fprintf(yyerfp, "lex: add to list...%s [%d]\n", upper.c_str(), index);
    return index;
}

// Any index outside the list, including the -1 of a refused name, yields an empty string.
const char *entry_of(const NameList &list, int index)
{
    if (index < 0 || index >= static_cast<int>(list.entries.size()))
        return "";
    return list.entries[static_cast<std::size_t>(index)].c_str();
}

// Names past their limit give P1; the 30-character kinds are cut to 30 characters, the
// others to what a list entry holds.
std::string checked_name(const char *text, int length, int limit, int entry_chars)
{
    if (length > limit)
        report(Diag::P1, std::string(text, static_cast<std::size_t>(length)).c_str(), CURRENT_LINE);
    // Example: limit 30 and length 40 report P1 and keep 30 characters; DOTNAME_LIMIT with length
    // 50 and entry_chars 68 keeps all 50, and length 70 reports P1 and keeps 68.
    int keep = limit == NAME_LIMIT ? NAME_LIMIT : entry_chars;
    return upper_text(text, length < keep ? length : keep);
}

} // namespace

const ScannerFlags &scanner_flags()
{
    return flags;
}

void scanner_in_expression(bool on)
{
    flags.in_expression = on;
}

const char *name_text(int index) { return entry_of(namelist, index); }
const char *dollar_name_text(int index) { return entry_of(dollar_namelist, index); }
const std::string &current_line() { return curline; }
const std::string &include_name_ptr() { return include_name[include_stack_ptr]; }
const std::string &lookahead_text() { return lookahead; }

const char *kept_text(int index)
{
    if (index < 0 || index >= static_cast<int>(kept_texts.size()))
        return "";
    return kept_texts[static_cast<std::size_t>(index)].c_str();
}

// A lone newline does not trigger the include switch; the switch waits for the first other match.
void on_match(const char *text, int length)
{
    bool newline = length == 1 && text[0] == '\n';
    if (!newline && (include_start || include_end)) {
        include_start = include_end = false;
        lexbuf1 = without_newline(curline);
        curline.clear();
        lineno = nthline - 1;
    }
    // curline accumulates every match of the line, while lookahead holds only the latest one.
    curline.append(text, static_cast<std::size_t>(length));
    lookahead.assign(text, static_cast<std::size_t>(length));
}

// n must not exceed the length of the last match; both strings lose the re-read characters so they
// are not counted twice.
void put_back(int n)
{
    curline.resize(curline.size() - static_cast<std::size_t>(n));
    lookahead.resize(lookahead.size() - static_cast<std::size_t>(n));
}

// Goes into curline only; lookahead keeps the text of the last match.
void on_absorbed(char c)
{
    curline.push_back(c);
}

void end_line()
{
    lexbuf1 = without_newline(curline);
    curline.clear();
    lineno = nthline;
    nthline++;
}

void directive_line()
{
    end_line();
}

int newline_token()
{
    if (finish_seen)
        finished = true;
    return NEWLINE;
}

// NUL becomes YYUNDEF so it is not read as token 0, the parser's end of input; other bytes are
// returned unsigned so values above 127 stay positive.
int single_char(char c)
{
    return c == '\0' ? static_cast<int>(YYUNDEF) : static_cast<unsigned char>(c);
}

void comment_found()
{
    if (trace >= 3)
        std::fprintf(yyerfp, "comment found\n");
}

// True when text remains on the current line, as when input ends without a newline; lookahead is
// cleared so no stale token text is shown.
bool unterminated_line()
{
    if (curline.empty())
        return false;
    lookahead.clear();
    return true;
}

// yydebug is cleared only on the first call, so a later debug_on stays in effect.
bool scanner_entry()
{
    if (first_call) {
        first_call = false;
        yydebug = 0;
    }
    return finished;
}

void remember_section(const char *text)
{
    starword.assign(text, 0, STARWORD_CHARS);
    // The whole text is compared, so "*finish" matches but "*FINISHED" does not.
    if (upper_text(text, static_cast<int>(std::strlen(text))) == "*FINISH")
        finish_seen = true;
}

std::string fold_name(const char *text, int length, int limit)
{
    return checked_name(text, length, limit, MAX_NAME_CHARS);
}

// The text is taken as already folded: no P1 check and no cut.
int store_name(const std::string &upper)
{
    return store_in(namelist, upper);
}

int add_name(const char *text, int length, int limit)
{
    return store_in(namelist, fold_name(text, length, limit));
}

int add_dollar_name(const char *text, int length, int limit)
{
    return store_in(dollar_namelist, checked_name(text, length, limit, MAX_DOLLAR_CHARS));
}

// Decimal numbers saturate at the limits of an int; binary ones keep their low 32 bits.
int integer_value(const char *digits, int base)
{
    bool negative = *digits == '-';
    if (*digits == '-' || *digits == '+')
        digits++;
    if (base == 2) {
        uint32_t value = 0;
        for (; *digits; digits++)
            value = (value << 1) | static_cast<uint32_t>(*digits - '0');
        return static_cast<int>(value);
    }
    long long value = 0;
    // Clamping at every step keeps the long long from overflowing; digits are assumed to be 0 to 9
    // only, and any base other than 2 is read as decimal.
    for (; *digits; digits++) {
        value = value * 10 + (*digits - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    // Example: "2147483648" gives INT_MAX, while "-2147483648" gives -(INT_MAX + 1), which is
    // INT_MIN.
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// More than eight digits are reported; the value keeps the low 32 bits.
int hex_value(const char *digits)
{
    // The message does not stop the conversion.
    if (std::strlen(digits) > 8)
        std::fprintf(yyerfp, "hex number declared out of range");
    uint32_t value = 0;
    for (; *digits; digits++) {
        int c = std::tolower(static_cast<unsigned char>(*digits));
        // Example: "1F" gives 1, then (1 << 4) | 15 = 31.
        value = (value << 4) | static_cast<uint32_t>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    return static_cast<int>(value);
}

int keep_text(const char *text)
{
    kept_texts.emplace_back(text);
    return static_cast<int>(kept_texts.size()) - 1;
}

namespace {

// The deepest stack entries a trace line shows; a deeper stack is shown as "..." and its top.
constexpr size_t trace_stack_shown = 32;
// True between a "Stack now" call and the "\n" call that ends that stack line.
bool in_stack_line = false;
std::vector<int> stack_line;

// Example: 40 entries print " ... (8 more)" and then entries 8 to 39, after which the buffer is
// emptied.
void print_stack_line(FILE *out)
{
    size_t first = 0;
    if (stack_line.size() > trace_stack_shown) {
        first = stack_line.size() - trace_stack_shown;
        std::fprintf(out, " ... (%zu more)", first);
    }
    for (size_t i = first; i < stack_line.size(); i++)
        std::fprintf(out, " %d", stack_line[i]);
    stack_line.clear();
}

} // namespace

// Matches the exact format strings "Stack now", " %d" and "\n": stack entries are buffered and not
// counted in the return value, and the closing newline flushes them before it is printed.
int parser_trace(FILE *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = 0;
    if (std::strcmp(format, "Stack now") == 0)
        in_stack_line = true;
    if (in_stack_line && std::strcmp(format, " %d") == 0) {
        stack_line.push_back(va_arg(args, int));
    } else {
        if (in_stack_line && std::strcmp(format, "\n") == 0) {
            print_stack_line(out);
            in_stack_line = false;
        }
        written = std::vfprintf(out, format, args);
    }
    va_end(args);
    return written;
}

void debug_on()
{
    yydebug = 1;
    std::fprintf(yyerfp, "yydebug on\n");
}

void debug_off()
{
    // The message appears only when debugging was on.
    if (yydebug)
        std::fprintf(yyerfp, "debug off\n");
    yydebug = 0;
}

void jjdebug_on()
{
    jjdebug = 1;
    std::fprintf(yyerfp, "jjdebug on\n");
}

void jjdebug_off()
{
    if (jjdebug)
        std::fprintf(yyerfp, "jjdebug off\n");
    jjdebug = 0;
}

void flex_debug_on()
{
    std::fprintf(yyerfp, "flex debug on\n");
}

void trace_level(int level)
{
    // Levels above 3 are clamped to 3; level 0 prints nothing.
    trace = level > 3 ? 3 : level;
    if (trace != 0)
        std::fprintf(yyerfp, "tracing on, level %d\n", trace);
}

void trace_off()
{
    if (trace != 0)
        std::fprintf(yyerfp, "tracing off\n");
    trace = 0;
}

FILE *open_include_file(const char *written_name)
{
    if (trace >= 1)
        std::fprintf(yyerfp, ">>include file: yytext = '%s'\n", written_name);
    std::string temp_filename = written_name;
    // Only a leading '~' is replaced: with HOME=/home/u, "~/x.inc" becomes "/home/u/x.inc" and
    // "~x.inc" becomes "/home/ux.inc"; without HOME the name is empty and the open fails.
    if (written_name[0] == '~') {
        const char *cptr1 = std::getenv("HOME");
        if (trace >= 1)
            std::fprintf(yyerfp, cptr1 ? "cptr1=%s\n" : "cptr1=NULL\n", cptr1);
        temp_filename = cptr1 ? std::string(cptr1) + (written_name + 1) : std::string();
    }
    if (trace >= 1)
        std::printf("temp_filename='%s'\n", temp_filename.c_str());
    // The depth is checked here, before the file is opened, and the run ends with status 1 instead
    // of returning null.
    if (include_stack_ptr >= MAX_INCLUDE_LEVEL) {
        std::fprintf(yyerfp, "Includes nested too deeply\n");
        std::exit(1);
    }
    FILE *file = temp_filename.empty() ? nullptr : std::fopen(temp_filename.c_str(), "r");
    struct stat info;
    // A directory can open as a stream, so fstat rejects it, and a failing fstat counts as a
    // failed open.
    if (file != nullptr && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        std::fprintf(yyerfp, "Cannot open '%s'\n", temp_filename.c_str());
        report(Diag::P3, written_name, PREVIOUS_LINE);
        return nullptr;
    }
    if (trace >= 1)
        std::fprintf(yyerfp, "...new file %s opened\n", temp_filename.c_str());
    return file;
}

// Expects open_include_file to have succeeded first, since that is where the depth is checked.
void enter_include(const char *written_name, void *including_buffer)
{
    include_stack[include_stack_ptr] = including_buffer;
    include_lineno[include_stack_ptr] = nthline;
    include_stack_ptr++;
    include_name[include_stack_ptr] = written_name;
    include_start = true;
    nthline = 1;
    if (trace >= 1)
        std::fprintf(yyerfp, "...include_stack_ptr = %d\n", include_stack_ptr);
}

void *leave_include()
{
    lookahead.clear();
    if (trace >= 3) {
        std::fprintf(yyerfp, "flex:<<EOF>> rule\n");
        std::fprintf(yyerfp, "...include_stack_ptr before decrementing = %d\n", include_stack_ptr);
    }
    // At level 0 the end of the main input has been reached, and null tells the caller that
    // scanning is over.
    if (include_stack_ptr == 0) {
        if (trace >= 3)
            std::fprintf(yyerfp, "...calling yyterminate()\n");
        return nullptr;
    }
    if (trace >= 3)
        std::fprintf(yyerfp, "...old include_name = %s\n", include_name[include_stack_ptr].c_str());
    include_stack_ptr--;
    include_end = true;
    nthline = include_lineno[include_stack_ptr] + 1;
    if (trace >= 3) {
        std::fprintf(yyerfp, "...new include_name = %s\n", include_name[include_stack_ptr].c_str());
        std::fprintf(yyerfp, "...nthline = %d\n", nthline);
    }
    return include_stack[include_stack_ptr];
}

// The name lists, kept texts, flags, first_call and trace level are kept; the saved include
// buffers are only forgotten.
void reset_scanner_state()
{
    curline.clear();
    lookahead.clear();
    lexbuf1.clear();
    nthline = 1;
    lineno = 0;
    include_start = include_end = false;
    finish_seen = finished = false;
    include_stack_ptr = 0;
}

void scanner_fatal(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    // Status 2 keeps this exit apart from the status 1 of includes nested too deeply.
    std::exit(2);
}

// src must hold n characters and dst room for n + 1, because the terminator goes at dst[n].
void upstring(const char *src, char *dst, int n)
{
    std::string upper = upper_text(src, n);
    std::memcpy(dst, upper.data(), upper.size());
    dst[n] = '\0';
    if (trace >= 1)
        std::fprintf(yyerfp, "[upstring: %s]\n", dst);
}

// Has the same size rules as upstring: n characters read and n + 1 written.
void downstring(const char *src, char *dst, int n)
{
    for (int i = 0; i < n; i++)
        dst[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i])));
    dst[n] = '\0';
    if (trace >= 1)
        std::fprintf(yyerfp, "[downstring: %s]\n", dst);
}
