// Texts that a second host thread rewrites while the text entry points read
// them, ending against memory that may not be read: no entry point reads
// past the 256th byte, whatever the text becomes during the call.
#include "tests/host/hostile.h"

namespace {

HMODULE dll;

const int TEXT = 256;    /* the text's bytes, the last one readable */
const int CALLS = 30000; /* per entry point and argument position */
const int ENOUGH = 50;   /* reads past the end that settle the check */

/* What the second thread writes, in turn, over the text.  A reader that
   measures or checks the text and then reads its digits again, counting
   the digits it found the first time, walks past the end when the digits
   it counted have become points: 255 digits and a terminator alternate
   with the same length of digits and points; and terminated texts with
   unterminated ones of 256 characters. */
struct Variant {
    char b[TEXT];
};

Variant digits_255(void)
{
    Variant v;
    memset(v.b, '0', TEXT);
    v.b[TEXT - 2] = '1';
    v.b[TEXT - 1] = 0;
    return v;
}
Variant points_255(void)
{
    Variant v;
    for (int i = 0; i < TEXT; ++i)
        v.b[i] = i % 2 ? '.' : '0';
    v.b[TEXT - 2] = '1';
    v.b[TEXT - 1] = 0;
    return v;
}
Variant digits_256(void)
{
    Variant v;
    memset(v.b, '0', TEXT);
    v.b[TEXT - 1] = '1';
    return v;
}
Variant points_256(void)
{
    Variant v;
    for (int i = 0; i < TEXT; ++i)
        v.b[i] = i % 2 ? '.' : '1';
    return v;
}

struct Rewriter {
    char *text;
    Variant order[6];
    volatile LONG stop;
    volatile LONG rounds;
};

DWORD WINAPI rewrite(void *p)
{
    Rewriter *r = (Rewriter *)p;
    while (!r->stop) {
        for (const Variant &v : r->order)
            memcpy(r->text, v.b, TEXT);
        InterlockedIncrement(&r->rounds);
    }
    return 0;
}

}   // namespace

void test_hostile_texts(void)
{
    dll = load_fantomio();
    guard_start(250, 50, "hostile_texts");
    GuardPage g;
    CHECK(guard_page_open(&g), "VirtualAlloc failed: %lu", GetLastError());

    Rewriter r;
    r.text = (char *)g.page + g.size - TEXT;
    r.order[0] = digits_255();
    r.order[1] = points_255();
    r.order[2] = digits_255();
    r.order[3] = digits_256();
    r.order[4] = digits_255();
    r.order[5] = points_256();
    r.stop = 0;
    r.rounds = 0;
    memcpy(r.text, r.order[0].b, TEXT);
    HANDLE writer = CreateThread(nullptr, 0, rewrite, &r, 0, nullptr);
    while (r.rounds == 0)
        Sleep(0);

    /* the other argument of the two-argument entry points */
    // clang-format off
    struct { const char *op; const char *other[2]; } ops[] = {
        {"eadstr", {}}, {"neadstr", {}}, {"sadstr", {"2.5", "0"}}, {"nsadstr", {}},
        {"ebstr", {}}, {"nebstr", {}}, {"sbstr", {"0", "3"}}, {"nsbstr", {}},
    };
    // clang-format on
    X87State clean = x87_state(0x037F, 0, nullptr, 0);
    for (const auto &o : ops) {
        OpEntry en[8];
        int n = entries_of(dll, o.op, en, 8);
        CHECK(n == 3, "%s: %d entry points, expected 3", o.op, n);
        for (int k = 0; k < n; ++k) {
            g_context = en[k].label;
            if (!en[k].fn) {
                CHECK(0, "%s missing", en[k].label);
                continue;
            }
            int nargs = (int)strlen(en[k].e->args);
            for (int at = 0; at < nargs; ++at) {
                uint64_t argv[2] = {0, 0};
                argv[at] = T(r.text);
                if (nargs == 2)
                    argv[1 - at] = T(o.other[at]);
                int calls = 0, past = 0, hung = 0, crashed = 0;
                uintptr_t first = 0;
                char how[160] = "";
                guard_page_arm(&g);
                for (; calls < CALLS && past < ENOUGH && hung + crashed == 0; ++calls) {
                    Shot s = shoot(en[k].fn, *en[k].e, argv, clean, false);
                    uintptr_t off;
                    LONG reads = guard_page_reads(&off);
                    if (reads) {
                        if (!past)
                            first = off;
                        past++;
                        guard_page_arm(&g);
                    }
                    if (s.ended != RETURNED) {
                        ended_text(s, how, sizeof how);
                        (s.ended == HUNG ? hung : crashed)++;
                    }
                }
                CHECK(past == 0,
                      "%s read past the 256th byte of its argument %d, a text that another thread "
                      "rewrites, in %d of %d calls (the first read its byte %u)",
                      en[k].label, at + 1, past, calls, (unsigned)(TEXT + 1 + first));
                CHECK(hung + crashed == 0,
                      "%s with its argument %d a text that another thread rewrites %s", en[k].label,
                      at + 1, how);
            }
        }
    }
    g_context = "";
    r.stop = 1;
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    CHECK(r.rounds > 100, "the text was rewritten %ld times, expected more than 100",
          (long)r.rounds);
    guard_page_close(&g);
    guard_stop();
    FreeLibrary(dll);
}
