/*
 * log FILE: each run of the log under a heading, then a row a call or
 * control command (number, time, thread, call, warnings), and its
 * summary; or, with --format json, each line shown as the log has it,
 * with its run and its line number in front.
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <stdlib.h>
#include <string.h>

#include "probe/args.h"
#include "probe/logread.h"
#include "probe/logs.h"
#include "probe/logtext.h"

namespace {

/* Whether an event line is shown by the filters: --export and --warnings
   choose calls, --thread calls and control commands. */
bool shown(const LogOptions &o, const Json &line)
{
    bool call = line["type"] == "call";
    if (o.thread_set && line.value("thread", (int64_t)-1) != o.thread)
        return false;
    if (!o.exports.empty()) {
        if (!call)
            return false;
        bool found = false;
        for (const std::string &e : o.exports)
            found = found || line.value("export", "") == e || line.value("operation", "") == e;
        if (!found)
            return false;
    }
    return !o.warnings || (call && !warning_kinds(line).empty());
}

void put_json_line(size_t run, const Line &l)
{
    Json o;
    o["run"] = run;
    o["line"] = l.number;
    for (auto it = l.j.begin(); it != l.j.end(); ++it)
        o[it.key()] = it.value();
    put("%s\n", json_line(o).c_str());
}

std::string field(const Json &j, const char *key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return "?";
    return it->is_string() ? bytes_of(it->get<std::string>()) : it->dump();
}

void put_heading(size_t n, const Run &r)
{
    const Json &h = r.header.j;
    put("run %zu: process %lld, %s %s %s, line %ld\n", n, (long long)r.process(),
        field(h, "build").c_str(), field(h, "platform").c_str(), field(h, "version").c_str(),
        r.header.number);
    put("  %s, loaded %s, clock %s, log begun by %s\n", field(h, "dll").c_str(),
        field(h, "start").c_str(), field(h, "clock").c_str(), field(h, "by").c_str());
    put("%8s %14s %8s  %s\n", "seq", "time", "thread", "call");
}

void put_row(const Line &l)
{
    const Json &j = l.j;
    std::string seq = j.contains("seq") && j["type"] == "call" ? field(j, "seq") : "-";
    put("%8s %14s %8s  %s\n", seq.c_str(), time_text(j.value("us", (int64_t)0)).c_str(),
        field(j, "thread").c_str(), event_text(j).c_str());
    if (auto w = j.find("warning"); w != j.end() && w->is_array())
        for (const Json &x : *w)
            put("%33s  warning %s: %s\n", "", field(x, "kind").c_str(), field(x, "text").c_str());
}

/* "x87_held 1, text_unended 2", the nonzero counts of an object; "none". */
std::string counts(const Json &j, const char *key)
{
    std::string s;
    auto it = j.find(key);
    if (it != j.end() && it->is_object())
        for (auto c = it->begin(); c != it->end(); ++c)
            if (!(c.value().is_number() && c.value() == 0))
                s += (s.empty() ? "" : ", ") + c.key() + " " + c.value().dump();
    return s.empty() ? "none" : s;
}

void put_summary(const Run &r)
{
    if (r.cut()) {
        put("(no summary: the run was cut short)\n");
        return;
    }
    const Json &s = r.summary.j;
    put("summary, line %ld: %s calls logged, %s past the cap; warnings: %s; sentinels: %s\n",
        r.summary.number, field(s, "logged").c_str(), field(s, "past_cap").c_str(),
        counts(s, "warnings").c_str(), counts(s, "sentinels").c_str());
}

int run_show(const LogOptions &o)
{
    Log log = read_log(o.files[0].c_str());
    std::vector<std::string> notes = read_notes(log);
    int status = notes.empty() ? 0 : 1;
    set_output_status(status, EXIT_USAGE);
    for (size_t i = 0; i < log.runs.size(); ++i) {
        const Run &r = log.runs[i];
        if (o.format == Format::json) {
            put_json_line(i + 1, r.header);
            for (const Line &l : r.events)
                if (shown(o, l.j))
                    put_json_line(i + 1, l);
            if (!r.cut())
                put_json_line(i + 1, r.summary);
        } else {
            put(i ? "\n" : "");
            put_heading(i + 1, r);
            for (const Line &l : r.events)
                if (shown(o, l.j))
                    put_row(l);
            put_summary(r);
        }
        flush_out();
    }
    for (const std::string &n : notes)
        fprintf(stderr, "fantomio-probe: %s\n", n.c_str());
    return status;
}

const char *value_of(const char *opt, int &i, int argc, const char *const *argv)
{
    if (i + 1 >= argc)
        fail("log: %s needs a value", opt);
    return argv[++i];
}

}   // namespace

int log_command(int argc, const char *const *argv)
{
    LogOptions o;
    bool show_filter = false, diff_option = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        const char *v = 0;
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            v = argv[i] + eq + 1;
            a.resize(eq);
        }
        auto value = [&] { return v ? v : value_of(a.c_str(), i, argc, argv); };
        if (a == "--diff") {
            o.diff = true;
        } else if (a == "--format") {
            std::string f = value();
            if (f != "text" && f != "json")
                fail("log: --format '%s' is not one of text, json", f.c_str());
            o.format = f == "json" ? Format::json : Format::text;
        } else if (a == "--export") {
            std::string names = value();
            for (size_t at = 0;;) {
                size_t comma = names.find(',', at);
                std::string n = names.substr(at, comma == std::string::npos ? comma : comma - at);
                if (n.empty())
                    fail("log: --export '%s' has an empty name", names.c_str());
                o.exports.push_back(n);
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            show_filter = true;
        } else if (a == "--thread") {
            o.thread = count_arg("log: --thread", value(), 0, 0x7FFFFFFF, "");
            o.thread_set = show_filter = true;
        } else if (a == "--warnings") {
            o.warnings = show_filter = true;
        } else if (a == "--times" || a == "--threads") {
            (a == "--times" ? o.times : o.threads) = diff_option = true;
        } else if (a == "--context" || a == "--max") {
            (a == "--context" ? o.context : o.max) =
                count_arg(("log: " + a).c_str(), value(), 0, 1000000, "");
            diff_option = true;
        } else if (a.rfind("--", 0) == 0) {
            fail("log: unknown option '%s' (--diff, --format F, --export NAMES, --thread T, "
                 "--warnings, --times, --threads, --context N, --max N)",
                 a.c_str());
        } else {
            o.files.push_back(a);
        }
    }
    size_t want = o.diff ? 2 : 1;
    if (o.files.size() != want)
        fail(o.diff ? "log --diff takes two logs, given %zu" : "log takes one log, given %zu",
             o.files.size());
    if (o.diff && show_filter)
        fail("log --diff compares whole runs: --export, --thread and --warnings are for one "
             "log");
    if (!o.diff && diff_option)
        fail("log: --times, --threads, --context and --max are for --diff");
    if (o.diff && o.format == Format::json)
        fail("log --diff writes text only (its exit status says same or different)");
    return o.diff ? run_diff(o) : run_show(o);
}
