#!/usr/bin/env bash
# Writes every file made from the export table (exports/table.h): the
# module definitions, the export reference, the host kit's header and
# Pascal unit and the Python module's export table.  Run it after changing
# the table; the tests check that these files are current.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
build build/native native regen >/dev/null
git status --short -- exports docs include python
