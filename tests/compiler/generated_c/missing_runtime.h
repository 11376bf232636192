/* Names the generated code uses that runtime/tarvik-unix.h does not declare yet; each goes
 * once the header has it. None at present. */
