// Works out the lab settings without the DLL, then loads the DLL and compares its answer.
// lab_command reads the arguments, check gathers the environment and the file beside the DLL,
// parses them and tries the log, and confirm completes the same Check with what the load showed;
// put_check prints it. A refusal found on the way is kept as text and does not stop the run,
// because the DLL is expected to refuse too.
#define __USE_MINGW_ANSI_STDIO 1
#include "probe/labcheck.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "lab/settings.h"
#include "probe/calls.h"
#include "probe/logread.h"
#include "probe/output.h"

namespace {

/* A variable's value, as the DLL reads it; false when it is not set. */
bool variable(const char *name, std::string &value)
{
    // GetEnvironmentVariableA returns 0 both for a missing variable and for other outcomes, and
    // only the last error tells them apart; it is cleared first so that an old error is not taken
    // for this call's.
    SetLastError(0);
    DWORD n = GetEnvironmentVariableA(name, 0, 0);
    if (n == 0) {
        value.clear();
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    std::vector<char> buf(n);
    // The first call counts the closing NUL and this one does not: for "abc", n is 4, then 3, so
    // value gets no stray NUL.
    n = GetEnvironmentVariableA(name, buf.data(), n);
    value.assign(buf.data(), n);
    return true;
}

/* The text of a file: 1 read, 0 there is none, -1 it cannot be read. */
int read_whole(const char *path, std::string &text, std::string &why)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return 0;
        why = system_message(e, path);
        return -1;
    }
    char buf[4096];
    DWORD got;
    BOOL ok;
    // The end of the file is a successful read of 0 bytes, a failure is ok false; both end the
    // loop. After a failure, text may hold the part already read.
    while ((ok = ReadFile(h, buf, sizeof buf, &got, 0)) && got)
        text.append(buf, got);
    // Taken before CloseHandle, which may change the last error.
    DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok)
        why = system_message(e, path);
    return ok ? 1 : -1;
}

/* Whether the log can be opened for appending, as the DLL opens it; a
   file that was not there is not left behind. */
bool log_opens(const char *path, std::string &why)
{
    HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        why = system_message(e, path) + " (error " + std::to_string(e) + ")";
        return false;
    }
    // With OPEN_ALWAYS a successful open still sets the last error: ERROR_ALREADY_EXISTS when the
    // file was there. It must be read before the handle is closed, or a log that existed could be
    // deleted.
    bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(h);
    if (made)
        DeleteFileA(path);
    return true;
}

struct Check {
    std::string dll, file; /* file: FANTOMIO.lab's path, "" when there is none */
    std::string refused;   /* why, "" when the settings are in force */
    Json settings;         /* as fantomio_lab_status gives them */
    std::string confirm;   /* what loading the DLL showed */
    // Stays false on every early return of confirm that does not set it, so an unclear answer
    // counts as disagreement.
    bool agrees = false;
};

/* The settings in force of a status or of settings_json, without the
   log's: the DLL was loaded with its own. */
Json without_log(Json s)
{
    // s is a copy, so the caller keeps its log entry. The test is needed because erasing a key
    // from a JSON value that is not an object throws.
    if (s.is_object())
        s.erase("FANTOMIO_LOG");
    return s;
}

void confirm(Check &c, const lab::Settings &st)
{
    /* The log goes to NUL for the load; the environment wins over the
       file. */
    std::string saved;
    bool had = variable("FANTOMIO_LOG", saved);
    // Refused settings are left as they are, log included, so that the DLL meets the same reason
    // to refuse. With no log set there is nothing to redirect.
    bool redirect = c.refused.empty() && st.log[0];
    if (redirect)
        SetEnvironmentVariableA("FANTOMIO_LOG", "NUL");
    HMODULE dll = LoadLibraryA(c.dll.c_str());
    // Saved at once, since restoring the variable below may change the last error.
    DWORD err = GetLastError();
    // A null value removes the variable, which puts back the state of one that was not set; an
    // empty one is restored as empty.
    if (redirect)
        SetEnvironmentVariableA("FANTOMIO_LOG", had ? saved.c_str() : 0);
    if (!dll) {
        c.confirm = "the lab DLL refused to load: " + system_message(err, c.dll.c_str()) +
                    " (error " + std::to_string(err) + ")";
        // A failed load confirms a refusal found here, and contradicts settings found good.
        c.agrees = !c.refused.empty();
        return;
    }
    typedef const char *(*Status)(void);
    Status status = (Status)(void *)GetProcAddress(dll, "fantomio_lab_status");
    if (!status) {
        c.confirm = c.dll + " is not the lab build: it has no fantomio_lab_status";
        FreeLibrary(dll);
        return;
    }
    // Copied into a string before FreeLibrary, after which a pointer into the DLL would no longer
    // be valid.
    std::string text = status();
    FreeLibrary(dll);
    // Parsed without exceptions: bad text gives a discarded value, tested next.
    Json s = Json::parse(text, nullptr, false);
    if (s.is_discarded() || !s.is_object()) {
        c.confirm = "fantomio_lab_status is not a JSON object: " + text;
        return;
    }
    if (!c.refused.empty()) {
        c.confirm = "the lab DLL loaded all the same: fantomio_lab_status says " + text;
        return;
    }
    // A missing "refused" reads as null here, and so counts as not refused.
    if (!s["refused"].is_null()) {
        c.confirm = "the lab DLL refused them: " + bytes_of(s["refused"].get<std::string>());
        return;
    }
    c.agrees = without_log(s["settings"]) == without_log(c.settings);
    c.confirm = c.agrees ? "the lab DLL loaded them: fantomio_lab_status agrees"
                         : "fantomio_lab_status gives other settings: " + s["settings"].dump();
}

Check check(const char *path)
{
    Check c;
    char full[MAX_PATH];
    if (!dll_file(path, full))
        fail_with(EXIT_FAILED,
                  "cannot find %s (looked for as the probe loads it: --dll, "
                  "FANTOMIO_DLL, else FANTOMIO.dll beside the probe and on the "
                  "loader's path)",
                  path);
    c.dll = full;
    // Keeps the last separator: "C:\io\FANTOMIO.dll" gives "C:\io\". With no separator, npos + 1
    // wraps to 0 and the folder is empty.
    std::string folder = c.dll.substr(0, c.dll.find_last_of("\\/") + 1);
    std::string file_path = folder + lab::SETTINGS_FILE, text, why;
    int file = read_whole(file_path.c_str(), text, why);

    // Owns the texts that in.env points to, so it must outlive the parsing and stay unchanged. A
    // null pointer means not set, which differs from set but empty.
    std::string env[lab::KEY_COUNT];
    lab::Inputs in{};
    for (int k = 0; k < lab::KEY_COUNT; ++k)
        in.env[k] = variable(lab::KEY_NAMES[k], env[k]) ? env[k].c_str() : nullptr;
    in.file = file > 0 ? text.data() : nullptr;
    in.file_size = text.size();
    in.file_path = file_path.c_str();
    in.view_platform = true;
    if (file != 0)
        c.file = file_path;

    static lab::Settings st; /* large: not on the stack */
    lab::Reason reason;
    // The first reason found is the one reported. The log is tried only once the settings have
    // parsed and name one.
    if (file < 0)
        c.refused = file_path + ": cannot be read: " + why;
    else if (!lab::parse_settings(in, st, reason))
        c.refused = reason.text;
    else if (std::string log_why; st.log[0] && !log_opens(st.log, log_why))
        c.refused = std::string("FANTOMIO_LOG \"") + st.log + "\" (" +
                    lab::FROM_WORDS[st.from[lab::KEY_LOG]] +
                    "): the log file cannot be opened for appending: " + log_why;
    // When refused, settings stays null, and the JSON output shows it so.
    if (c.refused.empty()) {
        static char json[lab::KEY_COUNT * (2 * lab::VALUE_BYTES + 64)];
        lab::settings_json(st, json, sizeof json);
        c.settings = Json::parse(json);
    }
    confirm(c, st);
    return c;
}

void put_check(const Check &c, Format f)
{
    if (f == Format::json) {
        Json j{{"dll", text_of_bytes(c.dll)},
               {"file", c.file.empty() ? Json() : Json(text_of_bytes(c.file))},
               {"refused", c.refused.empty() ? Json() : Json(text_of_bytes(c.refused))},
               {"settings", c.settings},
               {"confirmed", c.agrees},
               {"dll_says", text_of_bytes(c.confirm)}};
        put("%s\n", json_line(j).c_str());
        return;
    }
    put("%s, %s\n", c.dll.c_str(),
        c.file.empty() ? "no FANTOMIO.lab beside it" : ("with " + c.file).c_str());
    if (!c.refused.empty()) {
        put("refused: %s\n", c.refused.c_str());
    } else {
        put("the settings in force:\n");
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it) {
            const Json &v = it.value()["value"];
            // A string is shown as it is. For the three log keys any other value is put into
            // words, and for the rest it is shown as JSON.
            std::string shown = v.is_string()                     ? bytes_of(v.get<std::string>())
                                : it.key() == "FANTOMIO_LOG"      ? "(no log)"
                                : it.key() == "FANTOMIO_LOG_ONLY" ? "(every export)"
                                : it.key() == "FANTOMIO_LOG_MAX"  ? "(no cap)"
                                                                  : v.dump();
            put("  %-18s %-40s %s\n", it.key().c_str(), shown.c_str(),
                it.value()["from"].get<std::string>().c_str());
        }
    }
    put("%s\n", c.confirm.c_str());
}

}   // namespace

int lab_command(const char *path, int argc, const char *const *argv)
{
    if (argc < 1 || strcmp(argv[0], "check"))
        fail("lab: which command? (lab check [--format text|json])");
    Format f = Format::text;
    for (int i = 1; i < argc; ++i) {
        const char *v = 0;
        // Both "--format=json" and "--format json" are taken, and the last one given wins. A final
        // "--format" with no value falls through to the unknown argument message.
        if (!strncmp(argv[i], "--format=", 9))
            v = argv[i] + 9;
        else if (!strcmp(argv[i], "--format") && i + 1 < argc)
            v = argv[++i];
        else
            fail("lab check: unknown argument '%s' (--format text|json)", argv[i]);
        if (strcmp(v, "text") && strcmp(v, "json"))
            fail("lab check: --format '%s' is not one of text, json", v);
        // The first letter is enough, as v is by now either text or json.
        f = v[0] == 'j' ? Format::json : Format::text;
    }
    Check c = check(path);
    put_check(c, f);
    flush_out();
    // A refusal that the DLL confirms still fails: agrees is then true, but the settings are not
    // in force.
    return c.refused.empty() && c.agrees ? 0 : EXIT_FAILED;
}
