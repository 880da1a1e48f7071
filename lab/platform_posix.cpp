/*
 * The lab's platform on Linux: the C library.  No outside view.
 */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "lab/platform.h"
#include "lab/text.h"

namespace lab::os {

uint32_t process_id() { return (uint32_t)getpid(); }
uint32_t thread_id() { return (uint32_t)syscall(SYS_gettid); }

uint64_t ticks()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

uint64_t ticks_per_second() { return 1000000000u; }

bool env(const char *name, char *buf, size_t size, bool &too_long)
{
    const char *v = getenv(name);
    too_long = false;
    if (!v) {
        buf[0] = 0;
        return false;
    }
    size_t n = strlen(v);
    too_long = n >= size;
    Out o(buf, size);
    o.put(v, n);
    o.close();
    return true;
}

void module_path(char *buf, size_t size)
{
    Dl_info info;
    Out o(buf, size);
    char full[PATH_MAX];
    if (dladdr((void *)&module_path, &info) && info.dli_fname)
        o.put(realpath(info.dli_fname, full) ? full : info.dli_fname);
    o.close();
}

long read_file(const char *path, char *buf, size_t size, char *why, size_t why_size)
{
    Out o(why, why_size);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return -1;
        o.put(strerror(errno));
        o.close();
        return -2;
    }
    size_t got = 0;
    ssize_t n = 0;
    while (got < size && (n = read(fd, buf + got, size - got)) > 0)
        got += (size_t)n;
    char extra;
    bool more = n >= 0 && got == size && read(fd, &extra, 1) > 0;
    int e = errno;
    close(fd);
    if (n < 0) {
        o.put(strerror(e));
        o.close();
        return -2;
    }
    if (more) {
        o.put("it is larger than ");
        o.put_uint(size);
        o.put(" bytes");
        o.close();
        return -2;
    }
    return (long)got;
}

bool open_log(const char *path, LogFile &f, char *why, size_t why_size)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        Out o(why, why_size);
        o.put(strerror(errno));
        o.close();
        return false;
    }
    struct stat st;
    f = LogFile{fd, nullptr, nullptr, fstat(fd, &st) == 0 ? (uint64_t)st.st_size : 0};
    return true;
}

/* The cap counts this process's own writes on the file's size when it
   opened it. */
int append_line(LogFile &f, const char *s, size_t n, uint64_t max)
{
    if (max && f.size + n > max)
        return 0;
    ssize_t w;
    do
        w = write((int)f.file, s, n);
    while (w < 0 && errno == EINTR);
    f.size += n;
    return w == (ssize_t)n ? 1 : -1;
}

void close_log(LogFile &f)
{
    if (f.file != -1)
        close((int)f.file);
    f = LogFile{-1, nullptr, nullptr, 0};
}

void say(const char *text)
{
    size_t n = strlen(text);
    while (n) {
        ssize_t w = write(2, text, n);
        if (w <= 0 && errno != EINTR)
            break;
        if (w > 0)
            text += w, n -= (size_t)w;
    }
}

bool readable(const void *p)
{
    /* A read of the byte through the kernel fails, rather than faults,
       where the page cannot be read. */
    char c;
    struct iovec local = {&c, 1}, remote = {(void *)p, 1};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1;
}

void *shared_block(const char *, size_t, char *why, size_t why_size)
{
    Out o(why, why_size);
    o.put("the outside view is for the win32 lab DLL only");
    o.close();
    return nullptr;
}

void release_block(void *) {}

}   // namespace lab::os
