#include "probe/viewer.h"

#include <stdio.h>

Viewer::~Viewer()
{
    give_back();
    if (block_)
        UnmapViewOfFile(block_);
    if (mapping_)
        CloseHandle(mapping_);
    if (process_)
        CloseHandle(process_);
}

bool Viewer::open(uint32_t pid, std::string *why)
{
    char text[200];
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process_ || !running()) {
        snprintf(text, sizeof text, "no process %lu is running", (unsigned long)pid);
        *why = text;
        return false;
    }
    char name[lab_view::NAME_SIZE];
    lab_view::view_name(pid, name);
    mapping_ = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (mapping_)
        block_ = (lab_view::Block *)MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                                                  lab_view::view_size());
    if (!block_) {
        snprintf(text, sizeof text,
                 "process %lu is not a lab host with its view on (no block %s): run it with the "
                 "lab build of FANTOMIO.dll and FANTOMIO_VIEW=on",
                 (unsigned long)pid, name);
        *why = text;
        return false;
    }
    if (!lab_view::view_valid(block_) || block_->pid != pid) {
        snprintf(text, sizeof text,
                 "process %lu has a block %s of another layout (version %lu; this probe reads "
                 "version %lu)",
                 (unsigned long)pid, name, (unsigned long)block_->version,
                 (unsigned long)lab_view::VERSION);
        *why = text;
        return false;
    }
    pid_ = pid;
    return true;
}

bool Viewer::running(DWORD *exit_code) const
{
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT)
        return true;
    if (exit_code && !GetExitCodeProcess(process_, exit_code))
        *exit_code = 0;
    return false;
}

bool Viewer::send(lab_view::CommandOp op, const char *text)
{
    lab_view::Command &c = block_->command;
    uint32_t me = GetCurrentProcessId();
    if (request_)
        return false;
    uint32_t owner = __sync_val_compare_and_swap(&c.owner, 0, me);
    if (owner != 0 && owner != me) {
        /* A reader that died holding the slot leaves it to the next. */
        HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, owner);
        bool gone = !h || WaitForSingleObject(h, 0) != WAIT_TIMEOUT;
        if (h)
            CloseHandle(h);
        if (!gone || __sync_val_compare_and_swap(&c.owner, owner, me) != owner)
            return false;
    }
    c.op = op;
    size_t i = 0;
    for (; text && text[i] && i + 1 < sizeof c.text; i++)
        c.text[i] = text[i];
    c.text[i] = 0;
    c.answer[0] = 0;
    request_ = c.done + 1;
    __atomic_store_n(&c.request, request_, __ATOMIC_RELEASE);
    return true;
}

bool Viewer::answered(std::string *answer)
{
    lab_view::Command &c = block_->command;
    if (!request_ || __atomic_load_n(&c.done, __ATOMIC_ACQUIRE) != request_)
        return false;
    char text[sizeof c.answer + 1];
    for (size_t i = 0; i < sizeof c.answer; i++)
        text[i] = c.answer[i];
    text[sizeof c.answer] = 0;
    *answer = text;
    give_back();
    return true;
}

void Viewer::give_back()
{
    if (!block_ || !request_)
        return;
    request_ = 0;
    __atomic_store_n(&block_->command.owner, 0, __ATOMIC_RELEASE);
}
