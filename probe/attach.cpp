// Lists the processes that publish a lab view, watches one's state, or sends it a command, through
// a named block of shared memory. attach_command sorts its arguments into options and bare words
// and hands over to list, watch or send. The first two map the block read-only and work on a
// snapshot of it; watch turns that into JSON and prints its text view from the same JSON, so both
// formats agree. send maps the block writable and follows a fixed order: take the slot through
// owner, fill in the command, publish request, wait until done equals it, copy the answer, release
// owner.
#define __USE_MINGW_ANSI_STDIO 1
#include "probe/attach.h"

#include <windows.h>

#include <tlhelp32.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exports/table_view.h"
#include "lab/instant.h"
#include "lab/settings.h"
#include "lab/view.h"
#include "probe/args.h"
#include "probe/logread.h"
#include "probe/logtext.h"
#include "probe/output.h"
#include "probe/redraw.h"

using lab_view::Block;
using lab_view::State;

namespace {

const int LAST_SHOWN = 8; /* last calls in the text view */

/* ---- Processes and their blocks ------------------------------------------------- */

struct Process {
    DWORD pid;
    std::string exe;
};

std::vector<Process> processes()
{
    std::vector<Process> found;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot gives an empty list, which list() then shows as no process found.
    if (snap == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32 e;
    // Process32First fails unless dwSize is set beforehand.
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        found.push_back(Process{e.th32ProcessID, e.szExeFile});
    CloseHandle(snap);
    return found;
}

// A process object can outlive its process while someone holds a handle to it, so opening it
// proves nothing. The zero-length wait does: it times out only while the process has not ended. A
// process that cannot be opened counts as ended.
bool running(DWORD pid)
{
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h)
        return false;
    bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return alive;
}

/* The view of process pid, mapped; null when it has none. */
Block *open_view(DWORD pid, bool write)
{
    char name[lab_view::NAME_SIZE];
    lab_view::view_name(pid, name);
    // Write access is asked for only by send; list and watch cannot alter the block through their
    // mapping.
    DWORD access = FILE_MAP_READ | (write ? FILE_MAP_WRITE : 0);
    HANDLE m = OpenFileMappingA(access, FALSE, name);
    if (!m)
        return nullptr;
    Block *b = (Block *)MapViewOfFile(m, access, 0, 0, lab_view::view_size());
    CloseHandle(m); /* the view keeps the block */
    // The block is checked before a caller reads a field of it. One that does not pass is unmapped
    // here and reported as null, as if there were no view; a block that is returned is the
    // caller's to unmap.
    if (b && !lab_view::view_valid(b)) {
        UnmapViewOfFile(b);
        return nullptr;
    }
    return b;
}

[[noreturn]] void fail_no_view(DWORD pid)
{
    fail_with(EXIT_FAILED,
              "process %lu has no outside view: it is not running, has not loaded the lab DLL, "
              "or its FANTOMIO_VIEW is not on (the processes that have one: fantomio-probe "
              "attach)",
              pid);
}

// The arrays in the block have a fixed size and may be full to the last byte, so the search for
// the terminator stops at size.
std::string text_of(const char *s, size_t size) { return std::string(s, strnlen(s, size)); }

/* ---- The state as JSON, its calls as a log's call lines ------------------------------ */

/* The shortest decimal that reads back as the value, as a JSON number
   (a single's as the double nearest that decimal); NaN and the
   infinities as the log writes them. */
Json number(double v, bool single)
{
    if (isnan(v))
        return "NaN";
    if (isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[40];
    // Seventeen significant digits identify any double, so the loop ends with a text that reads
    // back exactly. A single needs only to survive strtof: 0.1f widened to a double is
    // 0.10000000149011612, yet "0.1" already gives the same single back, and 0.1 is returned.
    for (int digits = 1; digits <= 17; ++digits) {
        snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (single ? strtof(buf, 0) == (float)v : strtod(buf, 0) == v)
            break;
    }
    return strtod(buf, 0);
}

double double_of(uint64_t bits)
{
    double d;
    memcpy(&d, &bits, 8);
    return d;
}

// Only the low 32 bits count. Widening the single to a double keeps its value; the bits shown to
// the user are taken from the word itself, not from this result.
double single_of(uint64_t bits)
{
    uint32_t b = (uint32_t)bits;
    float f;
    memcpy(&f, &b, 4);
    return f;
}

// Pads with zeros but never cuts: hex(255, 8) is "000000FF", while a value wider than digits
// prints longer. That is why callers narrow a single's bits to uint32_t first.
std::string hex(uint64_t v, int digits)
{
    char buf[24];
    snprintf(buf, sizeof buf, "%0*llX", digits, (unsigned long long)v);
    return buf;
}

// Turns one recorded argument or result into JSON. A result has no name and passes null, which
// leaves the key out. Reals carry their bits beside the value, since a decimal cannot tell one NaN
// from another.
Json value_json(const lab_view::Value &v, const char *name)
{
    Json j;
    if (name)
        j["name"] = name;
    j["kind"] = shapes::kind((char)v.kind).reference;
    bool null = v.flags & lab_view::VALUE_NULL;
    switch (v.kind) {
    // The cast keeps the low 32 bits and reads them as signed: 0xFFFFFFFF is shown as -1.
    case 'i': j["value"] = (int32_t)v.bits; break;
    case 'd':
        j["value"] = number(double_of(v.bits), false);
        j["bits"] = hex(v.bits, 16);
        break;
    case 'f':
        j["value"] = number(single_of(v.bits), true);
        j["bits"] = hex((uint32_t)v.bits, 8);
        break;
    case 't':
        if (null) {
            j["value"] = nullptr;
            break;
        }
        j["value"] = text_of_bytes(std::string(v.text, strnlen(v.text, lab_view::TEXT_BYTES)));
        // The length is the recorded one, not counted from the text here, which holds TEXT_BYTES
        // at most. The two flags below are written only when they depart from the usual, so a
        // reader must take a missing "ended" as true and a missing "cut" as false.
        j["length"] = v.length;
        if (v.flags & lab_view::VALUE_UNENDED)
            j["ended"] = false;
        if (v.flags & lab_view::VALUE_CUT)
            j["cut"] = true;
        break;
    default: /* p P: a double pointed at; Q: a single */
        // The address is given even for a null pointer; what it points at was recorded with the
        // call in pointed, so nothing is dereferenced in this process.
        j["address"] = hex(v.bits, 8);
        if (null) {
            j["value"] = nullptr;
        } else {
            bool single = v.kind == 'Q';
            j["value"] = number(single ? single_of(v.pointed) : double_of(v.pointed), single);
            j["bits"] = single ? hex((uint32_t)v.pointed, 8) : hex(v.pointed, 16);
        }
    }
    return j;
}

Json call_json(const Block &b, const lab_view::Call &c)
{
    Json j;
    j["type"] = "call";
    j["seq"] = c.seq;
    j["us"] = c.us;
    j["thread"] = c.thread;
    const table_view::Export *e =
        c.row < table_view::EXPORT_COUNT ? &table_view::EXPORTS[c.row] : nullptr;
    // The row comes from shared memory and is checked against each array it indexes: the probe's
    // own table above, the block's name slots here.
    j["export"] =
        text_of(b.names[c.row < lab_view::EXPORT_SLOTS ? c.row : 0], lab_view::NAME_BYTES);
    std::vector<std::string> names;
    if (e)
        names = table_view::argument_names(*e);
    Json args = Json::array();
    // No more than two arguments are read, whatever nargs says. One that the table has no name for
    // is called "?".
    for (int k = 0; k < c.nargs && k < 2; ++k)
        args.push_back(value_json(c.args[k], k < (int)names.size() ? names[k].c_str() : "?"));
    j["args"] = args;
    j["result"] = value_json(c.result, nullptr);
    if (c.warnings) {
        Json w = Json::array();
        // One bit for each kind: a mask of 5, binary 101, lists kinds 0 and 2.
        for (int k = 0; k < lab_view::WARNING_KINDS; ++k)
            if (c.warnings >> k & 1)
                w.push_back(Json{{"kind", lab_view::WARNING_NAMES[k]}});
        j["warning"] = w;
    }
    return j;
}

std::string instant_text(int64_t t)
{
    char s[lab::INSTANT_TEXT];
    lab::format_instant(t, s);
    return s;
}

std::string local_time()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[32];
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return buf;
}

// The counters, clock and ring come from the snapshot s, so they belong together. The pid, paths
// and export names are read from the block itself. put_state depends on the keys made here, so a
// key renamed here must be renamed there too.
Json state_json(const Block &b, const State &s, bool alive)
{
    Json j;
    j["time"] = local_time();
    j["process"] = b.pid;
    j["running"] = alive;
    j["dll"] = text_of_bytes(text_of(b.dll, lab_view::PATH_BYTES));
    j["version"] = text_of(b.version_text, sizeof b.version_text);
    j["calls_total"] = s.calls_total;
    Json relays = Json::array();
    for (uint8_t r : s.relays)
        relays.push_back(r);
    j["outputs"] = Json{{"memosa", s.memosa},
                        {"memosad", Json{{"value", number(double_of(s.memosad), false)},
                                         {"bits", hex(s.memosad, 16)}}},
                        {"relays", relays}};
    Json clock;
    clock["setting"] = text_of(s.clock.setting, sizeof s.clock.setting);
    clock["readings"] = s.clock.readings;
    // A negative instant stands for no reading and becomes null, which the text view words as "no
    // reading yet".
    clock["reached"] = s.clock.reached < 0 ? Json() : Json(instant_text(s.clock.reached));
    j["clock"] = clock;
    Json calls = Json::object();
    // Exports without a call are left out, whereas the warnings below are listed even at zero.
    for (uint32_t r = 0; r < b.export_count; ++r)
        if (s.calls[r])
            calls[text_of(b.names[r], lab_view::NAME_BYTES)] = s.calls[r];
    j["calls"] = calls;
    Json warnings = Json::object();
    for (int k = 0; k < lab_view::WARNING_KINDS; ++k)
        warnings[lab_view::WARNING_NAMES[k]] = s.warnings[k];
    j["warnings"] = warnings;
    /* The ring, oldest first: the slots still holding the seq they should. */
    Json last = Json::array();
    // Sequence numbers start at 1 and ring_next is the one to be given next; call q lives in slot
    // (q - 1) % RING. Were RING 4 and next 7, first would be 3, and calls 3 to 6 would be found in
    // slots 2, 3, 0 and 1. Until the ring has filled, first is 1.
    uint64_t next = s.ring_next, first = next > lab_view::RING ? next - lab_view::RING : 1;
    for (uint64_t q = first; q < next; ++q) {
        const lab_view::Call &c = s.ring[(q - 1) % lab_view::RING];
        if (c.seq == q)
            last.push_back(call_json(b, c));
    }
    j["last"] = last;
    return j;
}

/* ---- The state as text ------------------------------------------------------------ */

/* The block's lines: always the same number, so that it redraws in place. */
const int STATE_LINES = 7 + LAST_SHOWN;

void put_state(const Json &j)
{
    // Six lines come before the calls (heading, clock, outputs, calls, warnings, the title), then
    // LAST_SHOWN rows and a blank line, 15 in all. A line added or dropped here must be matched in
    // STATE_LINES, or the redraw moves by the wrong amount.
    const Json &out = j["outputs"], &clock = j["clock"];
    put("%s  process %s (%s)  %s\n", j["time"].get<std::string>().c_str(),
        j["process"].dump().c_str(), j["running"] ? "running" : "ended",
        bytes_of(j["dll"]).c_str());
    std::string reached = clock["reached"].is_null()
                              ? "no reading yet"
                              : "the last " + clock["reached"].get<std::string>();
    put("clock     %s, %s reading%s, %s\n", clock["setting"].get<std::string>().c_str(),
        clock["readings"].dump().c_str(), clock["readings"] == 1 ? "" : "s", reached.c_str());
    put("outputs   MEMOSA %s, MEMOSAD %s, relays", out["memosa"].dump().c_str(),
        value_text(Json{{"kind", "double"}, {"value", out["memosad"]["value"]}}).c_str());
    for (size_t r = 0; r < out["relays"].size(); ++r)
        put(" %c %s", (char)('A' + r), out["relays"][r].dump().c_str());
    put("\n");
    /* The exports called most, up to a line's worth. */
    std::vector<std::pair<uint64_t, std::string>> calls;
    for (auto it = j["calls"].begin(); it != j["calls"].end(); ++it)
        calls.push_back({it.value().get<uint64_t>(), it.key()});
    // Stable, so exports with equal counts keep the order they have in the JSON object and do not
    // swap places from one redraw to the next.
    std::stable_sort(calls.begin(), calls.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    std::string most;
    // The list follows the total on the same line: two exports called 9 and 3 times give "12: a 9,
    // b 3". With no calls the total stands alone.
    for (size_t k = 0; k < calls.size() && k < 5; ++k)
        most += (k ? ", " : ": ") + calls[k].second + " " + std::to_string(calls[k].first);
    if (calls.size() > 5)
        most += ", ...";
    put("calls     %s%s\n", j["calls_total"].dump().c_str(), most.c_str());
    std::string w;
    for (auto it = j["warnings"].begin(); it != j["warnings"].end(); ++it)
        w += (w.empty() ? "" : ", ") + it.key() + " " + it.value().dump();
    put("warnings  %s\n", w.c_str());
    put("last calls\n");
    const Json &last = j["last"];
    size_t shown = std::min<size_t>(last.size(), LAST_SHOWN);
    // Starts at the newest LAST_SHOWN calls: with 20 in the list, rows 12 to 19 are printed. shown
    // is never above the size, so the subtraction cannot wrap.
    for (size_t k = last.size() - shown; k < last.size(); ++k) {
        const Json &c = last[k];
        std::string warn = warning_kinds(c);
        put("%8s %14s %8s  %s%s\n", ("#" + c["seq"].dump()).c_str(),
            /* 0: the DLL took no time for a call it did not log */
            (c["us"] == 0 ? std::string("-") : time_text(c["us"].get<int64_t>())).c_str(),
            c["thread"].dump().c_str(), event_text(c).c_str(),
            warn.empty() ? "" : ("  [warning: " + warn + "]").c_str());
    }
    // Blank rows stand in for calls not made yet, which keeps the height constant.
    for (size_t k = shown; k < (size_t)LAST_SHOWN; ++k)
        put("\n");
    put("\n");
}

/* ---- The commands ---------------------------------------------------------------- */

bool take_slot(Block *b, DWORD me, DWORD deadline)
{
    // owner holds the PID of the reader using the slot, 0 when it is free. The exchange is atomic,
    // so of several readers waiting just one gets it.
    lab_view::Command &c = b->command;
    for (;;) {
        // A failed exchange writes the present holder's PID here, hence the reset on each round.
        // The takeover below needs that PID: it asks whether the holder has ended and whether its
        // command was answered, since a pending command must not be overwritten, and then swaps
        // out exactly that PID, so two waiters cannot both succeed.
        uint32_t owner = 0;
        if (__atomic_compare_exchange_n(&c.owner, &owner, (uint32_t)me, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return true;
        /* A reader that ended holding the slot, its command answered. */
        if (!running(owner) &&
            __atomic_load_n(&c.done, __ATOMIC_ACQUIRE) ==
                __atomic_load_n(&c.request, __ATOMIC_ACQUIRE) &&
            __atomic_compare_exchange_n(&c.owner, &owner, (uint32_t)me, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return true;
        // The signed difference stays right when the tick counter wraps: with a deadline of 5 and
        // a count of 0xFFFFFFF0 it is -21, not yet due. The test comes after an attempt, so a
        // timeout of 0 still tries once.
        if ((LONG)(GetTickCount() - deadline) >= 0)
            return false;
        Sleep(1);
    }
}

// op and text go to the DLL; command is only for the messages and the JSON.
struct Sent {
    std::string command; /* as attach was given it */
    uint32_t op;         /* lab_view::CommandOp */
    std::string text;    /* clock: as fantomio_lab_clock takes it */
};

int send(DWORD pid, const Sent &s, long timeout, Format f)
{
    Block *b = open_view(pid, true);
    if (!b)
        fail_no_view(pid);
    // One deadline covers both waits: of 10000 ms, 4000 spent on getting the slot leave 6000 for
    // the answer.
    DWORD deadline = GetTickCount() + (DWORD)timeout;
    if (!take_slot(b, GetCurrentProcessId(), deadline))
        fail_with(EXIT_FAILED,
                  "%s: the command slot of process %lu stayed taken by process %lu for %ld ms "
                  "(its command waits for the host's next call)",
                  s.command.c_str(), pid, (unsigned long)b->command.owner, timeout);
    lab_view::Command &c = b->command;
    c.op = s.op;
    snprintf(c.text, sizeof c.text, "%s", s.text.c_str());
    // An empty answer is read as success below, so what an earlier command left there must be
    // cleared before the request is published.
    c.answer[0] = 0;
    // One past the last answered number, so it differs from done until this command is answered.
    // Only equality is tested, which makes wrapping round to 0 harmless.
    uint32_t request = __atomic_load_n(&c.done, __ATOMIC_ACQUIRE) + 1;
    // This store must come last: its release order makes op, text and the cleared answer visible
    // to whoever loads the new request with acquire.
    __atomic_store_n(&c.request, request, __ATOMIC_RELEASE);
    /* The DLL answers at the host's next call. */
    while (__atomic_load_n(&c.done, __ATOMIC_ACQUIRE) != request) {
        // A host that has ended will make no further call, so waiting out the timeout would be
        // pointless.
        if (!running(pid))
            fail_with(EXIT_FAILED, "%s: process %lu ended before its next call", s.command.c_str(),
                      pid);
        if ((LONG)(GetTickCount() - deadline) >= 0)
            /* The slot stays this process's until the DLL has answered;
               the next reader takes it back then. */
            fail_with(EXIT_FAILED,
                      "%s: process %lu made no call within %ld ms; the command is applied at its "
                      "next call",
                      s.command.c_str(), pid, timeout);
        Sleep(1);
    }
    // The answer is copied before owner is released, because the next holder clears it at once.
    std::string answer = text_of(c.answer, sizeof c.answer);
    __atomic_store_n(&c.owner, 0u, __ATOMIC_RELEASE);
    State st;
    // Taken after the answer, so the clock shown already reflects the command. If no consistent
    // snapshot can be had, the command still counts as done and JSON simply lacks the "clock" key.
    bool have = lab_view::snapshot(b, &st);
    std::string clock = have ? text_of(st.clock.setting, sizeof st.clock.setting) : "";
    if (f == Format::json) {
        Json j{{"process", pid}, {"command", s.command}, {"answer", answer}};
        if (have)
            j["clock"] = clock;
        put("%s\n", json_line(j).c_str());
    } else if (answer.empty() && s.op == lab_view::COMMAND_CLOCK) {
        put("process %lu: %s: applied; the clock is %s\n", pid, s.command.c_str(), clock.c_str());
    } else if (answer.empty()) {
        put("process %lu: %s: applied\n", pid, s.command.c_str());
    }
    flush_out();
    UnmapViewOfFile(b);
    // A refusal goes to stderr with a failing exit status. In text nothing is printed on stdout
    // for it; in JSON the answer has been written there as well.
    if (!answer.empty()) {
        fprintf(stderr, "fantomio-probe: process %lu refused %s: %s\n", pid, s.command.c_str(),
                answer.c_str());
        return EXIT_FAILED;
    }
    return 0;
}

/* ---- Listing and watching ------------------------------------------------------------- */

int list(Format f)
{
    Json found = Json::array();
    for (const Process &p : processes()) {
        // Having a view is found out by trying to open one; processes without it are passed over
        // silently.
        Block *b = open_view(p.pid, false);
        if (!b)
            continue;
        State s;
        bool have = lab_view::snapshot(b, &s);
        Json j{{"process", p.pid},
               {"exe", text_of_bytes(p.exe)},
               {"dll", text_of_bytes(text_of(b->dll, lab_view::PATH_BYTES))},
               {"version", text_of(b->version_text, sizeof b->version_text)}};
        // A process whose snapshot fails stays in the list, with null for its calls and clock.
        j["calls"] = have ? Json(s.calls_total) : Json();
        j["clock"] = have ? Json(text_of(s.clock.setting, sizeof s.clock.setting)) : Json();
        found.push_back(j);
        UnmapViewOfFile(b);
    }
    if (f == Format::json) {
        put("%s\n", json_line(Json{{"processes", found}}).c_str());
    } else {
        put("%8s  %-20s %10s  %-36s %s\n", "process", "program", "calls", "clock", "DLL");
        for (const Json &j : found)
            put("%8s  %-20s %10s  %-36s %s\n", j["process"].dump().c_str(),
                bytes_of(j["exe"]).c_str(), j["calls"].dump().c_str(),
                j["clock"].is_string() ? j["clock"].get<std::string>().c_str() : "?",
                bytes_of(j["dll"]).c_str());
        if (found.empty())
            put("(no process has the lab DLL loaded with FANTOMIO_VIEW=on)\n");
    }
    flush_out();
    return 0;
}

int watch(DWORD pid, long interval, long count, Format f)
{
    Block *b = open_view(pid, false);
    if (!b)
        fail_no_view(pid);
    bool redraw = f == Format::text && start_redraw();
    // A negative count never ends the loop, which then runs until the process ends.
    for (long i = 0; count < 0 || i < count; ++i) {
        if (i > 0)
            Sleep((DWORD)interval);
        // Asked before the snapshot on purpose: once the process is seen to have ended, the state
        // read next is its final one. The other way round, calls made in between could be missed.
        bool alive = running(pid);
        State s;
        if (!lab_view::snapshot(b, &s))
            fail_with(EXIT_FAILED, "process %lu kept its view busy: no consistent state", pid);
        Json j = state_json(*b, s, alive);
        if (f == Format::json) {
            put("%s\n", json_line(j).c_str());
        } else {
            if (i > 0)
                put_between_blocks(redraw, STATE_LINES);
            put_state(j);
        }
        flush_out();
        // The state marked as ended has been printed by now. It could still be read because this
        // process's own mapping keeps the block in existence.
        if (!alive)
            break;
    }
    if (redraw)
        stop_redraw();
    UnmapViewOfFile(b);
    return 0;
}

}   // namespace

int attach_command(int argc, const char *const *argv)
{
    Format f = Format::text;
    // Without options, watching goes on once a second with no limit, and a command waits ten
    // seconds.
    long interval = 1000, count = -1, timeout = 10000;
    bool watch_option = false, timeout_given = false;
    std::vector<const char *> rest;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Options may stand before, between or after the bare words, which keep their order in
        // rest: PID, command, its arguments.
        if (a.rfind("--", 0) != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        const char *v;
        if (size_t eq = a.find('='); eq != std::string::npos) {
            // v points into argv, not into a, so cutting a down to the option's name leaves the
            // value intact: "--interval=500" gives "--interval" and "500".
            v = argv[i] + eq + 1;
            a.resize(eq);
        } else if (i + 1 < argc) {
            v = argv[++i];
        } else {
            fail("attach: %s needs a value", a.c_str());
        }
        std::string who = "attach: " + a;
        if (a == "--format") {
            if (strcmp(v, "text") && strcmp(v, "json"))
                fail("attach: --format '%s' is not one of text, json", v);
            // The value is one of the two words by now, so its first letter decides.
            f = v[0] == 't' ? Format::text : Format::json;
        } else if (a == "--interval") {
            interval = count_arg(who.c_str(), v, 10, 3600000, " ms");
            watch_option = true;
        } else if (a == "--count") {
            count = count_arg(who.c_str(), v, 1, 1000000000, "");
            watch_option = true;
        } else if (a == "--timeout") {
            timeout = count_arg(who.c_str(), v, 0, 3600000, " ms");
            timeout_given = true;
        } else {
            fail("attach: unknown option '%s' (--format F, --interval MS, --count N, "
                 "--timeout MS)",
                 a.c_str());
        }
    }
    if (rest.empty()) {
        // An option that would have no effect is refused rather than ignored; the same holds for
        // the two checks further down.
        if (watch_option || timeout_given)
            fail("attach: --interval, --count and --timeout need a PID");
        return list(f);
    }
    DWORD pid = (DWORD)count_arg("attach: PID", rest[0], 1, 0x7FFFFFFF, "");
    if (rest.size() == 1) {
        if (timeout_given)
            fail("attach: --timeout is for the commands clock and reset");
        return watch(pid, interval, count, f);
    }
    if (watch_option)
        fail("attach: --interval and --count are for watching, not for a command");
    std::string verb = rest[1];
    Sent s;
    if (verb == "reset") {
        if (rest.size() != 2)
            fail("attach: reset takes no arguments");
        s = Sent{"reset", lab_view::COMMAND_RESET, ""};
    } else if (verb == "clock") {
        std::string text;
        for (size_t k = 2; k < rest.size(); ++k)
            text += (k > 2 ? " " : "") + std::string(rest[k]);
        bool one = rest.size() == 3 && (text == "freeze" || text == "run");
        // rest still includes the PID and the verb: "PID clock step 5" makes four words, with
        // "step 5" as the text. A value containing a space must therefore arrive as a single
        // argument.
        bool two = rest.size() == 4 && (!strcmp(rest[2], "set") || !strcmp(rest[2], "step"));
        lab::ClockCommand command;
        lab::Reason why;
        if (!one && !two)
            fail("attach: clock takes freeze, run, set T or step D");
        // The parsed command is not used further; the DLL gets the text. Parsing it here reports a
        // mistake at once, without taking the slot or waiting for the host.
        if (!lab::parse_clock_command(text.data(), text.size(), command, why))
            fail("attach: clock %s: %s", text.c_str(), why.text);
        // Equality is refused too, since the terminator needs a byte; otherwise send would cut the
        // text.
        if (text.size() >= sizeof(lab_view::Command{}.text))
            fail("attach: clock %s: too long", text.c_str());
        s = Sent{"clock " + text, lab_view::COMMAND_CLOCK, text};
    } else {
        fail("attach: unknown command '%s' (clock, reset)", verb.c_str());
    }
    return send(pid, s, timeout, f);
}
