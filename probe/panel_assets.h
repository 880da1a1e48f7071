/*
 * The page's files (probe/page/), built into the probe by
 * cmake/embed.cmake, so that the panel needs nothing beside the probe and
 * the page nothing from outside.
 */
#ifndef FANTOMIO_PROBE_PANEL_ASSETS_H
#define FANTOMIO_PROBE_PANEL_ASSETS_H

#include <stddef.h>

struct PanelAsset {
    const char *name; /* the file's name in probe/page/ */
    const unsigned char *data;
    size_t size;
};

extern const PanelAsset PANEL_ASSETS[];
extern const int PANEL_ASSET_COUNT;

#endif
