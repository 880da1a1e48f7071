/*
 * The soft front panel: the DLL that the probe loaded, as a host would
 * use it.  Every input and every output is read through the exports at
 * each tick; the page's writes go through the exports that write the
 * outputs (stdsa, stdsad, stdsb), and what the DLL reads back after them
 * is the answer.  The channels are those the DLL names.
 */
#include <string.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "probe/channels.h"
#include "probe/panel_model.h"
#include "probe/panel_values.h"

namespace {

struct Channel {
    const Series *series;
    int n;
    std::string name;
    Call read;
};

class SoftPanel : public PanelModel {
  public:
    SoftPanel();
    void tick() override;
    json state() override;
    void command(const json &c, PanelReply reply) override;

  private:
    json read_value(const Channel &c) const;
    PanelAnswer set(const json &c);
    PanelAnswer reset();

    std::vector<Channel> inputs_, outputs_;
    std::string title_, detail_;
    json sample_; /* the last tick's values */
};

std::vector<Channel> channels_of(const std::vector<Series> &series)
{
    std::vector<Channel> all;
    for (const Series &s : series)
        for (int n = 0, count = channels(s); n < count; ++n) {
            const char *name = text_of(invoke(prepare(export_of(s.name), n)));
            all.push_back({&s, n, name ? name : "", prepare(export_of(s.read), n)});
        }
    return all;
}

/* The write of channel n of output o, its value zero until it is read. */
Call write_call(const Series &o, int n)
{
    Call w = {};
    w.e = table_view::find(export_of(o.write));
    w.name = w.e->name;
    w.args[0].w[0] = (uint32_t)n;
    return w;
}

SoftPanel::SoftPanel()
{
    const char *t = text_of(invoke(prepare(export_of("titre"))));
    const char *d = text_of(invoke(prepare(export_of("detail"))));
    title_ = t ? t : "";
    detail_ = d ? d : "";
    inputs_ = channels_of(INPUTS);
    outputs_ = channels_of(OUTPUTS);
    for (const Series &o : OUTPUTS)
        entry(export_of(o.write)); /* exit status 1 now, not at the first write */
}

json SoftPanel::read_value(const Channel &c) const
{
    Result r = invoke(c.read);
    if (r.kind == 'i')
        return int_json((int32_t)r.eax);
    return double_json(bits_of(r.d));
}

void SoftPanel::tick()
{
    json inputs = json::array(), binary = json::array(), outputs = json::array(),
         relays = json::array();
    for (const Channel &c : inputs_) {
        json v = read_value(c);
        if (!strcmp(c.series->kind, "eb")) {
            binary.push_back({{"channel", c.n}, {"name", c.name}, {"on", v["value"] != 0}});
            continue;
        }
        v.update({{"kind", c.series->kind},
                  {"channel", c.n},
                  {"name", c.name},
                  {"clock", clock_input(c.series->kind, c.n)}});
        inputs.push_back(v);
    }
    for (const Channel &c : outputs_) {
        json v = read_value(c);
        if (!strcmp(c.series->kind, "sb")) {
            relays.push_back({{"channel", c.n}, {"name", c.name}, {"on", v["value"] != 0}});
            continue;
        }
        v.update({{"kind", c.series->kind}, {"channel", c.n}, {"name", c.name}});
        outputs.push_back(v);
    }
    sample_ = {{"inputs", inputs}, {"binary", binary}, {"outputs", outputs}, {"relays", relays}};
}

json SoftPanel::state()
{
    json s = {{"mode", "dll"},
              {"time", epoch_ms()},
              {"dll", g_dll_path},
              {"title", title_},
              {"detail", detail_}};
    s.update(sample_);
    return s;
}

/* {"command":"set","kind":"sa"|"sad"|"sb","channel":N,"value":V}, V as
   the probe's set reads it (a text), or a JSON number. */
PanelAnswer SoftPanel::set(const json &c)
{
    auto kind = c.find("kind");
    const Series *o = 0;
    if (kind != c.end() && kind->is_string())
        for (const Series &s : OUTPUTS)
            if (*kind == s.kind)
                o = &s;
    if (!o)
        return refused(400, "set: \"kind\" is one of \"sa\", \"sad\", \"sb\"");
    int count = channels(*o);
    auto channel = c.find("channel");
    if (channel == c.end() || !channel->is_number_integer())
        return refused(400, "set: \"channel\" is a whole number");
    if (*channel < 0 || *channel >= count)
        return refused(400, "set: the device has no " + std::string(o->label) + " " +
                                channel->dump() + " (it has 0 to " + std::to_string(count - 1) +
                                ")");
    auto value = c.find("value");
    std::string text;
    if (value != c.end() && value->is_string())
        text = value->get<std::string>();
    else if (value != c.end() && value->is_number())
        text = value->dump();
    else
        return refused(400, "set: \"value\" is a number, or a text as the probe's set reads it");

    Call w = write_call(*o, (int)*channel);
    std::string why;
    if (!read_arg(w.e->args[1], text.c_str(), &w.args[1], &why))
        return refused(400, "set: " + std::string(o->kind) + " " + channel->dump() + ": '" + text +
                                "' " + why);
    invoke(w);
    for (const Channel &ch : outputs_)
        if (ch.series == o && ch.n == *channel)
            return {200, {{"ok", true}, {"read", read_value(ch)}}};
    return {200, {{"ok", true}}};
}

/* Every output written back to zero, as after load. */
PanelAnswer SoftPanel::reset()
{
    for (const Channel &ch : outputs_)
        invoke(write_call(*ch.series, ch.n));
    return {200, {{"ok", true}}};
}

void SoftPanel::command(const json &c, PanelReply reply)
{
    auto name = c.find("command");
    if (name != c.end() && (*name == "set" || *name == "reset")) {
        PanelAnswer a = *name == "set" ? set(c) : reset();
        tick(); /* the state shows the write at once */
        return reply(a);
    }
    reply(refused(400, "unknown command " + (name == c.end() ? "(none)" : name->dump()) +
                           ": the soft panel takes \"set\" and \"reset\""));
}

}   // namespace

std::unique_ptr<PanelModel> soft_panel() { return std::make_unique<SoftPanel>(); }
