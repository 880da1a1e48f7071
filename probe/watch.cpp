#define __USE_MINGW_ANSI_STDIO 1
#include "probe/watch.h"

#include <windows.h>

#include <stdlib.h>

#include <vector>

#include "probe/channels.h"
#include "probe/redraw.h"

namespace {

/* One sample of every input, and the local time it was taken at. */
struct Sample {
    SYSTEMTIME time;
    std::vector<const char *> names;
    std::vector<Result> values;
};

bool same_second(const SYSTEMTIME &a, const SYSTEMTIME &b)
{
    return a.wSecond == b.wSecond && a.wMinute == b.wMinute && a.wHour == b.wHour &&
           a.wDay == b.wDay && a.wMonth == b.wMonth && a.wYear == b.wYear;
}

/* The inputs, read within one second of the clock: the clock channels
   then agree with the sample's time to the second.  A sample that
   straddles a second is taken again. */
Sample take_sample(const std::vector<Call> &names, const std::vector<Call> &reads)
{
    Sample s;
    s.values.resize(reads.size());
    for (int tries = 0; tries < 3; ++tries) {
        SYSTEMTIME after;
        GetLocalTime(&s.time);
        for (size_t i = 0; i < reads.size(); ++i)
            s.values[i] = invoke(reads[i]);
        GetLocalTime(&after);
        if (same_second(s.time, after))
            break;
    }
    for (const Call &n : names)
        s.names.push_back(text_of(invoke(n)));
    return s;
}

void put_time(const SYSTEMTIME &t)
{
    put("%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
        t.wSecond, t.wMilliseconds);
}

void put_sample(const Sample &s, Format f)
{
    if (f == Format::text) {
        put_time(s.time);
        put("\n%s", TABLE_HEAD);
        size_t i = 0;
        for (const Series &in : INPUTS)
            for (int n = 0, count = channels(in); n < count; ++n, ++i)
                put_row(in.label, n, s.names[i], s.values[i]);
        return;
    }
    if (f == Format::csv) {
        put_time(s.time);
        for (const Result &v : s.values) {
            put(",");
            put_value(v, false);
        }
        put("\n");
        return;
    }
    put("{\"time\":\"");
    put_time(s.time);
    put("\"");
    size_t i = 0;
    for (const Series &in : INPUTS) {
        put(",\"%s\":[", in.kind);
        for (int n = 0, count = channels(in); n < count; ++n, ++i) {
            put(n ? "," : "");
            put_value(s.values[i], true);
        }
        put("]");
    }
    put("}\n");
}

long long elapsed_ms(const LARGE_INTEGER &start, const LARGE_INTEGER &freq)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - start.QuadPart) * 1000 / freq.QuadPart;
}

}   // namespace

void run_watch(Format f, long interval, long count)
{
    std::vector<Call> names, reads;
    for (const Series &in : INPUTS)
        for (int n = 0, channel_count = channels(in); n < channel_count; ++n) {
            names.push_back(prepare(export_of(in.name), n));
            reads.push_back(prepare(export_of(in.read), n));
        }
    bool redraw = f == Format::text && start_redraw();
    const int lines = 2 + (int)reads.size(); /* time, heading, one row per input */
    if (f == Format::csv) {
        put("time");
        for (const Series &in : INPUTS)
            for (int n = 0, channel_count = channels(in); n < channel_count; ++n)
                put(",%s%d", in.kind, n);
        put("\n");
    }
    /* Samples on a grid of the interval from the first; one that comes
       too late for its place takes the next free one. */
    LARGE_INTEGER freq, start;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    long long next = 0;
    for (long i = 0; count < 0 || i < count; ++i) {
        for (long long now; i > 0 && (now = elapsed_ms(start, freq)) < next;)
            Sleep((DWORD)(next - now));
        Sample s = take_sample(names, reads);
        if (i > 0 && f == Format::text)
            put_between_blocks(redraw, lines);
        put_sample(s, f);
        flush_out();
        next = (elapsed_ms(start, freq) / interval + 1) * interval;
    }
    if (redraw)
        stop_redraw();
}
