/* Names the generated code uses that runtime/tarvik-unix.h does not declare yet; each goes
 * once the header has it. */
#ifndef TRUE
#define TRUE 1
#endif
extern int linenumber;
extern char linenumber_file[];
