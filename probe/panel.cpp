// Runs the panel command from its arguments to the end of serving. A usage error caught while
// parsing exits before a token is made or a DLL loaded. The process id then selects the model,
// which serve_panel uses by reference while panel_command keeps ownership.
#define __USE_MINGW_ANSI_STDIO 1
#include "probe/panel.h"

#include <windows.h>

#include <bcrypt.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <nlohmann/json.hpp>

#include "probe/args.h"
#include "probe/calls.h"
#include "probe/output.h"
#include "probe/panel_model.h"
#include "probe/panel_server.h"

namespace {

/* 128 bits from the system's random number generator, in hex. */
std::string new_token()
{
    unsigned char bytes[16];
    NTSTATUS st = BCryptGenRandom(0, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (st != 0)
        fail_with(EXIT_FAILED, "panel: no random token: BCryptGenRandom failed (0x%08lX)",
                  (unsigned long)st);
    // Two digits per byte and one final zero, 33 in all; each snprintf overwrites the zero left by
    // the one before.
    char text[2 * sizeof bytes + 1];
    for (size_t i = 0; i < sizeof bytes; i++)
        snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return text;
}

}   // namespace

int panel_command(const char *dll, int argc, const char *const *argv)
{
    long pid = 0, port = 0;
    int given = 0;
    for (int i = 0; i < argc; ++i) {
        std::string a;
        const char *v;
        if (!option_at("panel", argc, argv, &i, &a, &v)) {
            // The first argument that is no option passes as the PID; a second one fails.
            if (given++)
                fail("panel takes --port and at most a process id, given more");
            pid = count_arg("panel: PID", argv[i], 1, 0x7FFFFFFF, "");
            continue;
        }
        if (a != "--port")
            fail("panel: unknown option '%s' (--port N)", a.c_str());
        port = count_arg("panel: --port", v, 1, 65535, "");
    }
    std::string token = new_token();
    // Zero means no PID was given, and only then is the DLL loaded, before soft_panel and
    // g_dll_path are used.
    if (!pid)
        load_dll(dll);
    std::unique_ptr<PanelModel> model = pid ? host_panel((uint32_t)pid) : soft_panel();
    std::string about = pid ? "the lab host " + std::to_string(pid)
                            : "the soft front panel of " + std::string(g_dll_path);
    serve_panel(*model, (uint16_t)port, token, about + "; Ctrl+C stops it");
    return 0;
}
