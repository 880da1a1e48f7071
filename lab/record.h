/*
 * One call as the lab sees it: the export's row, the arguments as the
 * host gave them, the host's state at entry and the result.  The platform
 * gate (lab/gate_win32.cpp, lab/gate_native.cpp) fills in the raw words
 * and the state; lab.cpp decodes them by the row's kinds, checks them,
 * logs and publishes the call.
 *
 * Where each argument travels comes from the export table and the
 * families' rules (exports/shapes.h), worked out at compile time: PLANS.
 */
#ifndef FANTOMIO_LAB_RECORD_H
#define FANTOMIO_LAB_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "exports/rows.h"
#include "lab/view.h"

namespace lab {

inline constexpr int TEXT_MAX = 256; /* a text argument is looked at this far */

/* An argument: its raw word and what the lab read through it. */
struct ArgValue {
    uint64_t raw;        /* i: the integer (low 32 bits); d f: the bits; t p: the address */
    uint64_t pointed;    /* p: the bits of the double pointed at */
    char text[TEXT_MAX]; /* t: its bytes, word-aligned for the words read into it */
    uint16_t length;     /* t: bytes before the zero (at most TEXT_MAX) */
    uint8_t flags;       /* lab_view::ValueFlags */
};

struct Record {
    /* The win32 gate's fields, at the offsets its assembly uses. */
    uint8_t fx[512];    /* FXSAVE at entry (logged calls; the gate aligns it to 16) */
    const void *target; /* the entry point's own code */
    uint32_t fp_result; /* 'd' or 'f': the result is in ST(0); else 0 */
    uint32_t eax;       /* EAX after the call */
    uint32_t popped;    /* bytes the call removed */
    uint8_t st0[10];    /* ST(0) after the call: its 64, 32 or 80 bits */
    uint16_t st0_form;  /* which, 8 for its own format; 0 for unread */

    int row;
    bool logged;    /* a call line is written */
    bool has_state; /* the host's x87 and flags state below (win32) */
    uint8_t warnings;
    uint8_t x87_used; /* x87 registers in use at entry */
    uint16_t cw, sw;
    uint32_t mxcsr;
    uint8_t df;
    uint32_t thread;
    uint64_t seq, us;
    uint64_t result;  /* i: the integer (low 32 bits); d f: the bits; t P Q: the address */
    uint64_t pointed; /* P: the bits of the double pointed at; Q: of the single */
    ArgValue args[2];
    bool texts_read; /* the text arguments read into args (for the log) */
};

// clang-format off
#define LAB_RECORD_FX        0
#define LAB_RECORD_TARGET    512
#define LAB_RECORD_FP_RESULT 516
#define LAB_RECORD_EAX       520
#define LAB_RECORD_POPPED    524
#define LAB_RECORD_ST0       528
#define LAB_RECORD_ST0_FORM  538
// clang-format on
#if defined(__i386__)
static_assert(offsetof(Record, target) == LAB_RECORD_TARGET &&
                  offsetof(Record, fp_result) == LAB_RECORD_FP_RESULT &&
                  offsetof(Record, eax) == LAB_RECORD_EAX &&
                  offsetof(Record, popped) == LAB_RECORD_POPPED &&
                  offsetof(Record, st0) == LAB_RECORD_ST0 &&
                  offsetof(Record, st0_form) == LAB_RECORD_ST0_FORM,
              "the gate's offsets in Record");
#endif

/* ---- Where the arguments travel ---------------------------------------------- */

struct Plan {
    int8_t nargs;
    int8_t where[2]; /* a stack word, counted from the return address; or -1 - k: register k */
    uint8_t size[2]; /* bytes of each argument */
    uint8_t words;   /* stack words */
    uint8_t popped;  /* bytes the entry removes */
    bool fp_result;
    bool shared; /* its result lies in one buffer shared by every thread */
    bool name;   /* a name result: the empty name is the no-channel answer */
    bool writes; /* a write: the outputs may change */
};

/* A row's plan, by its family's rules.  The shared results are those that
   exports/entries.cpp keeps in a static slot or buffer of the entry point:
   the pointer results and the value texts (shapes V_T, V_TT). */
constexpr Plan plan_of(const table_view::Export &e)
{
    Plan p{};
    while (e.args[p.nargs])
        p.nargs++;
    int offset[2] = {0, 0}, reg = 0;
    for (int k = 0; k < p.nargs; k++) {
        int i = shapes::first_nearest(e.family) ? k : p.nargs - 1 - k;
        if (shapes::in_register(e.family, e.args, i))
            continue;
        offset[i] = p.words;
        p.words += shapes::size_of(e.args[i]) / 4;
    }
    for (int i = 0; i < p.nargs; i++) {
        p.where[i] =
            shapes::in_register(e.family, e.args, i) ? (int8_t)(-1 - reg++) : (int8_t)offset[i];
        p.size[i] = (uint8_t)shapes::size_of(e.args[i]);
    }
    p.popped = (uint8_t)shapes::popped(e.family, e.args);
    p.fp_result = shapes::floating(e.result);
    p.shared = e.result == 'P' || e.result == 'Q' || e.shape[0] == 'V';
    p.name = e.result == 't' && e.shape[0] != 'V';
    p.writes = p.nargs == 2;
    return p;
}

template <int... I> struct Rows {
};
template <int N, int... I> struct MakeRows : MakeRows<N - 1, N - 1, I...> {
};
template <int... I> struct MakeRows<0, I...> {
    using type = Rows<I...>;
};
template <int... I> struct PlanTable {
    Plan p[sizeof...(I)];
};
template <int... I> constexpr PlanTable<I...> plans_of(Rows<I...>)
{
    return PlanTable<I...>{{plan_of(table_view::EXPORTS[I])...}};
}
inline constexpr auto PLANS = plans_of(MakeRows<table_view::EXPORT_COUNT>::type{});

/* Every plan's stack arguments fill its words, each at its own place. */
constexpr bool plans_fit()
{
    for (const Plan &p : PLANS.p) {
        int bytes = 0;
        for (int i = 0; i < p.nargs; i++) {
            if (p.size[i] != 4 && p.size[i] != 8)
                return false;
            if (p.where[i] >= 0) {
                bytes += p.size[i];
                if (p.where[i] * 4 + p.size[i] > p.words * 4)
                    return false;
            }
        }
        if (bytes != p.words * 4)
            return false;
    }
    return true;
}
static_assert(plans_fit(), "a plan's arguments do not fill its stack words");

/* The row of an export name, at compile time. */
constexpr int row_of(const char *name)
{
    for (int r = 0; r < table_view::EXPORT_COUNT; r++) {
        const char *a = table_view::EXPORTS[r].name;
        int i = 0;
        while (a[i] && a[i] == name[i])
            i++;
        if (a[i] == name[i])
            return r;
    }
    return -1;
}

}   // namespace lab

#endif
