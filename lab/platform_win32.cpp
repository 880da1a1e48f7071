/*
 * The lab's platform on Windows: KERNEL32 alone, no C runtime.
 */
#include <windows.h>

#include "lab/atomic64.h"
#include "lab/platform.h"
#include "lab/text.h"

extern "C" IMAGE_DOS_HEADER __ImageBase; /* this module, as the linker names it */

namespace lab::os {

namespace {

HANDLE mapping; /* the view's block, while the DLL is loaded */

/* The reason of a failed call, from its error code. */
void put_error(Out &o, DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND: o.put("the file does not exist"); break;
    case ERROR_PATH_NOT_FOUND: o.put("its folder does not exist"); break;
    case ERROR_ACCESS_DENIED: o.put("access is denied"); break;
    case ERROR_SHARING_VIOLATION: o.put("another program holds it"); break;
    case ERROR_INVALID_NAME: o.put("the name is not a valid file name"); break;
    default: o.put("error "); o.put_uint(e);
    }
}

}   // namespace

uint32_t process_id() { return GetCurrentProcessId(); }

uint64_t ticks()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (uint64_t)c.QuadPart;
}

uint64_t ticks_per_second()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (uint64_t)f.QuadPart;
}

bool env(const char *name, char *buf, size_t size, bool &too_long)
{
    too_long = false;
    SetLastError(0);
    DWORD n = GetEnvironmentVariableA(name, buf, (DWORD)size);
    if (n == 0) {
        buf[0] = 0;
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n >= size) {
        too_long = true;
        buf[size - 1] = 0;
    }
    return true;
}

void module_path(char *buf, size_t size)
{
    DWORD n = GetModuleFileNameA((HMODULE)&__ImageBase, buf, (DWORD)size);
    buf[n < size ? n : size - 1] = 0;
}

long read_file(const char *path, char *buf, size_t size, char *why, size_t why_size)
{
    Out o(why, why_size);
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return -1;
        put_error(o, e);
        o.close();
        return -2;
    }
    DWORD got = 0;
    BOOL ok = ReadFile(h, buf, (DWORD)size, &got, nullptr);
    DWORD e = GetLastError();
    char extra;
    DWORD more = 0;
    if (ok && got == size)
        ReadFile(h, &extra, 1, &more, nullptr);
    CloseHandle(h);
    if (!ok) {
        put_error(o, e);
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

namespace {

/* The end of a log file, shared by the processes that write it. */
struct LogShare {
    volatile uint32_t state; /* 0 new, 1 being set, 2 ready */
    uint32_t reserved;
    volatile uint64_t end;
};

/* The share's name: the file's full path, in capitals, hashed. */
void share_name(const char *path, char out[64])
{
    char full[1024];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    const char *p = n && n < sizeof full ? full : path;
    uint64_t h = 0xCBF29CE484222325ull; /* FNV-1a */
    for (; *p; p++) {
        char c = *p >= 'a' && *p <= 'z' ? (char)(*p - 32) : *p == '/' ? '\\' : *p;
        h = (h ^ (uint8_t)c) * 0x100000001B3ull;
    }
    Out o(out, 64);
    o.put("Local\\FANTOMIO-log-");
    o.put_hex(h, 16);
    o.close();
}

}   // namespace

bool open_log(const char *path, LogFile &f, char *why, size_t why_size)
{
    Out o(why, why_size);
    HANDLE h = CreateFileA(path, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        put_error(o, GetLastError());
        o.close();
        return false;
    }
    char name[64];
    share_name(path, name);
    HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
    LogShare *s = m ? (LogShare *)MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 4096) : nullptr;
    if (!s) {
        o.put("its shared end cannot be made: ");
        put_error(o, GetLastError());
        o.close();
        if (m)
            CloseHandle(m);
        CloseHandle(h);
        return false;
    }
    /* The first process to come sets the end from the file's size; the
       others wait for it a little, then take the size themselves. */
    if (__atomic_exchange_n(&s->state, 1u, __ATOMIC_ACQ_REL) == 0) {
        LARGE_INTEGER size;
        store64(&s->end, GetFileSizeEx(h, &size) ? (uint64_t)size.QuadPart : 0);
        __atomic_store_n(&s->state, 2u, __ATOMIC_RELEASE);
    } else {
        for (int i = 0; i < 1000 && __atomic_load_n(&s->state, __ATOMIC_ACQUIRE) != 2; i++)
            Sleep(1);
        if (__atomic_load_n(&s->state, __ATOMIC_ACQUIRE) != 2) {
            LARGE_INTEGER size;
            uint64_t have = GetFileSizeEx(h, &size) ? (uint64_t)size.QuadPart : 0;
            uint64_t end = load64(&s->end), seen;
            while (end < have && (seen = cas64(&s->end, end, have)) != end)
                end = seen;
            __atomic_store_n(&s->state, 2u, __ATOMIC_RELEASE);
        }
    }
    f.file = (intptr_t)h;
    f.share = s;
    f.mapping = m;
    f.size = 0; /* the handle's position */
    return true;
}

int append_line(LogFile &f, const char *line, size_t n, uint64_t max)
{
    LogShare *s = (LogShare *)f.share;
    uint64_t at = load64(&s->end), seen;
    for (;; at = seen) {
        if (max && at + n > max)
            return 0;
        if ((seen = cas64(&s->end, at, at + n)) == at)
            break;
    }
    /* A position (only where another process wrote since this one's last
       line) and then the write: an offset given to WriteFile itself costs
       thirty times as much under Wine. */
    if (at != f.size) {
        LARGE_INTEGER p;
        p.QuadPart = (LONGLONG)at;
        if (!SetFilePointerEx((HANDLE)f.file, p, nullptr, FILE_BEGIN))
            return -1;
    }
    DWORD wrote = 0;
    bool ok = WriteFile((HANDLE)f.file, line, (DWORD)n, &wrote, nullptr) && wrote == n;
    f.size = at + wrote;
    return ok ? 1 : -1;
}

void close_log(LogFile &f)
{
    if (f.share)
        UnmapViewOfFile(f.share);
    if (f.mapping)
        CloseHandle((HANDLE)f.mapping);
    if (f.file != -1)
        CloseHandle((HANDLE)f.file);
    f = LogFile{-1, nullptr, nullptr, 0};
}

void say(const char *text)
{
    OutputDebugStringA(text);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        DWORD wrote;
        WriteFile(err, text, (DWORD)length_of(text), &wrote, nullptr);
    }
}

bool readable(const void *p)
{
    MEMORY_BASIC_INFORMATION m;
    if (!VirtualQuery(p, &m, sizeof m) || m.State != MEM_COMMIT)
        return false;
    DWORD r = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (m.Protect & r) && !(m.Protect & (PAGE_GUARD | PAGE_NOACCESS));
}

void *shared_block(const char *name, size_t size, char *why, size_t why_size)
{
    Out o(why, why_size);
    HANDLE h =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)size, name);
    if (!h) {
        o.put("the shared block cannot be made: ");
        put_error(o, GetLastError());
        o.close();
        return nullptr;
    }
    void *p = MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, size);
    /* The view keeps the mapping alive; readers open it by its name. */
    if (!p) {
        o.put("the shared block cannot be mapped: ");
        put_error(o, GetLastError());
        o.close();
        CloseHandle(h);
        return nullptr;
    }
    mapping = h;
    return p;
}

void release_block(void *block)
{
    if (block)
        UnmapViewOfFile(block);
    if (mapping)
        CloseHandle(mapping);
    mapping = nullptr;
}

}   // namespace lab::os
