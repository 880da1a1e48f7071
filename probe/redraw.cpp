#define __USE_MINGW_ANSI_STDIO 1
#include "probe/redraw.h"

#include <windows.h>

#include <stdlib.h>

#include "probe/output.h"

namespace {

/* In-place redraw needs a console that takes virtual-terminal sequences.
   Wine's console takes the mode and reports it set, but writes the
   sequences out as text. */
HANDLE g_console;
DWORD g_console_mode;

BOOL WINAPI restore_console(DWORD)
{
    SetConsoleMode(g_console, g_console_mode);
    return FALSE;
}

}   // namespace

bool start_redraw()
{
    const DWORD VT = ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode, now;
    if (!GetConsoleMode(h, &mode))
        return false;
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return false;
    if (!(mode & VT) && !SetConsoleMode(h, mode | VT))
        return false;
    if (!GetConsoleMode(h, &now) || !(now & VT)) {
        SetConsoleMode(h, mode);
        return false;
    }
    g_console = h;
    g_console_mode = mode;
    SetConsoleCtrlHandler(restore_console, TRUE);
    atexit([] { SetConsoleMode(g_console, g_console_mode); }); /* an exit on a failed write */
    return true;
}

void stop_redraw()
{
    SetConsoleMode(g_console, g_console_mode);
    SetConsoleCtrlHandler(restore_console, FALSE);
}

void put_between_blocks(bool redraw, int lines)
{
    if (redraw)
        put("\x1b[%dA\x1b[J", lines); /* up to the block's start, clear below */
    else
        put("\n");
}
