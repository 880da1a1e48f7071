/*
 * A block of the outside view (lab/view.h) filled with known values and
 * written to standard output, for the check that the Python module reads
 * the layout the DLL writes (test_lab.py).
 */
#include <stdio.h>
#include <string.h>

#include "lab/view.h"

int main()
{
    static lab_view::Block b;
    memcpy(b.magic, lab_view::MAGIC, 8);
    b.version = lab_view::VERSION;
    b.size = sizeof b;
    b.pid = 4242;
    b.export_count = 3;
    strcpy(b.dll, "C:\\lab\\FANTOMIO.dll");
    strcpy(b.names[0], "stdea");
    strcpy(b.names[1], "stdsad");
    strcpy(b.names[2], "_ceadstr");
    lab_view::State &s = b.state;
    /* calls_total: 0, as the DLL leaves it; a reader sums calls[] */
    s.memosa = 5;
    s.relays[1] = 1;
    double d = 12.5;
    memcpy(&s.memosad, &d, 8);
    s.clock.kind = 1;
    s.clock.readings = 9;
    s.clock.reached = 63900000000000LL;
    strcpy(s.clock.setting, "frozen:2026-12-25T10:00:00.000");
    s.calls[0] = 4;
    s.calls[2] = 3;
    s.warnings[lab_view::WARNING_TEXT_UNENDED] = 2;
    s.ring_next = 3;
    lab_view::Call &c = s.ring[1]; /* seq 2 */
    c.seq = 2;
    c.us = 1500;
    c.thread = 17;
    c.row = 2;
    c.nargs = 1;
    c.warnings = 1 << lab_view::WARNING_TEXT_UNENDED;
    c.args[0].kind = 't';
    c.args[0].flags = lab_view::VALUE_UNENDED | lab_view::VALUE_CUT;
    c.args[0].length = 256;
    memset(c.args[0].text, 'A', lab_view::TEXT_BYTES);
    c.result.kind = 'd';
    memcpy(&c.result.bits, &d, 8);
    s.ring[0].seq = 1;
    s.ring[0].row = 1;
    s.ring[0].nargs = 2;
    s.ring[0].args[0].kind = 'i';
    s.ring[0].args[0].bits = (uint64_t)-1;
    double v = 1.5;
    s.ring[0].args[1].kind = 'd';
    memcpy(&s.ring[0].args[1].bits, &v, 8);
    s.ring[0].result.kind = 'i';
    s.ring[0].result.bits = 777;
    fwrite(&b, sizeof b, 1, stdout);
    return 0;
}
