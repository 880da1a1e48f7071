#define __USE_MINGW_ANSI_STDIO 1
#include "probe/logtext.h"

#include <stdio.h>

namespace {

std::string quoted(const std::string &bytes)
{
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += (char)c;
        } else if (c >= 0x20 && c < 0x7F) {
            s += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s + "\"";
}

/* A number as the log has it (the shortest decimal that reads back), or
   its text: NaN, Infinity, -Infinity. */
std::string number_text(const Json &v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::string text_of(const Json &j, const char *key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

}   // namespace

std::string value_text(const Json &v)
{
    std::string kind = text_of(v, "kind");
    auto value = v.find("value");
    if (value == v.end())
        return "?";
    if (kind == "text") {
        if (value->is_null())
            return "(null)";
        std::string s = quoted(bytes_of(value->get<std::string>()));
        if (v.value("ended", true) == false)
            s += "... (no zero within 256 bytes)";
        return s;
    }
    if (kind == "double*" || kind == "single*")
        return value->is_null() ? "(null)" : "&" + number_text(*value);
    return number_text(*value);
}

std::string event_text(const Json &line)
{
    std::string type = text_of(line, "type");
    if (type == "call") {
        std::string s = text_of(line, "export") + "(";
        bool first = true;
        for (const Json &a : line["args"]) {
            s += first ? "" : ", ";
            s += value_text(a);
            first = false;
        }
        s += ") -> " + value_text(line["result"]);
        if (line.value("sentinel", false))
            s += " (no such channel)";
        return s;
    }
    if (type == "control") {
        std::string command = text_of(line, "command"), answer = text_of(line, "answer");
        std::string s = command;
        if (command != "reset")
            s += " " + quoted(bytes_of(text_of(line, "text")));
        s += " (" + text_of(line, "by") + ")";
        if (!answer.empty())
            return s + " refused: " + bytes_of(answer);
        if (command == "clock")
            s += " -> " + text_of(line, "clock");
        return s;
    }
    if (type == "cap")
        return text_of(line, "text") + " (" + line.value("max", Json()).dump() + " bytes)";
    return type;
}

std::string time_text(int64_t us)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%lld.%06lld", (long long)(us / 1000000), (long long)(us % 1000000));
    return buf;
}

std::string warning_kinds(const Json &line)
{
    std::string s;
    auto w = line.find("warning");
    if (w == line.end() || !w->is_array())
        return s;
    for (const Json &x : *w)
        if (x.is_object()) {
            s += s.empty() ? "" : ", ";
            s += text_of(x, "kind");
        }
    return s;
}
