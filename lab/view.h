/*
 * The outside view of a running lab DLL (FANTOMIO_VIEW=on): one named
 * block of shared memory per process, which the DLL writes at each call
 * and any other process may read, and through which one may send it the
 * commands of attach.  Readers (the probe's attach, a test's reader)
 * include this header only.
 *
 * The block is named view_name(pid), in the session's Local\ namespace;
 * a reader opens it with OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE)
 * and maps view_size() bytes (FILE_MAP_READ alone to only look).  Its
 * layout is fixed: little-endian, fixed-width fields, no pointers, the
 * same for readers of 32 and 64 bits; a reader checks magic, version and
 * size before anything else.
 *
 * Consistency, without the DLL ever waiting for a reader, however often
 * its host calls (snapshot()):
 * - the device, which a reader must see whole: the clock's setting is
 *   written under a sequence lock, taken only when it changes (a command,
 *   which may change the outputs too: reset): the DLL makes seq odd,
 *   writes, and makes it even again; a reader keeps its copy when seq was
 *   the same even number before and after it.  A host's write changes one
 *   output, written without the lock: MEMOSA and the relays each one
 *   word, MEMOSAD a whole 64-bit value as below;
 * - the counters (calls, warnings, ring_next, the clock's readings and the
 *   reading reached) are written without the lock, each a whole 64-bit
 *   value: the DLL changes a low half alone, or both halves at once
 *   (CMPXCHG8B) when the high half changes, so that a reader of 32 bits
 *   reads high, low, high, and keeps the pair when both highs agree
 *   (read64());
 * - each call in the ring has its own check, its seq: the DLL sets the
 *   high half of seq to all ones before it writes the call, and the low
 *   half then the high half of the call's seq after; a reader keeps a
 *   call whose seq, read high half first, is the one the slot should hold
 *   before and after its copy.
 * A snapshot's counters and ring are each whole, but read one after the
 * other as the host goes on calling: the ring may be a few calls ahead of
 * or behind the counts per export, whose sum is the snapshot's
 * calls_total (the DLL writes no total).
 *
 * Commands: a reader takes the command slot (Command.owner from 0 to its
 * pid, by an interlocked compare-exchange), writes the command, then
 * increments request.  The DLL applies it at the host's next call, before
 * that call runs, writes the answer, and sets done to request; the reader
 * reads the answer and gives the slot back (owner to 0).  The commands are
 * those of fantomio_lab_clock and fantomio_lab_reset: nothing else from
 * outside changes what the host reads.
 */
#ifndef FANTOMIO_LAB_VIEW_H
#define FANTOMIO_LAB_VIEW_H

#include <stddef.h>
#include <stdint.h>

namespace lab_view {

inline constexpr char MAGIC[8] = {'F', 'A', 'N', 'T', 'O', 'L', 'A', 'B'};
inline constexpr uint32_t VERSION = 2;

inline constexpr int EXPORT_SLOTS = 160; /* rows of the export table; export_count used */
inline constexpr int NAME_BYTES = 24;    /* an export's name and its zero */
inline constexpr int RING = 64;          /* the last calls kept */
inline constexpr int TEXT_BYTES = 24;    /* the start of a text kept in the ring */
inline constexpr int PATH_BYTES = 264;

/* The block's name for a process: "Local\FANTOMIO-lab-<pid>". */
inline constexpr size_t NAME_SIZE = 40;
inline void view_name(uint32_t pid, char out[NAME_SIZE])
{
    const char prefix[] = "Local\\FANTOMIO-lab-";
    size_t i = 0;
    for (; prefix[i]; i++)
        out[i] = prefix[i];
    char d[10];
    int n = 0;
    do {
        d[n++] = (char)('0' + pid % 10);
        pid /= 10;
    } while (pid);
    while (n)
        out[i++] = d[--n];
    out[i] = 0;
}

/* The host's mistakes the lab notices (docs/lab.md, Warnings); a call's
   warnings are a mask of 1 << kind. */
enum Warning : uint8_t {
    WARNING_X87_HELD,       /* x87 registers held at entry */
    WARNING_DIRECTION_FLAG, /* the direction flag set at entry */
    WARNING_TEXT_UNENDED,   /* a text argument not ended within 256 bytes */
    WARNING_THREADS_SHARED, /* two threads at once in an entry with a shared result */
    WARNING_KINDS
};
inline constexpr const char *const WARNING_NAMES[WARNING_KINDS] = {
    "x87_held", "direction_flag", "text_unended", "threads_shared"};

/* An argument or a result. */
enum ValueFlags : uint8_t {
    VALUE_NULL = 1,    /* a null pointer: no text, nothing pointed at */
    VALUE_UNENDED = 2, /* a text with no zero within its first 256 bytes */
    VALUE_CUT = 4      /* a text longer than the TEXT_BYTES kept */
};
struct Value {
    uint8_t kind;    /* the kind's code (exports/shapes.h): i d f t p, results also P Q; 0 none */
    uint8_t flags;   /* ValueFlags */
    uint16_t length; /* a text's bytes before its zero (at most 256) */
    uint32_t reserved;
    uint64_t bits;         /* i: the integer, sign-extended; d: the double's bits; f: the single's,
                         in the low half; t p P Q: the address */
    uint64_t pointed;      /* p P: the bits of the double pointed at; Q: of the single;
                         other kinds: left over from an earlier call */
    char text[TEXT_BYTES]; /* t: the text's first bytes, as many as length says, at most
                              TEXT_BYTES (no zero after them); other kinds: left over */
};
static_assert(sizeof(Value) == 48, "the view's Value is 48 bytes");

/* One call in the ring. */
struct Call {
    uint64_t seq; /* the call's number in the process, from 1; 0 for a slot never written, high
                     half all ones while it is written */
    uint64_t us;  /* microseconds from load */
    uint32_t thread;
    uint16_t row; /* its row of the export table: names[row] */
    uint8_t nargs;
    uint8_t warnings; /* 1 << Warning */
    Value args[2];
    Value result;
};
static_assert(sizeof(Call) == 168, "the view's Call is 168 bytes");

/* The clock in force.  A reading of start: at the QueryPerformanceCounter
   count c is at + (c - counter) * 1000 / qpc_frequency ms; one of step:
   the next reading is at + readings * ms. */
struct Clock {
    uint32_t kind; /* lab::ClockKind: system, frozen, start, offset, step */
    uint32_t reserved;
    int64_t at;        /* frozen, start, step: ms from 0001-01-01 (lab/instant.h) */
    int64_t ms;        /* offset: the offset; step: the step */
    int64_t counter;   /* start: the counter at which the clock stood at `at` */
    uint64_t readings; /* readings given since the setting began (no lock) */
    int64_t reached;   /* the last reading given (ms from 0001-01-01), -1 for none yet (no lock) */
    char setting[64];  /* as FANTOMIO_CLOCK writes it */
};

/* What a snapshot gives; in the block, the device (memosa to clock) is
   read under the sequence lock, each field as the header says. */
struct State {
    uint64_t calls_total; /* a snapshot's sum of calls[]; 0 in the block */
    /* Output memory, as after the DLL's last call. */
    uint32_t memosa; /* the analog output, integer view (0 to 65535) */
    uint8_t relays[4];
    uint64_t memosad; /* the analog output, double view: its bits */
    Clock clock;
    uint64_t calls[EXPORT_SLOTS]; /* per row */
    uint64_t warnings[WARNING_KINDS];
    /* One more than the highest seq published: call seq is written to
       ring[(seq - 1) % RING], so the last is in ring[(ring_next - 2) % RING]
       (a slot whose seq is not the one it should hold was overwritten, or
       its call is not published yet). */
    uint64_t ring_next;
    Call ring[RING];
};

enum CommandOp : uint32_t { COMMAND_NONE, COMMAND_CLOCK, COMMAND_RESET };

struct Command {
    volatile uint32_t owner;   /* 0 when free, else the pid of the reader that holds it */
    volatile uint32_t request; /* a new command: one more than done */
    volatile uint32_t done;    /* set to request once applied and answered */
    uint32_t op;               /* CommandOp */
    char text[128];            /* COMMAND_CLOCK: the command as fantomio_lab_clock takes it */
    char answer[256];          /* "" when applied, else why it was refused */
};

struct Block {
    /* Written once, when the DLL is loaded. */
    char magic[8];
    uint32_t version, size; /* VERSION, sizeof(Block) */
    uint32_t pid, export_count;
    uint32_t ring_size, reserved;
    uint64_t qpc_frequency;               /* QueryPerformanceFrequency */
    uint64_t load_counter;                /* QueryPerformanceCounter at load */
    char dll[PATH_BYTES];                 /* the DLL's path */
    char version_text[32];                /* the project's version */
    char names[EXPORT_SLOTS][NAME_BYTES]; /* the export table's rows, in order */
    /* The device's sequence lock. */
    volatile uint32_t seq;
    uint32_t reserved2;
    State state;
    /* The command slot, outside the lock. */
    Command command;
};

/* The same layout for every reader: each field at its natural alignment. */
static_assert(sizeof(State) == 12208 && sizeof(Block) == 16800, "the view's layout changed");
static_assert(__builtin_offsetof(Block, state) == 4192, "the view's State is 8-aligned");

inline constexpr size_t view_size() { return sizeof(Block); }

/* Whether a mapped block is one of this layout. */
inline bool view_valid(const Block *b)
{
    for (int i = 0; i < 8; i++)
        if (b->magic[i] != MAGIC[i])
            return false;
    return b->version == VERSION && b->size == sizeof(Block) && b->export_count <= EXPORT_SLOTS;
}

/* A 64-bit field the DLL writes without a lock: high, low, high again,
   until both highs agree. */
inline uint64_t read64(const uint64_t *at)
{
    const volatile uint32_t *w = (const volatile uint32_t *)at;
    for (;;) {
        uint32_t high = w[1], low = w[0];
        if (w[1] == high)
            return (uint64_t)high << 32 | low;
    }
}

/* A call's seq in the ring, its high half first. */
inline uint64_t call_seq(const Call *c)
{
    const volatile uint32_t *w = (const volatile uint32_t *)&c->seq;
    uint32_t high = w[1];
    return (uint64_t)high << 32 | w[0];
}

inline constexpr size_t DEVICE_AT = offsetof(State, memosa), DEVICE_END = offsetof(State, calls);

/* A consistent copy of the state, or false when the device changed on
   every try (commands without pause, or a host stopped inside one).  The
   device is copied under its lock, each output whole; then the
   counters, each whole; then the ring, newest call first, each call kept
   only when whole (else its seq is 0 in the copy). */
inline bool snapshot(const Block *b, State *out, int tries = 1000)
{
    const State &st = b->state;
    bool whole = false;
    for (int t = 0; t < tries && !whole; t++) {
        uint32_t s0 = __atomic_load_n(&b->seq, __ATOMIC_ACQUIRE);
        if (s0 & 1)
            continue;
        __builtin_memcpy((char *)out + DEVICE_AT, (const char *)&st + DEVICE_AT,
                         DEVICE_END - DEVICE_AT);
        out->memosa = *(const volatile uint32_t *)&st.memosa;
        uint32_t relays = *(const volatile uint32_t *)st.relays;
        __builtin_memcpy(out->relays, &relays, 4);
        out->memosad = read64(&st.memosad);
        out->clock.readings = read64(&st.clock.readings);
        out->clock.reached = (int64_t)read64((const uint64_t *)&st.clock.reached);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        whole = __atomic_load_n(&b->seq, __ATOMIC_RELAXED) == s0;
    }
    if (!whole)
        return false;
    out->calls_total = 0;
    for (int r = 0; r < EXPORT_SLOTS; r++)
        out->calls_total += out->calls[r] = read64(&st.calls[r]);
    for (int k = 0; k < WARNING_KINDS; k++)
        out->warnings[k] = read64(&st.warnings[k]);
    uint64_t next = read64(&st.ring_next);
    out->ring_next = next;
    for (int i = 0; i < RING; i++)
        out->ring[i].seq = 0;
    for (uint64_t k = 1; k <= RING && k < next; k++) {
        uint64_t q = next - k;
        const Call *c = &st.ring[(q - 1) % RING];
        if (call_seq(c) != q)
            continue;
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        Call &o = out->ring[(q - 1) % RING];
        __builtin_memcpy(&o, c, sizeof o);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        o.seq = call_seq(c) == q ? q : 0;
    }
    return true;
}

}   // namespace lab_view

#endif
