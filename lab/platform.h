/*
 * What the lab asks of the platform: identities, a monotonic counter, the
 * environment, its own file's path, small files read whole, the log file
 * appended to one line at a time, a message to the user, whether memory
 * can be read, and the outside view's shared block.  lab/platform_win32.cpp
 * does it with KERNEL32 alone, lab/platform_posix.cpp with the C library.
 */
#ifndef FANTOMIO_LAB_PLATFORM_H
#define FANTOMIO_LAB_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

namespace lab::os {

uint32_t process_id();
#if defined(_WIN32) && defined(__i386__)
/* The thread's id from its TEB (ClientId.UniqueThread), as
   GetCurrentThreadId reads it, without the call. */
inline uint32_t thread_id()
{
    uint32_t t;
    __asm__("movl %%fs:0x24, %0" : "=r"(t));
    return t;
}
#else
uint32_t thread_id();
#endif
uint64_t ticks(); /* monotonic */
uint64_t ticks_per_second();

/* A variable's value into buf; false when it is not set.  A value that
   does not fit is cut, with too_long set. */
bool env(const char *name, char *buf, size_t size, bool &too_long);

/* The path of the lab library's own file. */
void module_path(char *buf, size_t size);

/* A file read whole into buf: its size, or -1 when there is none, -2
   (with the reason in why) when it cannot be read or does not fit. */
long read_file(const char *path, char *buf, size_t size, char *why, size_t why_size);

/*
 * A log file, appended to one line at a time by any number of processes:
 * each line goes to the end in one write, and no line of one process
 * overwrites or splits one of another.  With the C library, O_APPEND does
 * it.  On Windows the processes that write one file share its end in a
 * small named block and each reserves its line's bytes there before
 * writing them (append access alone is not atomic under Wine); a process
 * killed between the two leaves a gap of zero bytes before the next line
 * of another process.  The caller writes one line at a time (log.cpp
 * holds a lock).
 */
struct LogFile {
    intptr_t file;
    void *share;   /* Windows: the shared end */
    void *mapping; /* Windows: its mapping */
    uint64_t size; /* C library: the size when opened, and what this process wrote;
                      Windows: the handle's position */
};
bool open_log(const char *path, LogFile &f, char *why, size_t why_size);
/* 1 written; 0 not, as the file would grow past max bytes (0: no cap);
   -1 the write failed. */
int append_line(LogFile &f, const char *s, size_t n, uint64_t max);
void close_log(LogFile &f);

/* A message for the user: standard error, and the debugger's output. */
void say(const char *text);

/* Whether the byte at p can be read (its page is mapped and readable). */
bool readable(const void *p);

/* The outside view's block, made zero if it is new; null with the reason
   where it cannot be made (and on platforms that have no view). */
void *shared_block(const char *name, size_t size, char *why, size_t why_size);
void release_block(void *block);

}   // namespace lab::os

#endif
