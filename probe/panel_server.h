/*
 * The panel's HTTP server: Boost.Beast over Boost.Asio, on 127.0.0.1
 * only, one thread.  It serves the page (probe/page/, built into the
 * probe), the model's state as server-sent events every TICK_MS and as one
 * JSON object, and takes the page's commands.
 *
 * Only the person who started it may use it: every request names the
 * loopback address and the port in its Host header (no DNS rebinding),
 * comes from the panel's own origin when it says where it comes from, and
 * carries the token: in the address for a GET, in the JSON body for a
 * command, which only POST sends.  A request refused, oversized or
 * malformed gets its 4xx and reaches no model.
 */
#ifndef FANTOMIO_PROBE_PANEL_SERVER_H
#define FANTOMIO_PROBE_PANEL_SERVER_H

#include <stdint.h>

#include <string>

#include "probe/panel_model.h"

/* Listens on 127.0.0.1:port (0: a free one), prints the page's address
   with the token and then the line about, and serves until Ctrl+C.  A port
   that cannot be had ends the probe with exit status 1, naming it. */
void serve_panel(PanelModel &model, uint16_t port, const std::string &token,
                 const std::string &about);

#endif
