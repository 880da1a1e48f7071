// Lists, sets and gets a device's channels by calling the DLL's own exports. A stem from the two
// tables becomes an export name in export_of, prepare makes a call of it, invoke runs the call,
// and the put functions print the result as text or JSON. The number of channels of a kind is
// learnt by asking for names until one is missing, then kept for the rest of the process.
#define __USE_MINGW_ANSI_STDIO 1
#include "probe/channels.h"

#include <string.h>

// The first entry has to stay an integer kind: run_list prints the eax of its read for the channel
// past the end. Inputs have a null write stem.
const std::vector<Series> INPUTS = {
    {"ea", "analog input (integer)", 0, "ea", "nea"},
    {"ead", "analog input (double)", 0, "ead", "nead"},
    {"eb", "binary input", 0, "eb", "neb"},
};
const std::vector<Series> OUTPUTS = {
    {"sa", "analog output (integer)", "sa", "rsa", "nsa"},
    {"sad", "analog output (double)", "sad", "rsad", "nsad"},
    {"sb", "relay", "sb", "rsb", "nsb"},
};

// The columns start at 0, 25, 29 and 54, from put_row's widths of 24, 3 and 24 with a space after
// each; change both together.
const char TABLE_HEAD[] = "kind                     ch  name                     value\n";

const char *export_of(const char *stem)
{
    const Export *e = table_view::form(stem, {shapes::STD, shapes::CDC, shapes::REG});
    if (!e)
        fail_with(EXIT_FAILED, "the export table has no operation %s", stem);
    return e->name;
}

int channels(const Series &s)
{
    // Keyed by the address of the Series, so s must be an element of INPUTS or OUTPUTS and not a
    // copy, which would be counted again.
    static std::vector<std::pair<const Series *, int>> known;
    for (const auto &k : known)
        if (k.first == &s)
            return k.second;
    // Called only for its exit: export_of asks the export table, while this asks the loaded DLL,
    // before any channel is counted.
    entry(export_of(s.read));
    int n = 0;
    while (n < MAX_CHANNELS) {
        const char *name = text_of(invoke(prepare(export_of(s.name), n)));
        if (!name || !*name)
            break;
        ++n;
    }
    known.push_back({&s, n});
    return n;
}

void put_value(const Result &r, bool json)
{
    // The cast brings back the sign: eax 0xFFFFFFFF prints as -1. In text, 17 significant digits
    // are enough to tell any two doubles apart.
    if (r.kind == 'i')
        put("%d", (int)r.eax);
    else if (json)
        put_json_double(r.d);
    else
        put("%.17g", r.d);
}

void put_row(const char *label, int n, const char *name, const Result &r)
{
    put("%-24s %-3d %-24s ", label, n, name);
    put_value(r, false);
    put("\n");
}

const Series &output_of(const char *cmd, const char *kind)
{
    for (const Series &o : OUTPUTS)
        if (!strcmp(o.kind, kind))
            return o;
    fail("%s: '%s' is not an output (sa, sad or sb)", cmd, kind);
}

namespace {

/* The channels of some series, as text rows or JSON objects. */
void put_channels(const std::vector<Series> &series, bool json)
{
    // Starts afresh with each call, so the inputs and outputs arrays of run_list each open without
    // a comma.
    bool first = true;
    for (const Series &s : series)
        for (int n = 0, count = channels(s); n < count; ++n) {
            const char *name = text_of(invoke(prepare(export_of(s.name), n)));
            Result v = invoke(prepare(export_of(s.read), n));
            if (!json) {
                put_row(s.label, n, name, v);
                continue;
            }
            put("%s{\"kind\":\"%s\",\"channel\":%d,\"name\":", first ? "" : ",", s.kind, n);
            put_json_string(name);
            put(",\"value\":");
            put_value(v, true);
            put("}");
            first = false;
        }
}

/* An output read back: sad(0) "SA fictive" reads back double 12.5 [...]. */
void put_output(const Series &o, const Call &name, const Call &read, bool json)
{
    const char *n = text_of(invoke(name));
    Result r = invoke(read);
    if (json) {
        put("{\"kind\":\"%s\",\"channel\":%d,\"name\":", o.kind, (int)read.args[0].w[0]);
        put_json_string(n);
        put(",\"export\":\"%s\",\"result\":{", read.name);
        put_json_result(r);
        put("}}");
        return;
    }
    put("%s(%s) \"%s\" reads back ", o.kind, read.texts[0], n ? n : "");
    put_result(r);
    put("\n");
}

}   // namespace

void run_list(Format f)
{
    bool json = f == Format::json;
    const char *title = text_of(invoke(prepare(export_of("titre"))));
    const char *detail = text_of(invoke(prepare(export_of("detail"))));
    if (json) {
        put("{\"title\":");
        put_json_string(title);
        put(",\"detail\":");
        put_json_string(detail);
        put(",\"inputs\":[");
        put_channels(INPUTS, true);
        put("],\"outputs\":[");
        put_channels(OUTPUTS, true);
        put("]}\n");
        return;
    }
    put("%s\n%s\n\n%s", title, detail, TABLE_HEAD);
    put_channels(INPUTS, false);
    put_channels(OUTPUTS, false);
    /* The first channel past the first kind's last: what a channel the
       device does not have answers. */
    const Series &in = INPUTS[0];
    // Channels count from 0, so the count is itself the first number past the end: with channels 0
    // to 2, past is 3.
    int past = channels(in);
    put("%-24s %-3d %-24s %d (no such channel)\n", in.label, past, "\"\"",
        (int)invoke(prepare(export_of(in.read), past)).eax);
}

void run_set(Format f, const Series &o, const Call &write, const Call &read, const Call &name)
{
    bool json = f == Format::json;
    // The write has to come before put_output, which makes the read call. All three calls arrive
    // already prepared, so wrong arguments have ended the probe before the device is changed.
    Result w = invoke(write);
    if (json)
        put("{\"write\":");
    put_call(write, w, json);
    put(json ? ",\"read\":" : "\n");
    put_output(o, name, read, json);
    if (json)
        put("}\n");
}

// With o null, read and name are not used: each output's calls are prepared in the loop.
void run_get(Format f, const Series *o, const Call &read, const Call &name)
{
    bool json = f == Format::json;
    if (json)
        put("{\"outputs\":[");
    if (o) {
        put_output(*o, name, read, json);
    } else {
        bool first = true;
        for (const Series &s : OUTPUTS)
            for (int n = 0, count = channels(s); n < count; ++n) {
                if (json && !first)
                    put(",");
                put_output(s, prepare(export_of(s.name), n), prepare(export_of(s.read), n), json);
                first = false;
            }
    }
    if (json)
        put("]}\n");
}
