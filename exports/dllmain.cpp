/*
 * DLL entry point.  The device needs no preparation: its output memory is
 * static data that the loader has already zeroed.  No thread, no TLS, no
 * floating-point setting is touched; every notification simply succeeds.
 */
#include <windows.h>

extern "C" BOOL WINAPI FantomioEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
