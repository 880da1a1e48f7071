/*
 * log --diff A B: the runs of two logs compared pairwise, in the order of
 * their headers, each call by call: export, arguments, result, warnings
 * and sentinels, and each control command; times and thread ids only
 * when asked (--times, --threads); addresses never.  Where the calls part
 * and meet again (a call more or fewer on one side) is found a short way
 * ahead, so that one call more shows as one difference.  Each difference
 * is shown as a unified diff's hunk: the calls of A (-) and of B (+) with
 * the calls around them that are the same.
 *
 * A run cut short is compared as far as it goes; when only one of the
 * pair was cut short, the pair differs.
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <stdio.h>

#include <algorithm>
#include <functional>

#include "probe/logread.h"
#include "probe/logs.h"
#include "probe/logtext.h"

namespace {

/* What of a line is compared. */
Json value_key(const Json &v)
{
    Json k;
    for (const char *f : {"kind", "value", "bits", "length", "ended"})
        if (auto it = v.find(f); it != v.end())
            k[f] = *it;
    return k;
}

Json event_key(const Json &line, const LogOptions &o)
{
    Json k;
    k["type"] = line["type"];
    auto copy = [&](const char *f) {
        if (auto it = line.find(f); it != line.end())
            k[f] = *it;
    };
    if (line["type"] == "call") {
        copy("export");
        Json args = Json::array();
        for (const Json &a : line["args"])
            args.push_back(value_key(a));
        k["args"] = args;
        k["result"] = value_key(line["result"]);
        copy("popped");
        copy("sentinel");
        k["warning"] = warning_kinds(line);
    } else {
        for (const char *f : {"command", "by", "text", "clock", "answer", "max"})
            copy(f);
    }
    if (o.times)
        copy("us");
    if (o.threads)
        copy("thread");
    return k;
}

struct Side {
    const Run &run;
    std::vector<size_t> keys; /* a hash of each event's key */
    std::vector<Json> full;   /* the keys, to rule out a collision */
    Side(const Run &r, const LogOptions &o) : run(r)
    {
        for (const Line &l : r.events) {
            full.push_back(event_key(l.j, o));
            keys.push_back(std::hash<std::string>()(full.back().dump()));
        }
    }
    size_t size() const { return keys.size(); }
};

bool same(const Side &a, size_t i, const Side &b, size_t j)
{
    return a.keys[i] == b.keys[j] && a.full[i] == b.full[j];
}

/* A[i..i+an) stands where B[j..j+bn) does. */
struct Edit {
    size_t i, an, j, bn;
};

const size_t LOOK = 16; /* how far ahead the runs may meet again */

/* Whether the runs meet again at A[x], B[y]: the same event on both
   sides, or both at their end. */
bool meet(const Side &a, size_t x, const Side &b, size_t y)
{
    if (x == a.size() || y == b.size())
        return x == a.size() && y == b.size();
    return same(a, x, b, y);
}

/* The edits from A to B, as far as a run cut short goes. */
std::vector<Edit> compare(const Side &a, const Side &b)
{
    std::vector<Edit> edits;
    auto add = [&](size_t i, size_t an, size_t j, size_t bn) {
        if (!edits.empty() && edits.back().i + edits.back().an == i &&
            edits.back().j + edits.back().bn == j) {
            edits.back().an += an;
            edits.back().bn += bn;
        } else {
            edits.push_back(Edit{i, an, j, bn});
        }
    };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (same(a, i, b, j)) {
            ++i, ++j;
            continue;
        }
        size_t di = 1, dj = 1;
        bool found = false;
        for (size_t s = 1; s <= 2 * LOOK && !found; ++s)
            for (size_t x = 0; x <= s && !found; ++x) {
                size_t y = s - x;
                if (i + x <= a.size() && j + y <= b.size() && x <= LOOK && y <= LOOK &&
                    meet(a, i + x, b, j + y))
                    di = x, dj = y, found = true;
            }
        add(i, di, j, dj);
        i += di, j += dj;
    }
    bool cut = a.run.cut() || b.run.cut();
    if (!cut && (i < a.size() || j < b.size()))
        add(i, a.size() - i, j, b.size() - j);
    return edits;
}

std::string row(const Side &s, size_t k, const LogOptions &o)
{
    const Json &j = s.run.events[k].j;
    std::string text;
    if (j["type"] == "call")
        text = "#" + j["seq"].dump() + " ";
    if (o.times)
        text += time_text(j.value("us", (int64_t)0)) + "s ";
    if (o.threads)
        text += "thread " + j.value("thread", Json()).dump() + " ";
    text += event_text(j);
    if (std::string w = warning_kinds(j); !w.empty())
        text += "  [warning: " + w + "]";
    return text;
}

long line_of(const Side &s, size_t k)
{
    return k < s.size() ? s.run.events[k].number : s.run.cut() ? 0 : s.run.summary.number;
}

/* A hunk: the edits first to last, close enough to be shown together,
   with the lines that are the same between them and around them. */
void put_hunk(const Side &a, const Side &b, const std::vector<Edit> &edits, size_t first,
              size_t last, const LogOptions &o)
{
    const Edit &e = edits[first];
    size_t floor = first ? edits[first - 1].i + edits[first - 1].an : 0;
    size_t from = std::max<size_t>(floor, e.i >= (size_t)o.context ? e.i - o.context : 0);
    put("@@ A line %ld, B line %ld @@\n", line_of(a, e.i), line_of(b, e.j));
    for (size_t k = from; k < e.i; ++k)
        put("  %s\n", row(a, k, o).c_str());
    for (size_t n = first; n <= last; ++n) {
        const Edit &d = edits[n];
        for (size_t k = 0; k < d.an; ++k)
            put("- %s\n", row(a, d.i + k, o).c_str());
        for (size_t k = 0; k < d.bn; ++k)
            put("+ %s\n", row(b, d.j + k, o).c_str());
        size_t after = d.i + d.an, until = n < last ? edits[n + 1].i : after + o.context;
        if (n == last && n + 1 < edits.size())
            until = std::min(until, edits[n + 1].i);
        for (size_t k = after; k < until && k < a.size() && d.j + d.bn + (k - after) < b.size();
             ++k)
            put("  %s\n", row(a, k, o).c_str());
    }
}

std::string side_text(const char *name, const Run &r, size_t events)
{
    return std::string(name) + " process " + std::to_string(r.process()) + " (line " +
           std::to_string(r.header.number) + "), " + std::to_string(r.calls()) + " calls" +
           (events != r.calls() ? ", " + std::to_string(events - r.calls()) + " other line" +
                                      (events - r.calls() == 1 ? "" : "s")
                                : "") +
           (r.cut() ? ", cut short" : "");
}

/* Compares run n of both; whether they differ. */
bool compare_runs(size_t n, const Run &ra, const Run &rb, const LogOptions &o)
{
    Side a(ra, o), b(rb, o);
    std::vector<Edit> edits = compare(a, b);
    bool one_cut = ra.cut() != rb.cut();
    put("run %zu: %s; %s: ", n, side_text("A", ra, a.size()).c_str(),
        side_text("B", rb, b.size()).c_str());
    if (edits.empty() && !one_cut) {
        put(ra.cut() ? "the same as far as both go\n" : "the same\n");
        return false;
    }
    if (edits.empty())
        put("the same as far as %s goes, but only %s was cut short\n", ra.cut() ? "A" : "B",
            ra.cut() ? "A" : "B");
    else
        put("%zu difference%s\n", edits.size(), edits.size() == 1 ? "" : "s");
    /* Edits fewer than twice the context apart share a hunk. */
    size_t shown = std::min(edits.size(), (size_t)o.max);
    for (size_t first = 0, last; first < shown; first = last + 1) {
        for (last = first;
             last + 1 < shown &&
             edits[last + 1].i - (edits[last].i + edits[last].an) <= 2 * (size_t)o.context;
             ++last)
            ;
        put_hunk(a, b, edits, first, last, o);
    }
    if (edits.size() > (size_t)o.max)
        put("... and %zu more difference%s\n", edits.size() - (size_t)o.max,
            edits.size() - (size_t)o.max == 1 ? "" : "s");
    if (!edits.empty() && one_cut)
        put("(only %s was cut short: compared as far as it goes)\n", ra.cut() ? "A" : "B");
    return true;
}

}   // namespace

int run_diff(const LogOptions &o)
{
    Log a = read_log(o.files[0].c_str()), b = read_log(o.files[1].c_str());
    /* Everything is gathered before anything is written, so that the
       status is known when a reader goes away. */
    put("--- A %s: %zu run%s\n+++ B %s: %zu run%s\n", a.path.c_str(), a.runs.size(),
        a.runs.size() == 1 ? "" : "s", b.path.c_str(), b.runs.size(),
        b.runs.size() == 1 ? "" : "s");
    size_t pairs = std::min(a.runs.size(), b.runs.size()), differ = 0;
    for (size_t n = 0; n < pairs; ++n)
        differ += compare_runs(n + 1, a.runs[n], b.runs[n], o);
    const Log &more = a.runs.size() > b.runs.size() ? a : b;
    for (size_t n = pairs; n < more.runs.size(); ++n)
        put("run %zu: only in %s (process %lld, line %ld)\n", n + 1, &more == &a ? "A" : "B",
            (long long)more.runs[n].process(), more.runs[n].header.number);
    bool count_differs = a.runs.size() != b.runs.size();
    if (!differ && !count_differs)
        put("the same: %zu run%s\n", pairs, pairs == 1 ? "" : "s");
    else
        put("different: %zu of %zu run%s differ%s\n", differ, pairs, pairs == 1 ? "" : "s",
            count_differs ? ", and the numbers of runs differ" : "");
    int status = differ || count_differs ? 1 : 0;
    for (const Log *l : {&a, &b})
        for (const std::string &n : read_notes(*l))
            fprintf(stderr, "fantomio-probe: %s\n", n.c_str());
    set_output_status(status, EXIT_USAGE);
    flush_out();
    return status;
}
