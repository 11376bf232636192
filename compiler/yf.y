/* The grammar of the sort language. Actions stay thin: each calls one routine of the driver,
 * the symbol tables or the code generator. */
%code top {
/* The parser's stack starts at 200 entries and doubles up to 10000; past that the parse
 * stops with "parser stack overflow" and status 2. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTYPE_IS_TRIVIAL 1
#define YY_(Msgid) parser_message(Msgid)
#define YYFPRINTF parser_trace
#include <climits>
#include <new>
#include <string>

#include "diagnostics.h"
#include "parse/parse.h"
#include "scanner.h"
#include "semantics/names.h"
#include "semantics/sortwords.h"
#include "semantics/spectra.h"
}

%define api.value.type {int}
%define parse.error custom
%define parse.trace

%expect 0

%initial-action { parse_start(); }

%token NAME NAMEBRACKET NAMEDOTNAME PARAMNAME INAME INCNAME INCNAMEDOTNAME ANSINAME PATTERN GE
%token DOLLARNAME DOLLARITEMNAME INTEGER REAL FILENAME FILENAMEPATTERN NEWLINE
%token STARFORMATS STARTRIGGERS STARDATA STARSPECTRA STARAUTOGAIN STARCOMMANDS STARRUNFILES STARFINISH
%token ONED TWOD THREED
%token ABS ACOS ANGLES ARRAYLIST ASIN AT ATAN CALL CENTROIDS COPYGAIN COPYLIST COS CREATELIST 
%token DEC DELTAS DEVIATION DISC DOLOOP DOWN ELLIPSE2D ELLIPSE3D ELSE END ENDEVENT EQ EVENT EXEC 
%token EXP EXTRACT FAILS FACTOR FIXEDLEN FLOAT FROM GAIN GAINARRAY GAINWORD GATEARRAY GATEDBY 
%token GATEMAP GATES GOTO GROUP GROUPFILTER GT IF INC INCBITS INDEXED INIT INTO INVALID 
%token INVALIDATE IOR IRANDOM ITEM KEEP LABEL LE LOG LOG10 LONG LONGLONG LOOPEXTRACT LOOPFAIL 
%token LOOPIF LT MASK MASKEDBY MOD MULTI NBIT NE NEWLISTX NEWLISTY NOT NOMATCH NUMBER NWORDS 
%token OFFSET ORDER ORDERED OUTPUT PASSES PAUSE PEAKAREA PEAKS POW RANDOM myREJECT REVERSED 
%token ROUTINE SAMPLE SAVE SELECT SET SIN SQRT STEP TAN TIMESTAMPOF TO UP UNI USER VALUEARRAY 
%token VALID VALUE VARLEN VOVERC WORD XOR

/* The character tokens in the order the declarations first used them, as syntax errors list them. */
%token '(' ')' '[' ']' ',' ':' '=' '*' '-'
/* The sort language's operators are written into C in the order read, and C groups them; one
 * level of precedence suffices to keep the grammar unambiguous. */
%left '+' '-' '*' '/' MOD '<' '>' '&' IOR XOR
%precedence UMINUS
/* An ELSE or LOOPFAIL belongs to the nearest IF or LOOPIF. */
%precedence LOWER_THAN_ELSE
%precedence ELSE LOOPFAIL

%%

program         : optnewlines { parser_version_trace(); } formatsection
                    { end_of_program(); }
                ;

formatsection   : STARFORMATS newlines fdefs
                | error NEWLINE fdefs
                ;

optnewlines     : %empty
                | newlines
                ;

newlines        : NEWLINE
                | newlines NEWLINE
                ;

fdefs           : { formats_start(); } formatstats { formats_end(); } triggersection
                ;

triggersection  : STARTRIGGERS newlines tdefs
                | datasection
                ;

tdefs           : trigstats datasection
                ;

datasection     : STARDATA newlines ddefs
                | spectrasection
                ;

ddefs           : datastats { data_end(); } spectrasection
                ;

spectrasection  : STARSPECTRA newlines sdefs
                | autogainsection
                ;

sdefs           : specstats { spectra_end(); } autogainsection
                ;

autogainsection : STARAUTOGAIN { autogain_start(); } newlines adefs
                | commandsection
                ;

adefs           : autogainstats commandsection
                ;

commandsection  : STARCOMMANDS { commands_start(); } newlines cdefs
                | finishsection
                ;

cdefs           : cstats { commands_end(); } runfilesection
                ;

runfilesection  : finishsection
                | STARRUNFILES newlines rdefs
                ;

rdefs           : runfilestats { runfiles_end(); } finishsection
                ;

finishsection   : STARFINISH newlines
                ;

/* *FORMATS: single parameters and groups with their items. */
formatstats     : %empty
                | formatstats formatstat newlines       { yyerrok; }
                | formatstats error newlines
                ;

formatstat      : NAME INTEGER                          { single_parameter($1, $2); }
                | NAME grouprange optnewline '(' optnewline devicelist ')'
                                                        { end_group($1); }
                ;

grouprange      : '[' { range_start(0, GROUP_RANGE_MAX); } rangelist ']' { range_end(); }
                ;

rangelist       : rangenumber
                | rangelist ',' optnewline rangenumber
                ;

rangenumber     : INTEGER                               { range_add($1); }
                | INTEGER ':' INTEGER                   { range_add_span($1, $3); }
                ;

devicelist      : devicename
                | devicelist ',' optnewline devicename
                | devicelist NEWLINE
                ;

devicename      : NAME optbits                          { add_item($1, $2); }
                ;

optbits         : %empty                                { $$ = 16; }
                | ':' INTEGER                           { $$ = $2; }
                ;

optnewline      : %empty
                | NEWLINE
                ;

/* *TRIGGERS: a trigger number and its single parameters, over one or more lines. */
trigstats       : %empty
                | trigstats trigstat
                ;

trigstat        : INTEGER { trigger_start($1); } adcwordlist { trigger_end(); }
                ;

adcwordlist     : NAME                                  { trigger_word($1); }
                | adcwordlist NAME                      { trigger_word($2); }
                | adcwordlist NEWLINE
                | adcwordlist error NAME                { trigger_word($3); }
                ;

/* *DATA: sortwords, gate maps, value and gate arrays, gains and array lists. */
datastats       : %empty
                | datastats datastat
                ;

datastat        : WORD { start_sortwords(SW_WORD); } wordvarlist newlines
                | LONG { start_sortwords(SW_LONG); } wordvarlist newlines
                | LONGLONG { start_sortwords(SW_LONGLONG); } wordvarlist newlines
                | FLOAT floatlist newlines
                | gatestat
                | arraystat
                ;

wordvarlist     : singleword
                | wordvarlist ',' optnewlines singleword
                ;

singleword      : NAME optival optaddress               { data_sortword($1); }
                ;

optival         : %empty                                { set_initial(0, 0); }
                | '=' INTEGER                           { set_initial(1, $2); }
                ;

optaddress      : %empty                                { set_address(-1); }
                | AT INTEGER                            { set_address($2); }
                ;

floatlist       : float
                | floatlist ',' optnewlines float
                ;

float           : NAME                                  { data_float($1, 0, 0); }
                | NAME '=' fval                         { data_float($1, 1, $3); }
                ;

fval            : INTEGER                               { $$ = number_from_integer($1); }
                | realnumber
                ;

realnumber      : REAL                                  { $$ = number_from_real($1); }
                ;

gatestat        : gatekeyword ONED NAME '[' { clear_limits(); } arraylimits ']' newlines
                    { gatemap1d_start($3); } gates1d newlines { gatemap1d_end(); }
                | gatekeyword TWOD NAME '[' { clear_limits(); } arraylimits ',' arraylimits ']' newlines
                    { gatemap2d_start($3); } gates2d newlines { gatemap2d_end(); }
                | gatekeyword MASK NAME newlines { maskmap_start($3); } gatesbitmap newlines
                    { maskmap_end(); }
                | GATES ELLIPSE2D NAME newlines { ellipses_start($3, 2); } ellipse2dgates newlines
                    { ellipses_end(); }
                | GATES ELLIPSE3D NAME newlines { ellipses_start($3, 3); } ellipse3dgates newlines
                    { ellipses_end(); }
                ;

gatekeyword     : GATES
                | GATEMAP
                ;

gates1d         : gate1d
                | gates1d optnewline gate1d
                ;

gate1d          : '(' optnewline INTEGER optnewline INTEGER optnewline ')'  { gate1d($3, $5); }
                ;

gates2d         : gate2d
                | gates2d optnewlines gate2d
                ;

gate2d          : '(' coordpairs optnewline ')'         { gate2d_end(); }
                ;

coordpairs      : coordpair
                | coordpairs coordpair
                ;

coordpair       : optnewline INTEGER optnewline INTEGER { gate2d_point($2, $4); }
                ;

gatesbitmap     : gatebitmap
                | gatesbitmap optnewline gatebitmap
                ;

gatebitmap      : INTEGER                               { mask_word($1); }
                ;

ellipse2dgates  : ellipse2dgate
                | ellipse2dgates optnewline ellipse2dgate
                ;

ellipse2dgate   : '(' ellipsevalue ellipsevalue ellipsevalue ellipsevalue optnewline ')'
                                                        { ellipse_end(); }
                ;

ellipse3dgates  : ellipse3dgate
                | ellipse3dgates optnewline ellipse3dgate
                ;

ellipse3dgate   : '(' ellipsevalue ellipsevalue ellipsevalue ellipsevalue ellipsevalue ellipsevalue
                  optnewline ')'                        { ellipse_end(); }
                ;

ellipsevalue    : optnewline INTEGER                    { ellipse_value($2); }
                ;

arraystat       : VALUEARRAY NAME '[' { clear_limits(); } arraylimits opt2drange ']' optsave
                    { valuearray_start($2, $8); } optnewlines datalist { valuearray_end(); }
                | GATEARRAY NAME { gatearray_start($2); } gatelist newlines { gatearray_end(); }
                | GAINWORD NAME gainparmset newlines    { gainword($2); }
                | ARRAYLIST NAME { arraylist_start($2); } optnewline arraynamelist NEWLINE
                    { arraylist_end(); }
                | GAINARRAY NAME { gainarray_start($2); } gainparmlist newlines { gainarray_end(); }
                ;

arraylimits     : INTEGER                               { push_limits(0, $1 > INT_MIN ? $1 - 1 : $1); }
                | INTEGER ':' INTEGER                   { push_limits($1, $3); }
                ;

opt2drange      : %empty
                | ',' arraylimits opt3drange
                ;

opt3drange      : %empty
                | ',' arraylimits
                ;

optsave         : %empty                                { $$ = 0; }
                | SAVE                                  { $$ = 1; }
                ;

datalist        : %empty
                | INTEGER { valuearray_integer($1); } intlist newlines
                | realnumber { valuearray_real($1); } reallist newlines
                ;

intlist         : %empty
                | intlist optnewline INTEGER            { valuearray_integer($3); }
                ;

reallist        : %empty
                | reallist optnewline fval              { valuearray_real($3); }
                ;

gatelist        : optnewline gateindex
                | gatelist optnewline gateindex
                ;

gateindex       : INTEGER optnewline '(' optnewline INTEGER optnewline INTEGER ')'
                                                        { gatearray_element($1, $5, $7); }
                ;

gainparmset     : realnumber realnumber realnumber      { gain_parameters($1, $2, $3); }
                ;

gainparmlist    : %empty
                | gainparmlist optnewlines gainindex
                ;

gainindex       : INTEGER '(' gainparmset ')'           { gainarray_element($1); }
                ;

arraynamelist   : NAME                                  { arraylist_member($1); }
                | arraynamelist NAME                    { arraylist_member($2); }
                | arraynamelist NEWLINE
                | arraynamelist error NAME              { arraylist_member($3); }
                ;

/* *SPECTRA: name [indices] size precision [DISC], one per line. */
specstats       : %empty
                | specstats specstat newlines
                | specstats error NEWLINE
                ;

specstat        : NAME optspecrange nchans precision optdisc { spectrum_define($1, $2, $4, $5); }
                ;

optspecrange    : %empty                                { $$ = 0; }
                | specrange                             { $$ = 1; }
                ;

specrange       : '[' { range_start(0, SPECTRUM_INDEX_MAX); } rangelist ']' { range_end(); }
                ;

nchans          : INTEGER optspec2d                     { spectrum_shape($1); }
                ;

optspec2d       : %empty                                { spectrum_axes(SPEC_1D, 0, 0); }
                | '*' INTEGER optspec3d                 { spectrum_y($2); }
                | TWOD                                  { spectrum_axes(SPEC_2D, SAME_AS_X, 0); }
                | THREED                                { spectrum_axes(SPEC_SYM3D, SAME_AS_X, SAME_AS_X); }
                ;

optspec3d       : %empty                                { spectrum_axes(SPEC_2D, 0, 0); }
                | '*' INTEGER                           { spectrum_axes(SPEC_3D, 0, $2); }
                ;

precision       : %empty                                { $$ = -1; }
                | INTEGER                               { $$ = $1; }
                ;

optdisc         : %empty                                { $$ = 0; }
                | DISC                                  { $$ = 1; }
                ;

/* *AUTOGAIN: the calibration parameters, then the commands that fill the autogain spectra. */
autogainstats   : autogaindecs { autogain_declarations_end(); } autogaincommands
                    { autogain_commands_end(); }
                ;

autogaindecs    : autogaindec
                | autogaindecs autogaindec
                | autogaindecs error NEWLINE
                ;

autogaindec     : SAMPLE INTEGER newlines               { autogain_sample($2); }
                | PEAKAREA fval newlines                { autogain_peakarea($2); }
                | DEVIATION fval newlines               { autogain_deviation($2); }
                | INIT NAME FROM NAME CENTROIDS fval fval optnewlines fval fval newlines
                    { autogain_init_start($2, $4, $6, $7, $9, $10); } optpeakstat { autogain_init_end(); }
                | VOVERC fval newlines                  { autogain_voverc($2); }
                | COPYGAIN FROM NAME '[' INTEGER ':' INTEGER ']' TO NAME '[' INTEGER ':' INTEGER ']'
                  ANGLES NAME DELTAS NAME newlines      { autogain_copygain($3, $5, $7, $10, $12, $14, $17, $19); }
                ;

optpeakstat     : %empty
                | PEAKS newlines peakdecs
                ;

peakdecs        : %empty
                | peakdecs peakdec
                ;

peakdec         : INTEGER fval fval fval fval newlines  { autogain_peak($1, $2, $3, $4, $5); }
                ;

/* The autogain commands fill the autogain spectra. A syntax error before the first of them is
 * skipped as a bad declaration; after it, as a bad command. */
autogaincommands: %empty
                | autogaincommands1
                ;

autogaincommands1
                : autogaincommand
                | autogaincommands1 autogaincommand
                | autogaincommands1 error NEWLINE       { autogain_command_recover(); yyerrok; }
                ;

autogaincommand : { statement_start(yychar); } autogainstat { autogain_command_end(); yyerrok; }
                ;

autogainstat    : CREATELIST NAME FROM NAME { autogain_createlist($2, $4); } newlines
                | INC specupdatename specchan1 ')' optindex { spec_update_end(UPDATE_INC, 0); } newlines
                | loopifstat1
                | doloop1
                ;

/* *COMMANDS: the main command list, then optionally END. Each statement is framed by
 * statement_start (its line number in the generated code) and statement_end. */
cstats          : command1stats { main_commands_end(); } optroutstats { routines_end(); }
                ;

command1stats   : %empty
                | command1stats command1stat
                | command1stats error NEWLINE           { statement_recover(); yyerrok; }
                ;

command1stat    : { statement_start(yychar); } statement { statement_end(); yyerrok; }
                ;

statement       : commstat1                             { simple_statement_end(); }
                | ifstat1
                | loopifstat1
                | doloop1
                | select1
                ;

commstat1       : specupdate newlines
                | arithmetic newlines
                | ENDEVENT newlines                     { endevent_statement(); }
                /* List operations and event output (parse/lists.cpp, parse/output.cpp). */
                | paramlistcomm newlines
                | GROUPFILTER NAME fixedlength varlength itemnum filter newlines
                    { groupfilter_statement($2, $3, $4, $5, $6); }
                | order newlines
                | invalidate newlines
                | output newlines
                /* End of the list operations and event output. */
                /* Control statements: each is checked and written before its line ends. */
                | PAUSE newlines                        { pause_statement(); }
                | GOTO NAME { goto_statement($2); } newlines
                | LABEL NAME { label_statement($2); } newlines
                | callstat { call_end(); } newlines
                | userstat { user_end(); } newlines
                | execstat { user_end(); } newlines
                /* End of the control statements. */
                /* Gain calibration (parse/gain.cpp). */
                | gain newlines
                ;

/* List operations: CREATELIST, COPYLIST, EXTRACT and LOOPEXTRACT. GROUPFILTER is checked
 * once its line has ended, so that its diagnostics show that line. */
paramlistcomm   : CREATELIST NAME FROM { createlist_start($2); } createsource
                | COPYLIST NAME TO NAME                 { copylist_statement($2, $4); }
                | EXTRACT NAME INTO extracttargets      { extract_statement($2, $4); }
                | EXTRACT NAMEDOTNAME INTO wordlist optorder    { extract_statement($2, $5); }
                | loopextracthead optnewlines '{' { loopextract_body_start(); } newlines command1stats '}'
                    { loopextract_end(); }
                ;

/* One name is a group with all its numbers, or a list; two or more are words. */
createsource    : NAME grouprange                       { createlist_group($1); }
                | wordlist                              { createlist_words(); }
                | itemlist                              { createlist_items(); }
                ;

loopextracthead : LOOPEXTRACT NAME INTO extracttargets  { loopextract_header($2, $4); }
                | LOOPEXTRACT NAMEDOTNAME INTO wordlist optorder        { loopextract_header($2, $5); }
                ;

extracttargets  : wordlist optorder                     { $$ = $2; }
                | dollarwordlist                        { $$ = EXTRACT_DOLLARS; }
                ;

wordlist        : NAME                                  { list_word($1, 1); }
                | wordlist NAME                         { list_word($2, 0); }
                | wordlist error NAME                   { list_word($3, 0); }
                ;

itemlist        : NAMEDOTNAME                           { list_item($1, 1); }
                | itemlist NAMEDOTNAME                  { list_item($2, 0); }
                | itemlist error NAMEDOTNAME            { list_item($3, 0); }
                ;

dollarwordlist  : DOLLARNAME                            { list_dollar($1, 1); }
                | dollarwordlist DOLLARNAME             { list_dollar($2, 0); }
                | dollarwordlist error DOLLARNAME       { list_dollar($3, 0); }
                ;

optorder        : %empty                                { $$ = 0; }
                | ORDERED                               { $$ = 1; }
                | REVERSED                              { $$ = -1; }
                ;

fixedlength     : %empty                                { $$ = 0; }
                | FIXEDLEN optequals INTEGER optnewline { $$ = $3; }
                ;

varlength       : %empty                                { $$ = 0; }
                | VARLEN optequals INTEGER optnewline   { $$ = $3; }
                ;

itemnum         : ITEM optequals INTEGER optnewline     { $$ = $3; }
                ;

optequals       : %empty
                | '='
                ;

filter          : KEEP { groupfilter_gate_start(); } gate       { $$ = 1; }
                | myREJECT { groupfilter_gate_start(); } gate   { $$ = 0; }
                ;

/* ORDER: at most eight words, over one or more lines. */
order           : ORDER orderwordlist direction         { order_statement($3); }
                ;

orderwordlist   : NAME                                  { order_word($1, 1); }
                | orderwordlist NAME                    { order_word($2, 0); }
                | orderwordlist NEWLINE
                | orderwordlist error NAME              { order_word($3, 0); }
                ;

direction       : UP                                    { $$ = 1; }
                | DOWN                                  { $$ = -1; }
                ;

invalidate      : INVALIDATE NAME '[' INTEGER ']'       { invalidate_statement($2, $4); }
                | INVALIDATE NAME                       { invalidate_statement($2, -1); }
                | INVALIDATE DOLLARNAME                 { invalidate_dollar($2); }
                ;

/* OUTPUT: the whole event, or groups, lists, item subsets and new groups. */
output          : OUTPUT INTEGER { output_start($2); } outputparams { output_end(); }
                ;

outputparams    : outputnames
                | EVENT                                 { output_event(); }
                ;

outputnames     : outputname
                | outputnames outputname
                | outputnames error outputname
                ;

outputname      : NAME                                  { output_name($1); }
                | NAMEBRACKET { output_subset_start($1); } optnewline items ')' { output_subset_end(); }
                | GROUP { output_newgroup_start(); } expr { output_newgroup_expr_end(); } '(' optnewline
                  newitems ')'                          { output_newgroup_end(); }
                ;

items           : NAME                                  { output_subset_item($1); }
                | items ',' optnewline NAME             { output_subset_item($4); }
                | items NEWLINE
                ;

newitems        : newitem
                | newitems ',' optnewline newitem
                | newitems NEWLINE
                ;

newitem         : NAME                                  { output_newgroup_word(word_ref(W_NAME, $1)); }
                | DOLLARITEMNAME                        { output_newgroup_word(word_ref(W_DOLLARITEM, $1)); }
                ;

/* GAIN: a word, or the elements of a list, calibrated by a gain word, an element of a gain array
 * or a gain array of an array list. The gain object is checked before the factor is read. */
gain            : gainkeyword gainsortword NAME { gain_object(GAIN_BY_WORD, $3); } optfactor
                    { gain_end(); }
                | gainkeyword gainsortword NAME INDEXED { gain_object(GAIN_BY_ARRAY, $3); } indexvar optfactor
                    { gain_end(); }
                | gainkeyword gainsortword arraylistname INDEXED indexvar optfactor
                    { gain_end(); }
                | gainkeyword grouplistdotname NAME { gain_object(GAIN_BY_ARRAY, $3); } optfactor
                    { gain_end(); }
                | gainkeyword grouplistdotname arraylistname optfactor
                    { gain_end(); }
                ;

gainkeyword     : GAIN                                  { gain_start(); }
                ;

gainsortword    : NAME                                  { gain_word(word_ref(W_NAME, $1)); }
                | PARAMNAME                             { gain_word(word_ref(W_PARAMNAME, $1)); }
                | DOLLARITEMNAME                        { gain_word(word_ref(W_DOLLARITEM, $1)); }
                ;

grouplistdotname: NAMEDOTNAME                           { gain_list($1); }
                ;

arraylistname   : NAME '[' { gain_arraylist_start($1); } expr ']' { gain_arraylist_end(); }
                ;

optfactor       : %empty
                | FACTOR optnewline { gain_factor_start(); } expr { gain_factor_end(); }
                ;

optroutstats    : optendstat
                | endstat routstats
                ;

/* Routines: ROUTINE name(dummies), its statements, END. */
routstats       : routstat
                | routstats routstat
                | routstats error routstat
                ;

routstat        : ROUTINE routineline { routine_header_end(); } newlines command1stats endstat
                    { routine_end(); }
                ;

routineline     : NAME                                  { routine_start($1); }
                | NAME '(' { routine_start($1); } routarglist ')'
                | NAMEBRACKET { routine_start($1); } routarglist ')'
                ;

routarglist     : NAME                                  { routine_dummy($1); }
                | routarglist ',' NAME                  { routine_dummy($3); }
                | routarglist error NAME                { routine_dummy($3); }
                ;

/* CALL of a routine with the words it works on. */
callstat        : CALL NAME { call_start($2); } optcallargs
                | CALL NAMEBRACKET { call_start($2); } callarglist ')'
                ;

optcallargs     : %empty
                | '(' callarglist ')'
                ;

callarglist     : NAME                                  { call_arg($1); }
                | callarglist ',' NAME                  { call_arg($3); }
                | callarglist error NAME                { call_arg($3); }
                ;

/* USER and EXEC: the user's own C routines and the runtime's. */
userstat        : USER NAME { user_start($2); } optuserargs
                | USER NAMEBRACKET { user_start($2); } userarglist ')'
                ;

optuserargs     : %empty
                | '(' userarglist ')'
                ;

userarglist     : userarg
                | userarglist ',' userarg
                | userarglist error userarg
                ;

userarg         : INTEGER                               { user_arg_integer($1); }
                | REAL                                  { user_arg_real($1); }
                | PARAMNAME                             { user_arg_word(word_ref(W_PARAMNAME, $1)); }
                | NAMEDOTNAME                           { user_arg_word(word_ref(W_DOTNAME, $1)); }
                | NAME                                  { user_arg_word(word_ref(W_NAME, $1)); }
                | NAME '[' { user_index_start($1); } expr ']' { user_index_end(); }
                | DOLLARNAME                            { user_arg_dollar($1); }
                | DOLLARITEMNAME                        { user_arg_word(word_ref(W_DOLLARITEM, $1)); }
                ;

execstat        : EXEC execname optexecargs
                ;

execname        : NAME                                  { exec_start($1); }
                | INAME                                 { exec_start($1); }
                ;

optexecargs     : %empty
                | execsortargs optinitargs
                ;

execsortargs    : userarg
                | execsortargs userarg
                ;

optinitargs     : %empty
                | INIT optnewline execinitargs
                ;

execinitargs    : initarg
                | execinitargs initarg
                ;

initarg         : INTEGER                               { exec_init_integer($1); }
                | REAL                                  { exec_init_text($1); }
                | NAME                                  { exec_init_name($1); }
                | FILENAME                              { exec_init_text($1); }
                ;

/* SELECT on one value or two: its cases, and NOMATCH for the values no case has. */
select1         : SELECT '(' { select_start(); } expr selectrest1 { select_end(); }
                ;

selectrest1     : ')' { select_header_end(1); } newlines select1dstats1 optnomatch
                | ',' { select_y_start(); } expr ')' { select_header_end(2); } newlines select2dstats1 optnomatch
                ;

select1dstats1  : select1dstat1
                | select1dstats1 select1dstat1
                ;

select1dstat1   : '(' INTEGER ')' { select_case($2, 0); } optnewlines body2 { select_case_end(); }
                ;

select2dstats1  : select2dstat1
                | select2dstats1 select2dstat1
                ;

select2dstat1   : '(' INTEGER ',' INTEGER ')' { select_case($2, $4); } optnewlines body2 { select_case_end(); }
                ;

optnomatch      : %empty
                | '(' NOMATCH ')' { select_nomatch(); } optnewlines body2 { select_case_end(); }
                ;

/* The bodies of SELECT cases: no SELECT or DOLOOP, in them or in the IFs and LOOPIFs there. */
body2           : { body_start(); } statements2 { body_end(); }
                ;

statements2     : command2stat
                | '{' newlines { block_start(); } command2stats '}' newlines { block_end(); }
                ;

command2stats   : %empty
                | command2stats command2stat
                | command2stats error NEWLINE           { statement_recover(); yyerrok; }
                ;

command2stat    : { statement_start(yychar); } statement2 { statement_end(); yyerrok; }
                ;

statement2      : commstat1                             { simple_statement_end(); }
                | ifstat2
                | loopifstat2
                ;

ifstat2         : ifstat body2 optelse2                 { if_end(); }
                ;

optelse2        : %empty %prec LOWER_THAN_ELSE
                | ELSE { if_else(); } optnewlines body2
                ;

loopifstat2     : loopifstat body2 optloopfail2         { loopif_end(); }
                ;

optloopfail2    : %empty %prec LOWER_THAN_ELSE          { loopif_body_end(0); }
                | LOOPFAIL { loopif_body_end(1); } optnewlines body2 { loopif_fail_end(); }
                ;

optendstat      : %empty
                | endstat
                ;

endstat         : END newlines
                ;

/* A body is one statement or a block of them in braces. */
body1           : { body_start(); } statements1 { body_end(); }
                ;

statements1     : command1stat
                | '{' newlines { block_start(); } command1stats '}' newlines { block_end(); }
                ;

/* DOLOOP: a counted loop over a sortword, LOOP when none is named. */
doloop1         : doloopheader body1                    { doloop_end(); }
                ;

doloopheader    : DOLOOP optloopvar FROM looparg TO looparg STEP looparg { doloop_header_end(); } optnewlines
                ;

optloopvar      : %empty                                { doloop_variable(-1); }
                | NAME                                  { doloop_variable($1); }
                ;

looparg         : INTEGER                               { doloop_integer_bound($1); }
                | NAME                                  { doloop_word_bound($1); }
                ;

/* Spectrum updates. */
specupdate      : inctype specupdatename specchans ')' optindex   { spec_update_end($1, 0); }
                | SET specupdatename specchans ')' optindex '=' { set_value_start(); } expr
                    { set_update_end(); }
                | INCBITS specupdatename specchan1 ')' OFFSET INTEGER { incbits_offset($6); } optindex
                    { spec_update_end(UPDATE_INCBITS, $6); }
                ;

inctype         : INC                                   { $$ = UPDATE_INC; }
                | DEC                                   { $$ = UPDATE_DEC; }
                ;

specupdatename  : INCNAME '('                           { spec_update_start($1); }
                ;

specchans       : specchan1 opt2dchan
                ;

specchan1       : { channel_expr_start(1); } expr { channel_expr_end(1); }
                | DOLLARNAME '=' paramlistname          { channel_list(1, $1, $3); }
                ;

opt2dchan       : %empty
                | ',' specchan2 opt3dchan
                ;

specchan2       : { channel_expr_start(2); } expr { channel_expr_end(2); }
                | DOLLARNAME '=' paramlistname          { channel_list(2, $1, $3); }
                ;

opt3dchan       : %empty
                | ',' specchan3
                ;

specchan3       : { channel_expr_start(3); } expr { channel_expr_end(3); }
                | DOLLARNAME '=' paramlistname          { channel_list(3, $1, $3); }
                ;

paramlistname   : NAME                                  { $$ = word_ref(W_NAME, $1); }
                | INCNAME                               { $$ = word_ref(W_INCNAME, $1); }
                | NAMEDOTNAME                           { $$ = word_ref(W_DOTNAME, $1); }
                | INCNAMEDOTNAME                        { $$ = word_ref(W_INCDOTNAME, $1); }
                ;

optindex        : %empty
                | INDEXED indexvar
                ;

indexvar        : DOLLARNAME                            { index_dollar($1); }
                | { index_expr_start(); } expr { index_expr_end(); }
                ;

/* Assignments. */
arithmetic      : lhs '=' expr                          { assign_end(); }
                ;

lhs             : NAME                                  { assign_target(word_ref(W_NAME, $1)); }
                | NAMEBRACKET { assign_array_target($1); } specarg optspecarg1 ')'
                    { assign_array_target_end(); }
                | DOLLARITEMNAME                        { assign_target(word_ref(W_DOLLARITEM, $1)); }
                | PARAMNAME                             { assign_target(word_ref(W_PARAMNAME, $1)); }
                | NAMEDOTNAME                           { assign_target(word_ref(W_DOTNAME, $1)); }
                ;

/* IF: the test is framed by the validity block of its words; its braces close at its end. */
ifstat1         : ifstat body1 optelse1                 { if_end(); }
                ;

ifstat          : IF { if_start(); } ifarg optnewlines
                ;

optelse1        : %empty %prec LOWER_THAN_ELSE
                | ELSE { if_else(); } optnewlines body1
                ;

ifarg           : ifarg1a VALID                         { if_valid(1); }
                | ifarg1a INVALID                       { if_valid(0); }
                | ifarg1 iftest
                ;

ifarg1a         : sortword                              { if_first_word($1); }
                ;

ifarg1          : sortword                              { if_first_word($1); }
                | '(' { if_first_expr_start(); } expr ')' { if_expr_end(); }
                ;

ifarg2          : sortword                              { if_second_word($1); }
                | '(' { if_second_expr_start(); } expr ')' { if_expr_end(); }
                | INTEGER                               { if_second_integer($1); }
                | REAL                                  { if_second_real($1); }
                ;

iftest          : comparison ifarg2                     { if_compare($1); }
                | MASKEDBY INTEGER                      { if_masked($2); }
                | MASKEDBY NAME                         { if_masked_by_map($2); }
                | PASSES gate                           { if_limits(1); }
                | PASSES indexgate                      { if_gate_array(1); }
                | FAILS gate                            { if_limits(0); }
                | FAILS indexgate                       { if_gate_array(0); }
                | GATEDBY gatemaprule1d                 { if_gated(1); }
                | ifarg2 GATEDBY gaterule2d             { if_gated(2); }
                ;

comparison      : EQ                                    { $$ = static_cast<int>(Comparison::EQ); }
                | NE                                    { $$ = static_cast<int>(Comparison::NE); }
                | GE                                    { $$ = static_cast<int>(Comparison::GE); }
                | LE                                    { $$ = static_cast<int>(Comparison::LE); }
                | GT                                    { $$ = static_cast<int>(Comparison::GT); }
                | LT                                    { $$ = static_cast<int>(Comparison::LT); }
                ;

gate            : '(' { if_limit_start(); } expr ',' { if_high_limit_start(); } expr ')'
                    { if_expr_end(); }
                ;

indexgate       : NAMEBRACKET { if_index_gate($1); } indexvar ')'
                ;

gatemaprule1d   : NAME                                  { if_gate_map($1, 1); }
                | NAME '[' { if_limit_start(); } expr ']'  { if_gate_arraylist($1, 1); }
                ;

gaterule2d      : NAME                                  { if_gate_map($1, 2); }
                | NAME '[' { if_limit_start(); } expr ']'  { if_gate_arraylist($1, 2); }
                ;

/* LOOPIF: a loop over a list, or two, whose body runs for the elements that pass the test. */
loopifstat1     : loopifstat body1 optloopfail1         { loopif_end(); }
                ;

loopifstat      : LOOPIF { loopif_start(); } loopiftest optnewlines
                ;

optloopfail1    : %empty %prec LOWER_THAN_ELSE          { loopif_body_end(0); }
                | LOOPFAIL { loopif_body_end(1); } optnewlines body1 { loopif_fail_end(); }
                ;

loopiftest      : looplist VALID optoutxlist            { loopif_valid(1); }
                | looplist INVALID optoutxlist          { loopif_valid(0); }
                | looplist loopiftests
                | '(' { loopif_expr_first(); } expr ')' { if_expr_end(); } looparg2 GATEDBY gaterule2d optoutylist
                    { loopif_generate(LT_GATED_2D, 0); }
                ;

looplist        : listword                              { loopif_list(-1, $1); }
                | DOLLARNAME '=' listword               { loopif_list($1, $3); }
                ;

looparg2        : listword                              { loopif_second(-1, $1); }
                | DOLLARNAME '=' listword               { loopif_second($1, $3); }
                ;

listword        : NAME                                  { $$ = word_ref(W_NAME, $1); }
                | GE                                    { $$ = word_ref(W_GE, $1); }
                | NAMEDOTNAME                           { $$ = word_ref(W_DOTNAME, $1); }
                ;

loopiftests     : comparison { loopif_test_start(); } ifarg2 optoutxlist
                    { loopif_generate(LT_COMPARE, $1); }
                | PASSES { loopif_test_start(); } gate optoutxlist
                    { loopif_generate(LT_PASSES, 0); }
                | PASSES { loopif_test_start(); } indexgate optoutxlist
                    { loopif_generate(LT_PASSES_ARRAY, 0); }
                | FAILS { loopif_test_start(); } gate optoutxlist
                    { loopif_generate(LT_FAILS, 0); }
                | FAILS { loopif_test_start(); } indexgate optoutxlist
                    { loopif_generate(LT_FAILS_ARRAY, 0); }
                | MASKEDBY INTEGER optoutxlist          { loopif_test_end(LT_MASK, $2); }
                | MASKEDBY NAME optoutxlist             { loopif_masked_by_map($2); }
                | GATEDBY gatemaprule1d optoutxlist     { loopif_test_end(LT_GATED_1D, 0); }
                | '(' { loopif_second_expr(); } expr ')' { if_expr_end(); } GATEDBY gaterule2d
                  optoutxlist                           { loopif_generate(LT_GATED_2D, 0); }
                | looparg2 GATEDBY gaterule2d optoutxlist optoutylist
                    { loopif_words_gated(); }
                ;

optoutxlist     : %empty
                | NEWLISTX '=' NAME                     { loopif_newlist(1, $3); }
                ;

optoutylist     : %empty
                | NEWLISTY '=' NAME                     { loopif_newlist(2, $3); }
                ;

/* Expressions: each construct writes its C text as soon as it is read, so the text follows
 * the source; the precedences only make the grammar unambiguous. */
expr            : { expr_start(); } buildexpr { expr_end(); }
                ;

buildexpr       : ifunction '(' buildexpr ')'           { expression_close(); }
                | rfunction '(' buildexpr ')' { expression_close(); }
                | buildexpr '+' { binary_operator("+"); } optnewline buildexpr
                | buildexpr '-' { binary_operator("-"); } optnewline buildexpr
                | buildexpr '*' { binary_operator("*"); } optnewline buildexpr
                | buildexpr '/' { binary_operator("/"); } optnewline buildexpr
                | buildexpr MOD { binary_operator("MOD"); } optnewline buildexpr
                | buildexpr '<' optnewline INTEGER      { shift_operator(0, $4); }
                | buildexpr '>' optnewline INTEGER      { shift_operator(1, $4); }
                | buildexpr '&' { binary_operator("&"); } optnewline buildexpr
                | buildexpr IOR { binary_operator("IOR"); } optnewline buildexpr
                | buildexpr XOR { binary_operator("XOR"); } optnewline buildexpr
                | '-' { unary_minus(); } optnewline buildexpr %prec UMINUS
                | operand
                ;

rfunction       : SQRT                                  { function_open("sqrt"); }
                | EXP                                   { function_open("exp"); }
                | LOG                                   { function_open("log"); }
                | LOG10                                 { function_open("log10"); }
                | SIN                                   { function_open("sin"); }
                | COS                                   { function_open("cos"); }
                | TAN                                   { function_open("tan"); }
                | ASIN                                  { function_open("asin"); }
                | ACOS                                  { function_open("acos"); }
                | ATAN                                  { function_open("atan"); }
                ;

ifunction       : %empty                                { function_open(""); }
                | NBIT                                  { function_open("nbit"); }
                | ABS                                   { function_open("abs"); }
                | NOT                                   { function_open(""); }
                ;

sortword        : NAME                                  { $$ = word_ref(W_NAME, $1); }
                | PARAMNAME                             { $$ = word_ref(W_PARAMNAME, $1); }
                | NAMEDOTNAME                           { $$ = word_ref(W_DOTNAME, $1); }
                | INCNAME                               { $$ = word_ref(W_INCNAME, $1); }
                | INCNAMEDOTNAME                        { $$ = word_ref(W_INCDOTNAME, $1); }
                | GE                                    { $$ = word_ref(W_GE, $1); }
                ;

operand         : sortword                              { operand_word($1); }
                | GROUP '(' DOLLARNAME ')'              { operand_group_of($3); }
                | NWORDS '(' DOLLARNAME ')'             { operand_nwords($3); }
                | DOLLARITEMNAME                        { operand_dollar_item($1); }
                | NAMEBRACKET { lookup_start($1); } specarg optspecarg1 ')' { lookup_end(); }
                | sortword ':' sortword                 { operand_join($1, $3); }
                | NUMBER '(' optnewline NAME optnewline ')'     { operand_number($4); }
                | NUMBER '(' optnewline INCNAME optnewline ')'  { operand_number($4); }
                | INTEGER                               { operand_integer($1); }
                | REAL                                  { operand_real($1); }
                | IRANDOM                               { operand_random(KIND_IRANDOM); }
                | RANDOM                                { operand_random(KIND_RANDOM); }
                | POW '(' { function_open("pow"); } optnewline buildexpr ',' { expression_comma(); }
                  optnewline buildexpr ')'              { expression_close(); }
                | TIMESTAMPOF '(' dataword optnewline ')'       { operand_timestampof($3); }
                ;

dataword        : PARAMNAME                             { $$ = word_ref(W_PARAMNAME, $1); }
                | NAMEDOTNAME                           { $$ = word_ref(W_DOTNAME, $1); }
                | DOLLARITEMNAME                        { $$ = word_ref(W_DOLLARITEM, $1); }
                ;

optspecarg1     : %empty
                | ',' specarg optspecarg2
                ;

optspecarg2     : %empty
                | ',' specarg
                ;

specarg         : NAME                                  { lookup_index(word_ref(W_NAME, $1), false); }
                | DOLLARITEMNAME                        { lookup_index(word_ref(W_DOLLARITEM, $1), false); }
                | INTEGER                               { lookup_index($1, true); }
                ;

/* *RUNFILES: tape files, lists and patterns of files, and disc files. */
runfilestats    : %empty
                | runfilestats runfilestat newlines
                | runfilestats error runfilestat newlines
                ;

runfilestat     : ANSINAME runfilespec                  { runfile_entry($1, $2); }
                | DISC FILENAME optblocknumbers         { runfile_disc($2); }
                | DISC FILENAMEPATTERN                  { runfile_disc_pattern($2); }
                ;

optblocknumbers : %empty                                { set_block_numbers(0, 0); }
                | blocknumbers
                ;

blocknumbers    : INTEGER                               { set_block_numbers($1, 0); }
                | INTEGER INTEGER                       { set_block_numbers($1, $2); }
                ;

runfilespec     : ANSINAME blocknumbers                 { $$ = $1; }
                | runfilelist                           { $$ = -1; }
                ;

runfilelist     : ANSINAME                              { runfile_list_start($1, 0); }
                | PATTERN                               { runfile_list_start($1, 1); }
                | runfilelist ',' runfilename           { runfile_list_add(',', $3, 0); }
                | runfilelist '-' runfilename           { runfile_list_add('-', $3, 0); }
                | runfilelist error
                ;

runfilename     : ANSINAME
                | PATTERN
                ;

%%

/* Syntax errors read "parse error, unexpected NAME, expecting A or B": the expected tokens are
 * listed when there are at most four of them. */
static const char *grammar_name(yysymbol_kind_t symbol)
{
    if (symbol == YYSYMBOL_YYEOF)
        return "$";
    if (symbol == YYSYMBOL_YYUNDEF)
        return "$undefined";
    return yysymbol_name(symbol);
}

const char *token_name(int token)
{
    return grammar_name(YYTRANSLATE(token));
}

static int yyreport_syntax_error(const yypcontext_t *ctx)
{
    enum { MAX_EXPECTED = 4 };
    yysymbol_kind_t expected[MAX_EXPECTED];
    int total = yypcontext_expected_tokens(ctx, NULL, 0);
    if (total <= 0) {
        yyerror("parse error");
        return 0;
    }
    int listed = yypcontext_expected_tokens(ctx, expected, MAX_EXPECTED);
    try {
        std::string message = "parse error, unexpected ";
        message += grammar_name(yypcontext_token(ctx));
        for (int i = 0; i < listed; i++) {
            message += i == 0 ? ", expecting " : " or ";
            message += grammar_name(expected[i]);
        }
        yyerror(message.c_str());
    } catch (const std::bad_alloc &) {
        yyerror("parse error; also virtual memory exhausted");
    }
    return 0;
}
