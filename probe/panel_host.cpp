/*
 * The panel of a running lab host: its outside view, read at each tick,
 * and its command slot.  The outputs, the relays, the clock's setting,
 * the calls and the warnings are the host's, as its DLL published them.
 * The inputs are what the host would read now: the device's own code
 * (device/, compiled into the probe) turns the reading that the host's
 * clock stands at into the clock inputs, and gives the fixed ones, so the
 * panel makes no call in the host.  Once the host has exited, its last
 * state stays on the page.
 */
#include <windows.h>

#include <string.h>

#include <algorithm>
#include <deque>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/clock.h"
#include "device/device.h"
#include "exports/table_view.h"
#include "lab/settings.h"
#include "probe/output.h"
#include "probe/panel_model.h"
#include "probe/panel_values.h"
#include "probe/viewer.h"

namespace {

using lab_view::State;

/* How long a command may wait for the host's next call before the page
   is told that it waits, and how many of the last calls the page shows. */
constexpr int64_t ANSWER_MS = 2000;
constexpr int LAST_CALLS = 12;

/* The reading the device's clock inputs take in the probe. */
ClockReading g_reading;
ClockReading panel_reading() { return g_reading; }

lab::Instant system_instant()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    lab::Instant t = 0;
    lab::instant_of(ClockReading{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                 st.wMilliseconds},
                    t);
    return t;
}

/* The reading that the host's clock stands at now: the one its next
   clock input would take (docs/lab.md, The clock). */
lab::Instant stands_at(const lab_view::Clock &c, uint64_t frequency)
{
    switch (c.kind) {
    case lab::CLOCK_FROZEN: return c.at;
    case lab::CLOCK_START: {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        int64_t d = now.QuadPart - c.counter;
        int64_t f = frequency ? (int64_t)frequency : 1;
        return lab::instant_plus(c.at, d / f * 1000 + d % f * 1000 / f);
    }
    case lab::CLOCK_OFFSET: return lab::instant_plus(system_instant(), c.ms);
    case lab::CLOCK_STEP:
        if (c.ms && c.readings > (uint64_t)(lab::INSTANT_MAX / c.ms))
            return lab::INSTANT_MAX;
        return lab::instant_plus(c.at, (int64_t)c.readings * c.ms);
    default: return system_instant();
    }
}

std::string instant_text(lab::Instant t)
{
    char text[lab::INSTANT_TEXT];
    lab::format_instant(t, text);
    return text;
}

/* A text of the view: its bytes up to a zero or to n, each byte that is
   not printable ASCII as \xNN. */
std::string view_text(const char *s, size_t n)
{
    std::string t;
    for (size_t i = 0; i < n && s[i]; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c >= 0x20 && c < 0x7F) {
            t += (char)c;
        } else {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", c);
            t += esc;
        }
    }
    return t;
}

/* An argument or a result of the ring as the page shows it. */
std::string value_text(const lab_view::Value &v)
{
    char address[16];
    snprintf(address, sizeof address, "0x%08llX", (unsigned long long)v.bits);
    switch (v.kind) {
    case 'i': return std::to_string((int64_t)v.bits);
    case 'd': return double_text(v.bits);
    case 'f': return single_text((uint32_t)v.bits);
    case 't': {
        if (v.flags & lab_view::VALUE_NULL)
            return "(null)";
        std::string t = "\"" + view_text(v.text, lab_view::TEXT_BYTES) + "\"";
        if (v.flags & lab_view::VALUE_CUT)
            t += "... (" + std::to_string(v.length) + " bytes)";
        if (v.flags & lab_view::VALUE_UNENDED)
            t += " (no zero within 256 bytes)";
        return t;
    }
    case 'p':
    case 'P':
    case 'Q':
        if (v.flags & lab_view::VALUE_NULL)
            return "(null)";
        return std::string(address) + " -> " +
               (v.kind == 'Q' ? single_text((uint32_t)v.pointed) : double_text(v.pointed));
    default: return "";
    }
}

struct Input {
    const char *kind;
    int n;
    std::string name;
};

class HostPanel : public PanelModel {
  public:
    explicit HostPanel(DWORD pid);
    ~HostPanel() override;
    void tick() override;
    json state() override;
    void command(const json &c, PanelReply reply) override;

  private:
    void sample_inputs();
    json calls_json() const;
    json last_calls_json() const;
    void settle(const std::string &state, const std::string &answer, int status);

    DWORD pid_;
    HANDLE process_;         /* kept open: its exit code once it has exited */
    lab_view::Block *block_; /* the host's view, readable after its exit too */
    State state_ = {};
    std::vector<Input> inputs_;
    std::vector<std::string> relays_; /* their names */
    std::string title_, detail_, output_names_[2];
    json inputs_json_, binary_json_;
    std::string reading_;
    bool running_ = true;
    DWORD exit_code_ = 0;
    int64_t exited_at_ = 0;
    /* Calls per export over the last second: (time, calls) a tick. */
    std::deque<std::pair<int64_t, std::vector<uint64_t>>> history_;
    /* The command sent and waiting for the host's answer. */
    bool pending_ = false;
    uint32_t request_ = 0;
    PanelReply reply_;
    int64_t sent_at_ = 0;
    json last_command_;
};

HostPanel::HostPanel(DWORD pid) : pid_(pid)
{
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process_ || WaitForSingleObject(process_, 0) != WAIT_TIMEOUT)
        fail_with(EXIT_FAILED, "panel: no process %lu is running", pid);
    block_ = open_view(pid, true);
    if (!block_ || block_->pid != pid)
        fail_with(EXIT_FAILED,
                  "panel: process %lu is not a lab host with its view on: start it with the lab "
                  "build of FANTOMIO.dll and FANTOMIO_VIEW=on (the processes that have one: "
                  "fantomio-probe attach)",
                  pid);
    clock_source(panel_reading);
    title_ = titre();
    detail_ = detail();
    struct {
        const char *kind;
        const char *(*name)(int32_t);
    } const KINDS[] = {{"ea", nea}, {"ead", nead}, {"eb", neb}};
    for (const auto &k : KINDS)
        for (int n = 0; n < 64 && *k.name(n); n++)
            inputs_.push_back({k.kind, n, k.name(n)});
    for (int n = 0; n < 4; n++)
        relays_.push_back(nsb(n));
    output_names_[0] = nsa(0);
    output_names_[1] = nsad(0);
    last_command_ = nullptr;
}

HostPanel::~HostPanel()
{
    UnmapViewOfFile(block_);
    CloseHandle(process_);
}

/* The inputs at the reading the host's clock stands at, by the device's
   own code. */
void HostPanel::sample_inputs()
{
    const lab_view::Clock &c = state_.clock;
    lab::Instant t = stands_at(c, block_->qpc_frequency);
    g_reading = lab::reading_of(t);
    reading_ = instant_text(t);
    inputs_json_ = json::array();
    binary_json_ = json::array();
    for (const Input &in : inputs_) {
        if (!strcmp(in.kind, "eb")) {
            binary_json_.push_back({{"channel", in.n}, {"name", in.name}, {"on", eb(in.n) != 0}});
            continue;
        }
        json v;
        if (!strcmp(in.kind, "ea")) {
            v = int_json(ea(in.n));
        } else {
            f64 slot;
            v = double_json(f64_of_double(ead(in.n, slot)));
        }
        v.update({{"kind", in.kind},
                  {"channel", in.n},
                  {"name", in.name},
                  {"clock", clock_input(in.kind, in.n)}});
        inputs_json_.push_back(v);
    }
}

void HostPanel::tick()
{
    int64_t now = epoch_ms();
    if (running_ && WaitForSingleObject(process_, 0) != WAIT_TIMEOUT) {
        running_ = false;
        exited_at_ = now;
        if (!GetExitCodeProcess(process_, &exit_code_))
            exit_code_ = 0;
    }
    State s;
    if (lab_view::snapshot(block_, &s))
        state_ = s;
    if (running_ || inputs_json_.is_null())
        sample_inputs();

    history_.push_back(
        {now, std::vector<uint64_t>(state_.calls, state_.calls + block_->export_count)});
    while (history_.size() > 2 && now - history_[1].first >= 1000)
        history_.pop_front();

    if (!pending_)
        return;
    std::string answer;
    if (command_answer(block_, request_, &answer))
        settle(answer.empty() ? "applied" : "refused", answer, answer.empty() ? 200 : 409);
    else if (!running_)
        settle("refused", "the host exited before its next call", 409);
    else if (reply_ && now - sent_at_ >= ANSWER_MS) {
        /* The host makes no call: the command waits in the slot. */
        reply_({202, {{"ok", true}, {"pending", true}}});
        reply_ = nullptr;
    }
}

/* The command's end: the page's answer, if it still waits for one. */
void HostPanel::settle(const std::string &state, const std::string &answer, int status)
{
    pending_ = false;
    last_command_["state"] = state;
    last_command_["answer"] = answer;
    if (reply_)
        reply_(status == 200 ? PanelAnswer{200, {{"ok", true}}}
                             : refused(status, "the host's DLL refused it: " + answer));
    reply_ = nullptr;
}

json HostPanel::calls_json() const
{
    json list = json::array();
    const auto &[t1, c1] = history_.back();
    const auto &[t0, c0] = history_.front();
    double span = (double)(t1 - t0) / 1000;
    for (size_t row = 0; row < c1.size(); row++) {
        if (!c1[row])
            continue;
        double rate = span > 0.2 ? (double)(c1[row] - c0[row]) / span : 0;
        list.push_back({{"export", view_text(block_->names[row], lab_view::NAME_BYTES)},
                        {"total", c1[row]},
                        {"per_second", (int64_t)(rate + 0.5)}});
    }
    return list;
}

json HostPanel::last_calls_json() const
{
    const lab_view::Block &b = *block_;
    json list = json::array();
    /* The newest calls of the ring, each found by its number. */
    std::vector<const lab_view::Call *> ring;
    for (const lab_view::Call &c : state_.ring)
        if (c.seq && c.row < b.export_count)
            ring.push_back(&c);
    std::sort(ring.begin(), ring.end(),
              [](const lab_view::Call *x, const lab_view::Call *y) { return x->seq > y->seq; });
    if (ring.size() > LAST_CALLS)
        ring.resize(LAST_CALLS);
    for (const lab_view::Call *call : ring) {
        const lab_view::Call &c = *call;
        std::string name = view_text(b.names[c.row], lab_view::NAME_BYTES);
        std::vector<std::string> arg_names;
        if (const table_view::Export *e = table_view::find(name.c_str()))
            arg_names = table_view::argument_names(*e);
        json args = json::array();
        for (int i = 0; i < c.nargs && i < 2; i++)
            args.push_back({{"name", i < (int)arg_names.size() ? arg_names[i] : "?"},
                            {"text", value_text(c.args[i])}});
        json warnings = json::array();
        for (int k = 0; k < lab_view::WARNING_KINDS; k++)
            if (c.warnings >> k & 1)
                warnings.push_back(lab_view::WARNING_NAMES[k]);
        list.push_back({{"seq", c.seq},
                        {"us", c.us},
                        {"thread", c.thread},
                        {"export", name},
                        {"args", args},
                        {"result", value_text(c.result)},
                        {"warnings", warnings}});
    }
    return list;
}

json HostPanel::state()
{
    const lab_view::Block &b = *block_;
    const lab_view::Clock &c = state_.clock;
    json warnings = json::object();
    for (int k = 0; k < lab_view::WARNING_KINDS; k++)
        warnings[lab_view::WARNING_NAMES[k]] = state_.warnings[k];
    json relays = json::array();
    for (int n = 0; n < 4; n++)
        relays.push_back({{"channel", n}, {"name", relays_[n]}, {"on", state_.relays[n] != 0}});
    json outputs = json::array();
    outputs.push_back(int_json(state_.memosa));
    outputs.back().update({{"kind", "sa"}, {"channel", 0}, {"name", output_names_[0]}});
    outputs.push_back(double_json(state_.memosad));
    outputs.back().update({{"kind", "sad"}, {"channel", 0}, {"name", output_names_[1]}});
    json host = {{"pid", b.pid}, {"running", running_}};
    if (!running_)
        host.update({{"exit_code", exit_code_}, {"exited_at", exited_at_}});
    return {
        {"mode", "host"},
        {"time", epoch_ms()},
        {"dll", view_text(b.dll, lab_view::PATH_BYTES)},
        {"version", view_text(b.version_text, sizeof b.version_text)},
        {"title", title_},
        {"detail", detail_},
        {"host", host},
        {"inputs", inputs_json_},
        {"binary", binary_json_},
        {"outputs", outputs},
        {"relays", relays},
        {"clock",
         {{"setting", view_text(c.setting, sizeof c.setting)},
          {"kind", c.kind < 5 ? lab::CLOCK_WORDS[c.kind] : "?"},
          {"reading", reading_},
          {"reached", c.reached >= 0 ? json(instant_text(c.reached)) : json(nullptr)},
          {"readings", c.readings}}},
        {"calls", {{"total", state_.calls_total}, {"exports", calls_json()}}},
        {"warnings", warnings},
        {"last_calls", last_calls_json()},
        {"command", last_command_},
    };
}

/* {"command":"clock","text":"freeze"} (a clock command as
   fantomio_lab_clock takes it), {"command":"reset"}. */
void HostPanel::command(const json &c, PanelReply reply)
{
    auto name = c.find("command");
    bool clock = name != c.end() && *name == "clock";
    if (!clock && !(name != c.end() && *name == "reset"))
        return reply(refused(400, "unknown command " +
                                      (name == c.end() ? std::string("(none)") : name->dump()) +
                                      ": the panel of a host takes \"clock\" and \"reset\""));
    std::string text;
    if (clock) {
        auto t = c.find("text");
        if (t == c.end() || !t->is_string())
            return reply(refused(400, "clock: \"text\" is a clock command (freeze, run, set T, "
                                      "step D, or a setting)"));
        text = t->get<std::string>();
        if (text.size() >= sizeof block_->command.text)
            return reply(refused(400, "clock: the command is longer than " +
                                          std::to_string(sizeof block_->command.text - 1) +
                                          " bytes"));
        lab::ClockCommand parsed;
        lab::Reason why;
        if (!lab::parse_clock_command(text.data(), text.size(), parsed, why))
            return reply(refused(400, "clock: " + std::string(why.text)));
    }
    if (!running_)
        return reply(refused(409, "the host has exited"));
    if (pending_)
        return reply(refused(409, "a command waits for the host's next call"));
    if (!take_slot(block_, GetCurrentProcessId(), GetTickCount()))
        return reply(refused(409, "another reader of the view holds its command slot"));
    request_ = post_command(block_, clock ? lab_view::COMMAND_CLOCK : lab_view::COMMAND_RESET,
                            text.c_str());
    pending_ = true;
    reply_ = std::move(reply);
    sent_at_ = epoch_ms();
    last_command_ = {
        {"text", clock ? "clock " + text : "reset"}, {"state", "pending"}, {"answer", ""}};
}

}   // namespace

std::unique_ptr<PanelModel> host_panel(uint32_t pid)
{
    return std::make_unique<HostPanel>((DWORD)pid);
}
