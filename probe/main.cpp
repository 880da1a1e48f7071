/*
 * fantomio-probe: a console tool for host authors and scripts.  It loads
 * FANTOMIO.dll as any host would and shows the device, samples its inputs,
 * or calls any export by name with the signature and convention that the
 * export table gives it.  "fantomio-probe --help" lists the commands;
 * docs/probe.md describes them and their output formats.
 *
 * A command line is read whole before anything runs: a usage error (exit
 * status 2) writes nothing to standard output.  Each command's output is
 * gathered and written when the command has succeeded, so a command that
 * fails leaves nothing on standard output either.  The DLL that cannot be
 * loaded, or lacks an export a command calls, gives exit status 1, as does
 * an output that cannot be written; a reader that goes away ends the
 * probe with exit status 0.
 *
 * The parts: arguments and numbers (args), output and JSON (output), the
 * DLL and its calls (calls, rawcall), the device's channels with list,
 * set and get (channels), watch (watch, redraw); the lab's commands, each
 * run alone: lab check (labcheck), log and log --diff (logread, logtext,
 * logshow, logdiff), attach (attach); here the command line, help and
 * version.
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "probe/args.h"
#include "probe/attach.h"
#include "probe/calls.h"
#include "probe/channels.h"
#include "probe/labcheck.h"
#include "probe/logs.h"
#include "probe/output.h"
#include "probe/watch.h"

namespace {

/* The project's version, from project() in CMakeLists.txt; the whole text
   stands in the program, where the package check finds it. */
const char PROBE_VERSION[] = "fantomio-probe " FANTOMIO_PROJECT_VERSION;

/* ---- Commands ------------------------------------------------------------- */

struct Command {
    enum { LIST, WATCH, SET, GET, CALL, HELP } kind;
    Format format = Format::text;
    long interval = 1000, count = -1; /* watch: milliseconds; samples, -1 until interrupted */
    const Series *output = 0;         /* set, get: the output; get: 0 for all of them */
    Call write, read, name;           /* set: write; set, get: read back and name */
    Call call;                        /* call */
};

/* Takes the options of cmd from argv, moving the other arguments to the
   front; returns how many there are.  With leading, options are taken
   only before the first other argument (call's ARGS are texts). */
int take_options(const char *cmd, Command *c, int argc, const char **argv, bool leading)
{
    int kept = 0;
    bool done = false;
    for (int i = 0; i < argc; ++i) {
        const char *a = argv[i];
        if (done || strncmp(a, "--", 2) != 0) {
            argv[kept++] = a;
            done = leading;
            continue;
        }
        std::string opt = a;
        const char *value;
        if (size_t eq = opt.find('='); eq != std::string::npos) {
            value = a + eq + 1;
            opt.resize(eq);
        } else {
            value = i + 1 < argc ? argv[++i] : 0;
        }
        bool watch = c->kind == Command::WATCH;
        if (opt != "--format" && !(watch && (opt == "--interval" || opt == "--count")))
            fail("%s: unknown option '%s' (%s)", cmd, opt.c_str(),
                 watch ? "--interval MS, --count N, --format F" : "--format F");
        if (!value)
            fail("%s: %s needs a value", cmd, opt.c_str());
        std::string who = std::string(cmd) + ": " + opt;
        if (opt == "--interval") {
            c->interval = count_arg(who.c_str(), value, 10, 3600000, " ms");
        } else if (opt == "--count") {
            c->count = count_arg(who.c_str(), value, 1, 1000000000, "");
        } else if (!strcmp(value, "text") || !strcmp(value, "json") ||
                   (watch && !strcmp(value, "csv"))) {
            c->format = value[0] == 't'   ? Format::text
                        : value[0] == 'j' ? Format::json
                                          : Format::csv;
        } else {
            fail("%s: --format '%s' is not one of %s", cmd, value,
                 watch ? "text, csv, json" : "text, json");
        }
    }
    return kept;
}

/* Reads one command, checking all that can be checked without the DLL. */
Command parse_command(const char *cmd, int argc, const char **argv)
{
    Command c;
    if (!strcmp(cmd, "list"))
        c.kind = Command::LIST;
    else if (!strcmp(cmd, "watch"))
        c.kind = Command::WATCH;
    else if (!strcmp(cmd, "set"))
        c.kind = Command::SET;
    else if (!strcmp(cmd, "get"))
        c.kind = Command::GET;
    else if (!strcmp(cmd, "call"))
        c.kind = Command::CALL;
    else if (!strcmp(cmd, "help"))
        c.kind = Command::HELP;
    else if (!strcmp(cmd, "lab") || !strcmp(cmd, "log") || !strcmp(cmd, "attach"))
        fail("%s runs alone: it takes no \"+\"", cmd);
    else
        fail("unknown command '%s' (list, watch, set, get, call, help; lab, log, attach)", cmd);
    if (c.kind == Command::HELP) {
        if (argc)
            fail("help takes no arguments, given %d", argc);
        return c;
    }
    argc = take_options(cmd, &c, argc, argv, c.kind == Command::CALL);

    switch (c.kind) {
    case Command::LIST:
        if (argc)
            fail("list takes no arguments besides --format, given %d", argc);
        break;
    case Command::WATCH:
        /* "watch N" is "watch --count N". */
        if (argc > 1)
            fail("watch takes options and at most a count, given %d arguments", argc);
        if (argc == 1)
            c.count = count_arg("watch: count", argv[0], 1, 1000000000, "");
        break;
    case Command::SET: {
        if (argc != 3)
            fail("set takes 3 arguments (sa|sad|sb, N, V), given %d", argc);
        c.output = &output_of("set", argv[0]);
        static const char *const LABELS[] = {"set: N", "set: V"};
        c.write = prepare(export_of(c.output->write), 2, argv + 1, LABELS);
        c.read = prepare(export_of(c.output->read), 1, argv + 1, LABELS);
        c.name = prepare(export_of(c.output->name), 1, argv + 1, LABELS);
        break;
    }
    case Command::GET: {
        if (argc != 0 && argc != 2)
            fail("get takes 0 or 2 arguments (sa|sad|sb, N), given %d", argc);
        if (argc == 0)
            break;
        c.output = &output_of("get", argv[0]);
        static const char *const LABELS[] = {"get: N"};
        c.read = prepare(export_of(c.output->read), 1, argv + 1, LABELS);
        c.name = prepare(export_of(c.output->name), 1, argv + 1, LABELS);
        break;
    }
    default: /* call */
        if (argc < 1)
            fail("call: which export? (all of them: fantomio-probe help)");
        c.call = prepare(argv[0], argc - 1, argv + 1);
    }
    return c;
}

/* ---- help and version ------------------------------------------------------- */

void put_usage()
{
    put("usage: fantomio-probe [--dll PATH] [COMMAND [+ COMMAND ...]]\n"
        "       fantomio-probe -h|--help   this text and every export\n"
        "       fantomio-probe -V|--version   the probe's version and the DLL's\n"
        "Commands (list is the default):\n"
        "  list [--format text|json]\n"
        "      title, detail, every channel with its name and current value, every\n"
        "      output read back\n"
        "  watch [--interval MS] [--count N] [--format text|csv|json]\n"
        "      the inputs every MS milliseconds (1000; 10 to 3600000), N times (1 to\n"
        "      1000000000; \"watch N\" for short) or until interrupted.  text redraws\n"
        "      in place on a console that can, else each sample follows the last\n"
        "      under its time; csv: a header, then the local time and every input;\n"
        "      json: one object per sample\n"
        "  set [--format text|json] sa|sad|sb N V\n"
        "      write an output and read it back\n"
        "  get [--format text|json] [sa|sad|sb N]\n"
        "      read an output back (all of them without arguments)\n"
        "  call [--format text|json] NAME ARGS...\n"
        "      call an export by name (or alias) and show its result and the bytes\n"
        "      it popped; options go before NAME, ARGS are taken as they stand\n"
        "  help\n"
        "      this text\n"
        "Commands joined by \"+\" run in one process: call stdsad 0 12.5 + call stdrsad 0\n"
        "json output is one object per line.\n"
        "The lab build's commands (docs/lab.md), each alone on the command line:\n"
        "  lab check [--format text|json]\n"
        "      the lab's settings as the lab DLL reads them (the environment, and\n"
        "      FANTOMIO.lab beside it): those in force or why they are refused; then\n"
        "      the DLL loaded to confirm.  Exit status 1 for refused settings\n"
        "  log [--format text|json] [--export NAMES] [--thread T] [--warnings] FILE\n"
        "      a lab log as a table (seq, time, thread, call -> result, warnings),\n"
        "      each run apart; --export names exports or operations, separated by\n"
        "      commas; --warnings: the calls with a warning\n"
        "  log --diff [--times] [--threads] [--context N] [--max N] A B\n"
        "      two logs compared run by run, call by call (export, arguments,\n"
        "      result, warnings; times and threads when asked): the first N (10)\n"
        "      differences, with N (3) calls around them\n"
        "      log's exit status: 0 read whole or the same; 1 cut short, a bad line,\n"
        "      or different; 2 bad usage, a file unopenable or not a lab log, or\n"
        "      output that cannot be written\n"
        "  attach [--format text|json]\n"
        "      the processes that have the lab DLL loaded with FANTOMIO_VIEW=on\n"
        "  attach PID [--interval MS] [--count N] [--format text|json]\n"
        "      its live state (outputs, relays, clock, calls, warnings, the last\n"
        "      calls), every MS milliseconds (1000) as watch does\n"
        "  attach PID clock freeze|run|set T|step D [--timeout MS] [--format F]\n"
        "  attach PID reset [--timeout MS] [--format F]\n"
        "      a command, applied at the host's next call (waited for MS ms, 10000)\n"
        "Arguments: integers in decimal or 0x hex; doubles and singles as C reads them\n"
        "(3.5, -1e300, inf, nan, 0x1p-3) or as bits \"#hex\"; texts as given, \"(null)\"\n"
        "for a null pointer; psad's pointer as the double it points to, or \"(null)\".\n"
        "The DLL: --dll PATH, else FANTOMIO_DLL, else FANTOMIO.dll.\n"
        "Exit status: 0 done, or the reader of the output went away; 1 the DLL could\n"
        "not be loaded or lacks an export that a command calls, or the output could\n"
        "not be written; 2 bad usage (then nothing is written to standard output).\n\n");
    put("%-20s %-9s %-36s %s\n", "export", "family", "arguments -> result", "popped");
    for (const Export &e : table_view::EXPORTS) {
        char sig[64];
        snprintf(sig, sizeof sig, "(%s) -> %s", declaration(e).c_str(),
                 shapes::kind(e.result).reference);
        std::string alias = table_view::alias_of(e);
        put("%-20s %-9s %-36s %d%s%s\n", e.name, table_view::family_word(e.family), sig,
            shapes::popped(e.family, e.args), alias.empty() ? "" : "  alias ", alias.c_str());
    }
    for (shapes::Family f : {shapes::STD, shapes::CDC})
        if (std::string gap = table_view::gap_sentence(f); !gap.empty())
            put("%s\n", gap.c_str());
}

/* The FileDescription of a version resource, in its first translation. */
std::string description(const void *info)
{
    struct Translation {
        WORD language, codepage;
    } *t = 0;
    UINT len = 0;
    char *text = 0;
    if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void **)&t, &len) || len < sizeof *t)
        return "";
    char key[64];
    snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileDescription", t->language,
             t->codepage);
    return VerQueryValueA(info, key, (void **)&text, &len) && len ? std::string(text) : "";
}

/* The probe's version, the file version from the loaded DLL's version
   resource, and which build it is: the lab build's description says so. */
void put_version()
{
    put("%s\n", PROBE_VERSION);
    DWORD handle = 0, size = GetFileVersionInfoSizeA(g_dll_path, &handle);
    std::vector<char> info(size ? size : 1);
    VS_FIXEDFILEINFO *fixed = 0;
    UINT len = 0;
    if (!size || !GetFileVersionInfoA(g_dll_path, 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", (void **)&fixed, &len) || len < sizeof *fixed) {
        put("%s has no version resource\n", g_dll_path);
        return;
    }
    put("%s file version %lu.%lu.%lu.%lu\n", g_dll_path, fixed->dwFileVersionMS >> 16,
        fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
        fixed->dwFileVersionLS & 0xFFFF);
    std::string d = description(info.data());
    put("the %s build (\"%s\")\n", d.find("(lab)") != std::string::npos ? "lab" : "production",
        d.c_str());
}

void run(const Command &c)
{
    switch (c.kind) {
    case Command::LIST: run_list(c.format); break;
    case Command::WATCH: run_watch(c.format, c.interval, c.count); break;
    case Command::SET: run_set(c.format, *c.output, c.write, c.read, c.name); break;
    case Command::GET: run_get(c.format, c.output, c.read, c.name); break;
    case Command::CALL:
        put_call(c.call, invoke(c.call), c.format == Format::json);
        put("\n");
        break;
    default: put_usage();
    }
    flush_out();
}

}   // namespace

int main(int argc, char **argv)
{
    const char *path = getenv("FANTOMIO_DLL");
    bool help = false, version = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const char *a = argv[i];
        if (!strcmp(a, "--dll")) {
            if (++i == argc)
                fail("--dll needs a path");
            path = argv[i];
        } else if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            help = true;
        } else if (!strcmp(a, "-V") || !strcmp(a, "--version")) {
            version = true;
        } else {
            fail("unknown option '%s' (--dll PATH, -h, --help, -V, --version)", a);
        }
    }
    if (help) {
        put_usage();
        flush_out();
        return 0;
    }

    /* The lab's commands stand alone, and load no DLL but lab check's. */
    if (!version && i < argc) {
        const char *cmd = argv[i];
        int n = argc - i - 1;
        const char *const *rest = argv + i + 1;
        bool lab = !strcmp(cmd, "lab"), log = !strcmp(cmd, "log"), attach = !strcmp(cmd, "attach");
        for (int k = 0; (lab || log || attach) && k < n; ++k)
            if (!strcmp(rest[k], "+"))
                fail("%s runs alone: it takes no \"+\"", cmd);
        if (lab)
            return lab_command(path ? path : "FANTOMIO.dll", n, rest);
        if (log)
            return log_command(n, rest);
        if (attach)
            return attach_command(n, rest);
    }

    /* Commands separated by "+", all read before any runs. */
    std::vector<Command> commands;
    if (!version && i == argc)
        commands.push_back(parse_command("list", 0, 0));
    while (!version && i < argc) {
        int j = i + 1;
        while (j < argc && strcmp(argv[j], "+") != 0)
            ++j;
        commands.push_back(parse_command(argv[i], j - i - 1, (const char **)argv + i + 1));
        i = j + 1;
        if (j + 1 == argc)
            fail("a command is missing after the last \"+\"");
    }

    bool dll = version;
    for (const Command &c : commands)
        dll = dll || c.kind != Command::HELP;
    if (dll)
        load_dll(path ? path : "FANTOMIO.dll");
    if (version) {
        put_version();
        flush_out();
    }
    for (const Command &c : commands)
        run(c);
    unload_dll();
    return 0;
}
