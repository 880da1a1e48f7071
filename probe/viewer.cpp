// Reaches another process's shared block and passes it one command at a time. The caller maps the
// block for writing, takes the slot by storing its process id in owner, posts, then polls
// command_answer with the returned number until true, which frees the slot. Equal request and done
// mean no command is outstanding.
#define __USE_MINGW_ANSI_STDIO 1
#include "probe/viewer.h"

#include <stdio.h>
#include <string.h>

using lab_view::Block;

bool running(DWORD pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return false;
    // A zero wait only polls: a process handle is signalled once the process has ended.
    bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

Block *open_view(DWORD pid, bool write)
{
    char name[lab_view::NAME_SIZE];
    lab_view::view_name(pid, name);
    DWORD access = FILE_MAP_READ | (write ? FILE_MAP_WRITE : 0);
    HANDLE m = OpenFileMappingA(access, FALSE, name);
    if (!m)
        return nullptr;
    Block *b = (Block *)MapViewOfFile(m, access, 0, 0, lab_view::view_size());
    CloseHandle(m); /* the view keeps the block */
    if (b && !lab_view::view_valid(b)) {
        UnmapViewOfFile(b);
        return nullptr;
    }
    return b;
}

bool take_slot(Block *b, DWORD me, DWORD deadline)
{
    lab_view::Command &c = b->command;
    for (;;) {
        uint32_t owner = 0;
        if (__atomic_compare_exchange_n(&c.owner, &owner, (uint32_t)me, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return true;
        /* A reader that ended holding the slot, its command answered. */
        if (!running(owner) &&
            __atomic_load_n(&c.done, __ATOMIC_ACQUIRE) ==
                __atomic_load_n(&c.request, __ATOMIC_ACQUIRE) &&
            __atomic_compare_exchange_n(&c.owner, &owner, (uint32_t)me, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return true;
        // The signed difference survives the tick count's wrap: at 0xFFFFFFF0 with deadline 0x10
        // it is -32, so tries go on.
        if ((LONG)(GetTickCount() - deadline) >= 0)
            return false;
        Sleep(1);
    }
}

uint32_t post_command(Block *b, uint32_t op, const char *text)
{
    lab_view::Command &c = b->command;
    c.op = op;
    snprintf(c.text, sizeof c.text, "%s", text);
    c.answer[0] = 0;
    uint32_t request = __atomic_load_n(&c.done, __ATOMIC_ACQUIRE) + 1;
    // Stored last, with release order, so that whoever sees the new number also sees op and text
    // complete.
    __atomic_store_n(&c.request, request, __ATOMIC_RELEASE);
    return request;
}

bool command_answer(Block *b, uint32_t request, std::string *answer)
{
    lab_view::Command &c = b->command;
    if (__atomic_load_n(&c.done, __ATOMIC_ACQUIRE) != request)
        return false;
    *answer = std::string(c.answer, strnlen(c.answer, sizeof c.answer));
    // Freed only after the copy, since the next owner's post_command clears the answer.
    __atomic_store_n(&c.owner, 0u, __ATOMIC_RELEASE);
    return true;
}
