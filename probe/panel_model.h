/*
 * What the panel shows and steers: a device model, one per mode.  The
 * soft front panel (panel_soft.cpp) is the DLL the probe loaded, read and
 * written through its exports; the host's panel (panel_host.cpp) is a
 * running lab host, read from its outside view and steered through the
 * view's command slot.  The server (panel_server.cpp) calls a model from
 * its one thread only.
 */
#ifndef FANTOMIO_PROBE_PANEL_MODEL_H
#define FANTOMIO_PROBE_PANEL_MODEL_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

/* An answer to a command: an HTTP status and a JSON object, {"ok":true,...}
   or {"error":"why"}. */
struct PanelAnswer {
    int status;
    json body;
};
using PanelReply = std::function<void(PanelAnswer)>;

inline PanelAnswer refused(int status, const std::string &why)
{
    return {status, json{{"error", why}}};
}

class PanelModel {
  public:
    virtual ~PanelModel() = default;
    /* Samples the device, every TICK_MS. */
    virtual void tick() = 0;
    /* The state as the page shows it, one JSON object (docs/panel.md). */
    virtual json state() = 0;
    /* A command of the page, already known to carry the token.  reply
       is called once: at once, or at a later tick (a host applies a
       command at its next call).  A command that is refused changes
       nothing. */
    virtual void command(const json &c, PanelReply reply) = 0;
};

inline constexpr int TICK_MS = 50;

/* The soft front panel of the DLL the probe has loaded. */
std::unique_ptr<PanelModel> soft_panel();

/* The panel of a running lab host; exit status 1, with a message, when
   pid is no running lab host with its view on. */
std::unique_ptr<PanelModel> host_panel(uint32_t pid);

#endif
