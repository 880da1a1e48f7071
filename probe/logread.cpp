#define __USE_MINGW_ANSI_STDIO 1
#include "probe/logread.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <map>

#include "probe/output.h"

namespace {

const char *const TYPES[] = {"header", "call", "control", "cap", "summary"};

bool is_int(const Json &j, const char *key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer();
}

bool is_string(const Json &j, const char *key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string();
}

/* A value of an argument or a result: an object with its kind. */
bool is_value(const Json &v) { return v.is_object() && is_string(v, "kind"); }

/* Why j is not a line of a lab log, or "". */
std::string problem_of(const Json &j)
{
    if (!j.is_object())
        return "not a JSON object";
    if (!is_string(j, "type"))
        return "no \"type\"";
    std::string type = j["type"];
    bool known = false;
    for (const char *t : TYPES)
        known = known || type == t;
    if (!known)
        return "\"type\" \"" + type + "\" is none of a lab log's";
    if (!is_int(j, "process"))
        return "no \"process\"";
    if (type == "header" && (!is_string(j, "build") || j["build"] != "lab"))
        return "a header whose \"build\" is not \"lab\"";
    if (type == "call") {
        for (const char *k : {"seq", "us", "thread"})
            if (!is_int(j, k))
                return std::string("a call without \"") + k + "\"";
        if (!is_string(j, "export"))
            return "a call without \"export\"";
        auto args = j.find("args");
        if (args == j.end() || !args->is_array())
            return "a call without \"args\"";
        for (const Json &a : *args)
            if (!is_value(a))
                return "a call whose arguments are not each an object with its \"kind\"";
        auto result = j.find("result");
        if (result == j.end() || !is_value(*result))
            return "a call without \"result\"";
    }
    if (type == "control" && (!is_string(j, "command") || !is_string(j, "answer")))
        return "a control line without \"command\" and \"answer\"";
    return "";
}

}   // namespace

size_t Run::calls() const
{
    size_t n = 0;
    for (const Line &l : events)
        n += l.j["type"] == "call";
    return n;
}

std::string bytes_of(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = (unsigned char)utf8[i];
        /* U+0080 to U+00FF, the bytes 80 to FF, come as C2 or C3 and one
           more byte; anything else stands as it is. */
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            out += (char)(((c & 3) << 6) | ((unsigned char)utf8[i + 1] & 0x3F));
            ++i;
        } else {
            out += (char)c;
        }
    }
    return out;
}

std::string text_of_bytes(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += (char)c;
        } else {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Log read_log(const char *path)
{
    Log log;
    log.path = path;
    FILE *f = fopen(path, "rb");
    if (!f)
        fail_with(EXIT_USAGE, "cannot open %s: %s", path, strerror(errno));
    std::string text;
    char buf[1 << 16];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    bool error = ferror(f);
    fclose(f);
    if (error)
        fail_with(EXIT_USAGE, "cannot read %s", path);

    std::map<int64_t, size_t> open; /* process: its run, while it has no summary */
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        bool ended = end != std::string::npos;
        if (!ended)
            end = text.size();
        std::string s = text.substr(at, end - at);
        at = end + 1;
        long number = ++log.lines;
        /* Zero bytes before a line: the space a process killed while
           writing had taken for its own. */
        s.erase(0, s.find_first_not_of('\0') == std::string::npos ? s.size()
                                                                  : s.find_first_not_of('\0'));
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
        if (s.empty())
            continue;
        std::string why;
        Json j;
        try {
            j = Json::parse(s);
            why = problem_of(j);
        } catch (const Json::parse_error &e) {
            why = ended ? "not JSON (at byte " + std::to_string(e.byte) + ")"
                        : "cut short: the last line has no end";
        }
        if (why.empty() && log.runs.empty() && j["type"] != "header")
            why = "not a header";
        if (!why.empty() && log.runs.empty())
            fail_with(EXIT_USAGE, "%s is not a lab log: its first line is %s", path, why.c_str());
        if (!why.empty()) {
            log.bad = number;
            log.problem = why;
            break;
        }
        int64_t process = j["process"].get<int64_t>();
        std::string type = j["type"];
        if (type == "header") {
            open[process] = log.runs.size(); /* a run left open was cut short */
            log.runs.push_back(Run{Line{number, std::move(j)}, {}, Line{0, Json()}});
            continue;
        }
        auto run = open.find(process);
        if (run == open.end()) {
            log.bad = number;
            log.problem = "a line of process " + std::to_string(process) +
                          ", which has no run open there (no header before it, or one "
                          "after its summary)";
            break;
        }
        Run &r = log.runs[run->second];
        if (type == "summary") {
            r.summary = Line{number, std::move(j)};
            open.erase(run);
        } else {
            r.events.push_back(Line{number, std::move(j)});
        }
    }
    if (log.runs.empty())
        fail_with(EXIT_USAGE, "%s is not a lab log: it has no line", path);
    return log;
}

std::vector<std::string> read_notes(const Log &log)
{
    std::vector<std::string> notes;
    if (log.bad)
        notes.push_back(log.path + " line " + std::to_string(log.bad) + ": " + log.problem +
                        "; read up to line " + std::to_string(log.bad - 1));
    for (size_t i = 0; i < log.runs.size(); ++i) {
        const Run &r = log.runs[i];
        if (r.cut())
            notes.push_back(log.path + ": run " + std::to_string(i + 1) + " (process " +
                            std::to_string(r.process()) + ", line " +
                            std::to_string(r.header.number) +
                            ") has no summary: cut short (its process ended without "
                            "unloading the DLL, or is still running)" +
                            (log.bad ? ", or at the bad line" : ""));
    }
    return notes;
}
