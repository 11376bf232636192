/* The entry points that every output plug-in exports and the host looks up by name after loading
 * it. Every entry point but the command takes the output stream number (1-4) first and returns
 * int. Plain C. */
#ifndef TARVIK_OUTPUT_H
#define TARVIK_OUTPUT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Buffer protocol: output_handler_write is given a whole event block, its 24-byte header first,
 * and in length the number of data bytes after the header. It returns the bytes it wrote, or -1
 * when the block was not written or the file has no room for another. */

int output_handler_init(int stream);
int output_handler_open(int stream);
int output_handler_write(int stream, void *buffer, int length);
int output_handler_close(int stream);
int output_handler_flush(int stream);
int output_handler_setpos(int stream, int blockno);
int output_handler_command(int number, char *message);

/* The same entry points as the host holds them after dlsym. */
typedef int (*output_handler_init_fn)(int stream);
typedef int (*output_handler_open_fn)(int stream);
typedef int (*output_handler_write_fn)(int stream, void *buffer, int length);
typedef int (*output_handler_close_fn)(int stream);
typedef int (*output_handler_flush_fn)(int stream);
typedef int (*output_handler_setpos_fn)(int stream, int blockno);
typedef int (*output_handler_command_fn)(int number, char *message);

#ifdef __cplusplus
}
#endif
#endif
