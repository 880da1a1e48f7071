/*
 * The lab's core: load, each call's work, the control functions.
 *
 * A call is numbered, its host's state checked, its arguments read by
 * their kinds (a text up to its zero or 256 bytes, a double through its
 * pointer), and, after it, its result read the same way; then it is
 * counted, logged and published.  Nothing here touches the x87 or the
 * MXCSR (the lab's code is built with general registers only), so the
 * host's floating-point state stays as the gate found it.
 */
#include "lab/lab.h"

#include "device/device.h"
#include "exports/channel.h"
#include "lab/call.h"
#include "lab/clock.h"
#include "lab/control.h"
#include "lab/log.h"
#include "lab/platform.h"
#include "lab/publish.h"
#include "lab/text.h"
#include "numtext/numtext.h"

extern "C" {
volatile uint8_t lab_active;
uint8_t lab_logged[table_view::EXPORT_COUNT];
}

namespace lab {

Context context;

volatile uint64_t seq_counter;
uint32_t owner[table_view::EXPORT_COUNT];

namespace {

/* False, with every lab feature off, where the gate cannot be set. */
bool update_active()
{
    bool logging = log::on();
    for (int r = 0; r < table_view::EXPORT_COUNT; r++)
        lab_logged[r] = logging && logged_row(context.settings, r);
    bool active = logging || publish::on();
    __atomic_store_n(&lab_active, (uint8_t)active, __ATOMIC_RELEASE);
    if (gate_switch(active))
        return true;
    __atomic_store_n(&lab_active, (uint8_t)0, __ATOMIC_RELEASE);
    return false;
}

const char GATE_REFUSED[] = "the lab cannot route its entry points through its gate (the "
                            "system refused to make them writable).";

/* The reason of a refusal, said to the user, and every lab feature off. */
void refuse(const char *reason)
{
    context.refused = true;
    Out o(context.refusal.text, sizeof context.refusal.text);
    o.put(reason);
    o.close();
    publish::close();
    log::close();
    clock_begin(ClockSetting{CLOCK_SYSTEM, 0, 0});
    update_active();
    char line[REASON_BYTES + 128];
    Out m(line, sizeof line);
#if defined(_WIN32)
    m.put("FANTOMIO.dll (lab): refused to load: ");
#else
    m.put("libfantomio.so (lab): the lab's settings are refused, and every lab feature is off: ");
#endif
    m.put(reason);
    m.put('\n');
    m.close();
    os::say(line);
}

/* "KEY "value" (where): " for a failure found after parsing. */
void put_setting(Out &o, Key k, const char *file_path)
{
    o.put(KEY_NAMES[k]);
    o.put(" \"");
    o.put(context.settings.given[k]);
    o.put("\" (");
    o.put(context.settings.from[k] == FROM_FILE ? file_path : "environment");
    o.put("): ");
}

}   // namespace

/* A text argument: its bytes up to its zero, at most TEXT_MAX looked at
   and keep kept; a page is looked at before the text runs into it.
   False when it has no zero there. */
bool read_text(ArgValue &a, size_t keep)
{
    const char *p = (const char *)(uintptr_t)a.raw;
    a.flags = 0;
    a.length = 0;
    if (!p) {
        a.flags = lab_view::VALUE_NULL;
        return true;
    }
    int n;
    bool ended = text_length(p, TEXT_MAX, true, n);
    a.length = (uint16_t)n;
    copy_text(a.text, p, n < (int)keep ? n : (int)keep);
    if (!ended)
        a.flags = lab_view::VALUE_UNENDED;
    return ended;
}

namespace {

/* The device's name operation for the channels each operation of ops.h
   reads: the empty name is its answer for a channel it does not have.
   Those that read no channel (the title, the description, the parameter
   texts, eas) have none. */
typedef const char *(*ChannelName)(int32_t);
struct ChannelSet {
    const char *op;
    ChannelName name;
};
// clang-format off
constexpr ChannelSet CHANNEL_SETS[] = {
    {"ea", nea},         {"nea", nea},
    {"ead", nead},       {"nead", nead},       {"eadouble", nead}, {"neadouble", nead},
    {"ead_single", nead},
    {"sa", nsa},         {"nsa", nsa},         {"rsa", nsa},
    {"sad", nsad},       {"nsad", nsad},       {"rsad", nsad},
    {"sadouble", nsad},  {"nsadouble", nsad},  {"rsadouble", nsad},
    {"sas", nsad},       {"rsas", nsad},
    {"eb", neb},         {"neb", neb},         {"ebdouble", neb},  {"nebdouble", neb},
    {"sb", nsb},         {"nsb", nsb},         {"rsb", nsb},
    {"sbdouble", nsb},   {"nsbdouble", nsb},   {"rsbdouble", nsb},
};
constexpr const char *NO_CHANNEL_OPS[] = {
    "titre", "detail", "titre_param", "detail_param", "titre_paramdouble", "detail_paramdouble",
    "eas",
};
// clang-format on

constexpr bool same_name(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

constexpr ChannelName channel_name_of(const char *op)
{
    for (const ChannelSet &c : CHANNEL_SETS)
        if (same_name(c.op, op))
            return c.name;
    return nullptr;
}

/* Every row's operation is known to read a channel or none. */
constexpr bool channel_sets_cover()
{
    for (const table_view::Export &e : table_view::EXPORTS) {
        bool none = false;
        for (const char *op : NO_CHANNEL_OPS)
            none = none || same_name(op, e.op);
        if (none == (channel_name_of(e.op) != nullptr))
            return false;
    }
    return true;
}
static_assert(channel_sets_cover(), "an operation of the export table with no channel set");

template <int... I> struct NameTable {
    ChannelName n[sizeof...(I)];
};
template <int... I> constexpr NameTable<I...> names_of(Rows<I...>)
{
    return NameTable<I...>{{channel_name_of(table_view::EXPORTS[I].op)...}};
}
constexpr auto CHANNEL_NAMES = names_of(MakeRows<table_view::EXPORT_COUNT>::type{});

/* The call's channel as the device reads it: an integer as given, a
   double rounded, a text read as a number (its bytes as received: a text
   not ended within 256 bytes reads as 0.0, as in the DLL). */
int32_t channel_of(const Record &r)
{
    const ArgValue &a = r.args[0];
    switch (table_view::EXPORTS[r.row].args[0]) {
    case 'i': return (int32_t)(uint32_t)a.raw;
    case 'd': return channel_of_f64(a.raw);
    case 't': return channel_of_f64(NOMBREDECHAINE(a.text, a.length));
    }
    return 0;
}

}   // namespace

bool sentinel(const Record &r)
{
    ChannelName name = CHANNEL_NAMES.n[r.row];
    return name && !name(channel_of(r))[0];
}

uint64_t micros()
{
    uint64_t d = os::ticks() - context.t0, f = context.frequency;
    return d / f * 1000000 + d % f * 1000000 / f;
}

bool load()
{
    context.pid = os::process_id();
    context.t0 = os::ticks();
    context.frequency = os::ticks_per_second();
    os::module_path(context.dll, sizeof context.dll);
    Instant now = 0;
    instant_of(system_clock_reading(), now);
    format_instant(now, context.start);

    static char env[KEY_COUNT][VALUE_BYTES + 1];
    Inputs in{};
    for (int k = 0; k < KEY_COUNT; k++) {
        bool too_long;
        if (os::env(KEY_NAMES[k], env[k], sizeof env[k], too_long))
            in.env[k] = env[k];
    }
    static char file_path[1024 + sizeof SETTINGS_FILE];
    Out fp(file_path, sizeof file_path);
    size_t folder = 0;
    for (size_t i = 0; context.dll[i]; i++)
        if (context.dll[i] == '/' || context.dll[i] == '\\')
            folder = i + 1;
    fp.put(context.dll, folder);
    fp.put(SETTINGS_FILE);
    fp.close();
    static char file[65536];
    char why[REASON_BYTES];
    long n = os::read_file(file_path, file, sizeof file, why, sizeof why);
    if (n == -2) {
        char reason[REASON_BYTES + 1100];
        Out o(reason, sizeof reason);
        o.put(file_path);
        o.put(": the settings file cannot be read: ");
        o.put(why);
        o.put('.');
        o.close();
        refuse(reason);
        return false;
    }
    if (n >= 0) {
        in.file = file;
        in.file_size = (size_t)n;
    }
    in.file_path = file_path;
#if defined(_WIN32)
    in.view_platform = true;
#endif
    if (!parse_settings(in, context.settings, context.refusal)) {
        char reason[REASON_BYTES];
        Out o(reason, sizeof reason);
        o.put(context.refusal.text);
        o.close();
        refuse(reason);
        return false;
    }
    clock_begin(context.settings.clock);
    char reason[REASON_BYTES + 2200];
    Out o(reason, sizeof reason);
    if (context.settings.view && !publish::open(why, sizeof why)) {
        put_setting(o, KEY_VIEW, file_path);
        o.put(why);
        o.put('.');
        o.close();
        refuse(reason);
        return false;
    }
    if (context.settings.log[0] && !log::open(context.settings.log, "load", why, sizeof why)) {
        put_setting(o, KEY_LOG, file_path);
        o.put("the log file cannot be opened for appending: ");
        o.put(why);
        o.put('.');
        o.close();
        refuse(reason);
        return false;
    }
    if (!update_active()) {
        refuse(GATE_REFUSED);
        return false;
    }
    return true;
}

void unload()
{
    __atomic_store_n(&lab_active, (uint8_t)0, __ATOMIC_RELEASE);
    gate_switch(false);
    log::close();
    publish::close();
}

/* ---- Control ---------------------------------------------------------------- */

const char *control_clock(const char *command, const char *by)
{
    if (context.refused)
        return context.refusal.text;
    static Reason why;
    ClockCommand c;
    if (!command) {
        Out o(why.text, sizeof why.text);
        o.put("no command: give a clock setting, or freeze, run, set T or step D.");
        o.close();
    } else if (parse_clock_command(command, length_of(command), c, why)) {
        clock_command(c);
        publish::refresh();
        log::control("clock", by, command, "");
        return "";
    }
    log::control("clock", by, command, why.text);
    return why.text;
}

const char *control_reset(const char *by)
{
    if (context.refused)
        return context.refusal.text;
    MEMOSA = 0;
    store64(&MEMOSAD, 0);
    for (bool &b : MEMOSB)
        b = false;
    publish::refresh();
    log::control("reset", by, nullptr, "");
    return "";
}

}   // namespace lab

using namespace lab;

#if defined(_WIN32)
#define LAB_EXPORT extern "C" __attribute__((dllexport))
#else
#define LAB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

LAB_EXPORT const char *fantomio_lab_status(void)
{
    static char status[16384];
    Out o(status, sizeof status);
    o.put("{\"build\":\"lab\",\"platform\":");
    o.put_json(PLATFORM);
    o.put(",\"version\":");
    o.put_json(FANTOMIO_PROJECT_VERSION);
    o.put(",\"refused\":");
    if (context.refused) {
        o.put_json(context.refusal.text);
        o.put(",\"settings\":null");
    } else {
        o.put("null,\"settings\":");
        char settings[8192];
        settings_json(context.settings, settings, sizeof settings);
        o.put(settings);
    }
    char clock[CLOCK_TEXT];
    clock_text(clock);
    o.put(",\"clock\":");
    o.put_json(clock);
    o.put(",\"log\":");
    if (log::on())
        o.put_json(log::path());
    else
        o.put("null");
    o.put(",\"view\":");
    o.put(publish::on() ? "true" : "false");
    o.put('}');
    o.close();
    return status;
}

LAB_EXPORT const char *fantomio_lab_reset(void) { return control_reset("host"); }

LAB_EXPORT const char *fantomio_lab_clock(const char *command)
{
    return control_clock(command, "host");
}

LAB_EXPORT const char *fantomio_lab_log(const char *file)
{
    if (context.refused)
        return context.refusal.text;
    if (!file || !file[0]) {
        if (log::on()) {
            log::control("log", "host", nullptr, "");
            log::close();
        }
        update_active();
        return "";
    }
    static char answer[REASON_BYTES + 1100];
    char why[REASON_BYTES];
    if (log::open(file, "fantomio_lab_log", why, sizeof why))
        return update_active() ? "" : GATE_REFUSED;
    Out o(answer, sizeof answer);
    o.put("the log file \"");
    o.put(file);
    o.put("\" cannot be opened for appending: ");
    o.put(why);
    o.put('.');
    o.close();
    log::control("log", "host", file, answer);
    return answer;
}
