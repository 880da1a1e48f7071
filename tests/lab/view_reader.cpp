/*
 * fantomio-lab-reader.exe PID: a second process that reads a running lab
 * DLL's outside view with lab/view.h alone, as attach does.  The host
 * (fantomio-lab-host view) wrote sa(0, 1234), sad(0, 2.5) and sb(2, 1),
 * passed texts (short, long, null, unended) and goes on calling stdead(2);
 * this checks that the view shows those outputs and the calls, freezes the clock and sees the host's readings stop,
 * then resets the outputs.
 *
 * fantomio-lab-reader.exe PID busy N: the host (fantomio-lab-host busy N)
 * wrote the same outputs and calls stdea(N) back to back, without pause
 * (N = -1: stdsa(0, i) for i = 0, 1, ...);
 * this checks that each snapshot succeeds (as attach takes it), with those
 * outputs and a ring whose every call kept is whole.
 * "reader: N passed, N failed".
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lab/view.h"

namespace {

// Opens the shared block of the host whose PID is given, validates it, and checks copies of its
// state taken by lab_view::snapshot. With busy, it takes repeated snapshots of a host that never
// pauses and examines the calls kept in the ring. Otherwise it checks the host's first seven
// calls, then sends freeze and reset through the block's command slot and looks at their effect.
// The checks read the shared copy st, so a snapshot has to come before them.
int passed, failed;

// A failed check is counted and printed, but execution goes on. Where later code depends on the
// condition, the caller must test it again and return.
#define CHECK(cond, ...)                                                                           \
    do {                                                                                           \
        if (cond) {                                                                                \
            ++passed;                                                                              \
        } else {                                                                                   \
            ++failed;                                                                              \
            printf("FAIL %s:%d ", __FILE__, __LINE__);                                             \
            printf(__VA_ARGS__);                                                                   \
            printf("\n");                                                                          \
        }                                                                                          \
    } while (0)

// Each snapshot overwrites this copy, so a value to be compared across two snapshots must be saved
// in between, as main does with the last stdead result.
lab_view::State st;

bool snap(const lab_view::Block *b)
{
    bool ok = lab_view::snapshot(b, &st);
    CHECK(ok, "no consistent snapshot");
    return ok;
}

/* The result of the last stdead call in the ring, and its seq. */
uint64_t last_stdead(const lab_view::Block *b, uint64_t &seq)
{
    // Calls are numbered from 1, and call s lies in slot (s - 1) % RING. The walk goes from the
    // newest back over at most RING calls: with a ring of 64 and ring_next at 101, from 100 down
    // to 37.
    for (uint64_t s = st.ring_next - 1; s > 0 && s + lab_view::RING >= st.ring_next; s--) {
        const lab_view::Call &c = st.ring[(s - 1) % lab_view::RING];
        // A slot whose seq is not s holds no record of that call and is passed over.
        if (c.seq == s && !strcmp(b->names[c.row], "stdead")) {
            seq = s;
            return c.result.bits;
        }
    }
    // Zero is no call's number, so it tells "none found" apart from a result whose bits are 0.
    seq = 0;
    return 0;
}

/* A command, sent and answered. */
bool command(lab_view::Block *b, uint32_t op, const char *text)
{
    lab_view::Command &c = b->command;
    DWORD me = GetCurrentProcessId();
    // The slot serves one sender at a time. If another process owns it, this returns false and
    // counts no check.
    if (__sync_val_compare_and_swap(&c.owner, 0u, (uint32_t)me) != 0)
        return false;
    c.op = op;
    strncpy(c.text, text, sizeof c.text - 1);
    // One more than the last number answered, so the wait below cannot take an earlier answer for
    // this one.
    uint32_t request = c.done + 1;
    // The release store comes last, so that whoever sees the new number also sees op and text. The
    // acquire load of done does the same for the answer.
    __atomic_store_n(&c.request, request, __ATOMIC_RELEASE);
    bool done = false;
    for (int i = 0; i < 500 && !done; i++) {
        done = __atomic_load_n(&c.done, __ATOMIC_ACQUIRE) == request;
        if (!done)
            Sleep(10);
    }
    CHECK(done, "command %u \"%s\" not applied within 5 s", op, text);
    CHECK(!c.answer[0], "command \"%s\" refused: %s", text, c.answer);
    // Given up only after the answer has been read, since the next owner's command could replace
    // it.
    __atomic_store_n(&c.owner, 0u, __ATOMIC_RELEASE);
    return done;
}

/* The host calls stdea(channel) without pause, or stdsa(0, i) for
   channel -1. */
void busy(const lab_view::Block *b, int channel)
{
    // Failures are added up and checked once, so 50 snapshots make one check. If none succeeded,
    // st holds nothing to examine.
    int fails = 0;
    for (int i = 0; i < 50; i++) {
        fails += !lab_view::snapshot(b, &st);
        Sleep(2);
    }
    CHECK(!fails, "%d of 50 snapshots found the view busy on each of their 1000 tries", fails);
    if (fails == 50)
        return;
    // For channel -1 the host keeps rewriting the analog output, so MEMOSA has no fixed value to
    // expect. 0x4004000000000000 is the double 2.5: exponent 1, mantissa 1.25.
    CHECK((channel < 0 || st.memosa == 1234) && st.memosad == 0x4004000000000000ull &&
              st.relays[2] && !st.relays[0] && !st.relays[1] && !st.relays[3],
          "the outputs %u %016llX, relays %u %u %u %u", st.memosa, (unsigned long long)st.memosad,
          st.relays[0], st.relays[1], st.relays[2], st.relays[3]);
    const char *name = channel < 0 ? "stdsa" : "stdea";
    int row = -1;
    // The row is the index common to names, the call counters and the row field of a ring record.
    for (uint32_t r = 0; r < b->export_count; r++)
        if (!strcmp(b->names[r], name))
            row = (int)r;
    CHECK(row >= 0 && st.calls_total > 1000 && st.calls[row] > 1000, "%llu calls, of which %s %llu",
          (unsigned long long)st.calls_total, name, (unsigned long long)st.calls[row]);
    int kept = 0, whole = 0;
    // Calls 1 to 3 are the host's writes of the outputs, of another shape than the repeated call,
    // so the walk stops before them.
    for (uint64_t q = st.ring_next - 1; q > 3 && q + lab_view::RING >= st.ring_next; q--) {
        const lab_view::Call &c = st.ring[(q - 1) % lab_view::RING];
        if (c.seq != q)
            continue;
        kept++;
        // A whole record has arguments and result that belong together: stdsa must return the
        // value in its own second argument. For stdea, channel 0 gives the seconds in the minute,
        // below 60, and another channel must give 222.
        const lab_view::Value &a = c.args[0], &v = c.args[1], &r = c.result;
        if (channel < 0) /* stdsa(0, i) gives i */
            whole += c.row == row && c.nargs == 2 && a.kind == 'i' && !a.bits && v.kind == 'i' &&
                     r.kind == 'i' && r.bits == v.bits && !c.warnings;
        else
            whole += c.row == row && c.nargs == 1 && a.kind == 'i' && a.bits == (uint64_t)channel &&
                     r.kind == 'i' && (channel == 0 ? r.bits < 60 : r.bits == 222) && !c.warnings;
    }
    // Without kept > 0, a ring with no matching record would pass as 0 of 0.
    CHECK(kept > 0 && whole == kept, "the ring: %d calls kept, %d of them whole", kept, whole);
    if (channel == 0) /* under a step: clock, which each reading moves */
        CHECK(st.clock.kind == 4 && st.clock.readings > 1000 && st.clock.reached > st.clock.at,
              "the clock: %s, %llu readings", st.clock.setting,
              (unsigned long long)st.clock.readings);
}

}   // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IONBF, 0);
    bool busy_host = argc == 4 && !strcmp(argv[2], "busy");
    if (argc != 2 && !busy_host) {
        fprintf(stderr, "usage: fantomio-lab-reader PID [busy N]\n");
        return 2;
    }
    uint32_t pid = (uint32_t)strtoul(argv[1], nullptr, 10);
    char name[lab_view::NAME_SIZE];
    lab_view::view_name(pid, name);
    // Write access is needed because command() stores its request in the block.
    HANDLE m = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    CHECK(m != nullptr, "OpenFileMapping(%s): error %lu", name, GetLastError());
    if (!m)
        return 1;
    lab_view::Block *b = (lab_view::Block *)MapViewOfFile(m, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                                                          lab_view::view_size());
    CHECK(b && lab_view::view_valid(b), "the block is not a lab view of this layout");
    // The block's fields may be read only once the layout is known to match, so this stops where
    // the check above merely counts.
    if (!b || !lab_view::view_valid(b))
        return 1;
    CHECK(b->pid == pid, "the block's pid is %u", b->pid);
    CHECK(!strcmp(b->names[0], "ea") && b->export_count > 100, "the block's export names");
    // This mode sends no command: it leaves the clock and outputs as they are.
    if (busy_host) {
        busy(b, atoi(argv[3]));
        printf("reader: %d passed, %d failed\n", passed, failed);
        return failed ? 1 : 0;
    }

    /* The outputs the host wrote, and its calls. */
    if (!snap(b))
        return 1;
    CHECK(st.memosa == 1234, "MEMOSA %u, expected 1234", st.memosa);
    CHECK(st.memosad == 0x4004000000000000ull, "MEMOSAD bits %016llX, expected 2.5",
          (unsigned long long)st.memosad);
    CHECK(!st.relays[0] && !st.relays[1] && st.relays[2] && !st.relays[3],
          "relays %u %u %u %u, expected 0 0 1 0", st.relays[0], st.relays[1], st.relays[2],
          st.relays[3]);
    CHECK(st.calls_total >= 4, "%llu calls", (unsigned long long)st.calls_total);
    int row_stdsa = -1;
    for (uint32_t r = 0; r < b->export_count; r++)
        if (!strcmp(b->names[r], "stdsa"))
            row_stdsa = (int)r;
    // Exactly one call, as the host in view mode writes the analog output once and then calls only
    // stdead after its texts.
    CHECK(row_stdsa >= 0 && st.calls[row_stdsa] == 1, "stdsa's calls");
    // Slot 0 holds call 1 only until the ring wraps: call RING + 1 takes it again. The reader must
    // therefore come soon after the host says "ready".
    const lab_view::Call &first = st.ring[0];
    CHECK(first.seq == 1 && !strcmp(b->names[first.row], "stdsa") && first.nargs == 2 &&
              first.args[0].kind == 'i' && first.args[0].bits == 0 && first.args[1].bits == 1234 &&
              first.result.kind == 'i' && first.result.bits == 1234,
          "the first call in the ring: seq %llu %s", (unsigned long long)first.seq,
          b->names[first.row]);
    CHECK(st.clock.kind == 0 && !strcmp(st.clock.setting, "system"), "the clock: %s",
          st.clock.setting);
    // After the three writes, the four calls with texts are numbers 4 to 7, in slots 3 to 6.
    for (int k = 3; k < 7; k++)
        CHECK(st.ring[k].seq == (uint64_t)k + 1, "ring slot %d holds call %llu", k,
              (unsigned long long)st.ring[k].seq);
    const lab_view::Call &three = st.ring[3], &nine = st.ring[4], &null = st.ring[5],
                         &unended = st.ring[6];
    CHECK(three.args[0].kind == 't' && three.args[0].length == 1 && !three.args[0].flags &&
              !memcmp(three.args[0].text, "3", 1) && three.result.kind == 't' &&
              three.result.length == 22 && !three.result.flags &&
              !memcmp(three.result.text, " 3.33330000000000E+002", 22) && !three.warnings,
          "stdeadstr(\"3\") in the ring");
    // The length is that of the whole text, 31, while only its first 24 bytes are stored;
    // VALUE_CUT marks the difference.
    CHECK(nine.nargs == 2 && nine.args[0].length == 1 && !memcmp(nine.args[0].text, "9", 1) &&
              nine.args[1].length == 31 && nine.args[1].flags == lab_view::VALUE_CUT &&
              !memcmp(nine.args[1].text, "0.125, and then some mor", 24) &&
              nine.result.length == 22 && !memcmp(nine.result.text, "-7.77000000000000E+002", 22),
          "_csadstr(\"9\", a text of 31 bytes) in the ring");
    CHECK(null.args[0].flags == lab_view::VALUE_NULL && null.args[0].length == 0 &&
              null.args[0].bits == 0 && null.result.length == 22,
          "stdeadstr(NULL) in the ring");
    // The host's 300 digits have no zero in the first 256 bytes, so the length stops at 256. The
    // text is then both unended and cut, and the call carries that one warning and no other.
    CHECK(unended.args[0].flags == (lab_view::VALUE_UNENDED | lab_view::VALUE_CUT) &&
              unended.args[0].length == 256 && !memcmp(unended.args[0].text, "111111111111", 12) &&
              unended.warnings == 1 << lab_view::WARNING_TEXT_UNENDED &&
              unended.result.length == 16 && !memcmp(unended.result.text, "seconde dans min", 16),
          "stdneadstr(an unended text) in the ring: flags %u, length %u, warnings %u",
          unended.args[0].flags, unended.args[0].length, unended.warnings);
    CHECK(st.warnings[lab_view::WARNING_TEXT_UNENDED] == 1 && st.warnings[0] == 0,
          "the view's warnings: %llu unended texts",
          (unsigned long long)st.warnings[lab_view::WARNING_TEXT_UNENDED]);

    /* Freeze: the host's readings stop. */
    command(b, lab_view::COMMAND_CLOCK, "freeze");
    // The host calls about every 10 ms, so this leaves time for a reading made after the freeze to
    // become the newest in the ring.
    Sleep(100);
    snap(b);
    CHECK(st.clock.kind == 1, "the clock's kind is %u after freeze", st.clock.kind);
    uint64_t seq0, seq1;
    uint64_t v0 = last_stdead(b, seq0);
    Sleep(200);
    snap(b);
    uint64_t v1 = last_stdead(b, seq1);
    // Equal values prove a frozen clock only if the host went on reading it, hence the demand for
    // a newer call.
    CHECK(seq1 > seq0 && seq0 > 0, "no new stdead call in the ring (%llu, %llu)",
          (unsigned long long)seq0, (unsigned long long)seq1);
    CHECK(v0 == v1, "frozen, yet ead(2) went from %016llX to %016llX", (unsigned long long)v0,
          (unsigned long long)v1);
    CHECK(st.clock.reached >= 0 && st.clock.readings > 0, "the clock's point reached");

    /* Reset: the outputs as after load. */
    command(b, lab_view::COMMAND_RESET, "");
    Sleep(50);
    snap(b);
    // The host now calls only stdead, which writes no output, so the zeros stay. Relay 2 is the
    // one it had switched on.
    CHECK(st.memosa == 0 && st.memosad == 0 && !st.relays[2], "after reset: %u %016llX %u",
          st.memosa, (unsigned long long)st.memosad, st.relays[2]);
    printf("reader: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
