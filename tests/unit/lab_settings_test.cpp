// The lab's settings parser and its instants: what each value gives, and
// the one sentence of each refusal.
#include <gtest/gtest.h>

#include <string>

#include "lab/instant.h"
#include "lab/settings.h"

namespace {

using namespace lab;

// What one parse gave. why is empty on success and holds the refusal's sentence otherwise.
struct Parsed {
    bool ok;
    Settings s;
    std::string why;
};

// Runs the parser on inputs built by hand, so the tests depend neither on the process environment
// nor on a file on disk. env lists only the keys to set, and a null file stands for no settings
// file.
Parsed parse(std::initializer_list<std::pair<Key, const char *>> env, const char *file = nullptr,
             bool view_platform = true)
{
    // The empty braces clear every field, so a key missing from env counts as not set.
    Inputs in{};
    for (auto &[k, v] : env)
        in.env[k] = v;
    in.file = file;
    in.file_size = file ? strlen(file) : 0;
    // The same path is given even without a file. It shows up in the refusals about file lines,
    // and its folder is the base for a relative log name.
    in.file_path = "C:\\lab\\FANTOMIO.lab";
    in.view_platform = view_platform;
    // Static, so one object serves all calls and keeps what the previous call left in it. The
    // result is copied into Parsed before the next call writes to it again.
    static Settings s;
    Reason why;
    bool ok = parse_settings(in, s, why);
    return Parsed{ok, s, ok ? "" : why.text};
}

// The expected instants of the tables below. Fields left out are zero, so at(2026, 12, 25, 10) is
// ten o'clock exactly. A date that instant_of refuses is reported as a test failure, but the
// helper still returns.
Instant at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    Instant t = -1;
    EXPECT_TRUE(instant_of(ClockReading{(uint16_t)y, (uint16_t)mo, (uint16_t)d, (uint16_t)h,
                                        (uint16_t)mi, (uint16_t)s, (uint16_t)ms},
                           t));
    return t;
}

TEST(LabInstant, RoundTripsEveryDayOfTheRange)
{
    /* Each day from 0001-01-01 to 9999-12-31, one instant apart, back to
       the same fields; consecutive days are consecutive day numbers. */
    int64_t day = 0;
    for (int y = 1; y <= 9999; y++)
        for (int m = 1; m <= 12; m++)
            for (int d = 1; d <= month_length(y, m); d++, day++) {
                // 45296789 ms is 12:34:56.789: 43200000 + 2040000 + 56000 + 789. With every time
                // field nonzero, a mix-up between day and time shows in the fields read back.
                Instant t = day * MS_PER_DAY + 45296789;
                ClockReading r = reading_of(t);
                // ASSERT rather than EXPECT: the loop covers more than 3.6 million days, and one
                // wrong month length would otherwise report nearly all of them.
                ASSERT_EQ(days_of_date(y, m, d), day) << y << "-" << m << "-" << d;
                ASSERT_TRUE(r.year == y && r.month == m && r.day == d && r.hour == 12 &&
                            r.minute == 34 && r.second == 56 && r.milli == 789)
                    << y << "-" << m << "-" << d;
            }
    // After the loop day is the number of days in the range, so day * MS_PER_DAY is the first
    // instant past it and the one before must be INSTANT_MAX.
    EXPECT_EQ(day * MS_PER_DAY - 1, INSTANT_MAX);
}

TEST(LabInstant, TextAndEdges)
{
    char t[INSTANT_TEXT];
    format_instant(at(2024, 2, 29, 23, 59, 59, 999), t);
    EXPECT_STREQ(t, "2024-02-29T23:59:59.999");
    format_instant(INSTANT_MAX + 5, t); /* kept within the range */
    EXPECT_STREQ(t, "9999-12-31T23:59:59.999");
    // The lower end is kept in range too: a negative instant gives the text of instant 0, the
    // start of day 0.
    format_instant(-5, t);
    EXPECT_STREQ(t, "0001-01-01T00:00:00.000");

    // clang-format off
    const struct { const char *text; bool ok; Instant want; } CASES[] = {
        {"2026-12-25T10:00:00.000", true,  at(2026, 12, 25, 10)},
        {"2026-12-25T10:00:00",     true,  at(2026, 12, 25, 10)},
        {"2026-12-25 10:00:00.5",   true,  at(2026, 12, 25, 10, 0, 0, 500)},
        {"2026-12-25T10:00:00.05",  true,  at(2026, 12, 25, 10, 0, 0, 50)},
        {"2024-02-29T00:00:00",     true,  at(2024, 2, 29)},
        {"2023-02-29T00:00:00",     false, 0},   /* not a leap year */
        {"1900-02-29T00:00:00",     false, 0},
        {"2026-12-25T24:00:00",     false, 0},
        {"2026-12-25T10:00:60",     false, 0},
        {"2026-12-25T10:00:00.1234", false, 0},
        {"2026-12-25T10:00:00.",    false, 0},
        {"0000-01-01T00:00:00",     false, 0},
        {"2026-12-25",              false, 0},
        {"2026-1-25T10:00:00",      false, 0},
    };
    // clang-format on
    for (const auto &c : CASES) {
        Instant t = -1;
        // The digits after the point are a decimal fraction of a second, not a count of
        // milliseconds: ".5" is 500 ms and ".05" is 50 ms. One to three digits are taken; none or
        // four are refused.
        EXPECT_EQ(parse_instant(c.text, strlen(c.text), t), c.ok) << c.text;
        // A refused text promises nothing about t, so the value is compared only for accepted
        // ones.
        if (c.ok) {
            EXPECT_EQ(t, c.want) << c.text;
        }
    }
}

TEST(LabSettings, DefaultsWhenNothingIsSet)
{
    Parsed p = parse({});
    ASSERT_TRUE(p.ok) << p.why;
    EXPECT_STREQ(p.s.log, "");
    EXPECT_FALSE(p.s.only_set);
    EXPECT_EQ(p.s.log_max, 0u);
    EXPECT_EQ(p.s.clock.kind, CLOCK_SYSTEM);
    EXPECT_FALSE(p.s.view);
    char json[2048];
    settings_json(p.s, json, sizeof json);
    // Settings without a value print null, while the clock and the view print the default in
    // force. The whole text is compared, so the order of the keys and the spacing are part of the
    // check.
    EXPECT_STREQ(json, "{\"FANTOMIO_LOG\":{\"value\":null,\"from\":\"default\"},"
                       "\"FANTOMIO_LOG_ONLY\":{\"value\":null,\"from\":\"default\"},"
                       "\"FANTOMIO_LOG_MAX\":{\"value\":null,\"from\":\"default\"},"
                       "\"FANTOMIO_CLOCK\":{\"value\":\"system\",\"from\":\"default\"},"
                       "\"FANTOMIO_VIEW\":{\"value\":\"off\",\"from\":\"default\"}}");
}

TEST(LabSettings, Values)
{
    Parsed p = parse({{KEY_LOG, "run.jsonl"},
                      {KEY_LOG_ONLY, "ead, stdsadstr,P$FANTOMIO_CEA$LONGINT$$LONGINT"},
                      {KEY_LOG_MAX, "64k"},
                      {KEY_CLOCK, "step:2026-12-31T23:59:59.999,1ms"},
                      {KEY_VIEW, "on"}});
    ASSERT_TRUE(p.ok) << p.why;
    EXPECT_STREQ(p.s.log, "run.jsonl"); /* from the environment: as given */
    // The k is 1024: 64 * 1024 = 65536.
    EXPECT_EQ(p.s.log_max, 65536u);
    EXPECT_EQ(p.s.clock.kind, CLOCK_STEP);
    EXPECT_EQ(p.s.clock.at, at(2026, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(p.s.clock.ms, 1);
    EXPECT_TRUE(p.s.view);
    /* ead is an operation: its three forms; stdsadstr and the alias of _cea
       name one export each. */
    std::string logged;
    // Collects the names in the order of the export table, not of the setting, which is why _cea
    // comes first although its alias is last in the list. Each name is followed by a blank, hence
    // the one at the end.
    for (int r = 0; r < table_view::EXPORT_COUNT; r++)
        if (logged_row(p.s, r))
            logged += std::string(table_view::EXPORTS[r].name) + " ";
    EXPECT_EQ(logged, "_cea ead stdead _cead stdsadstr ");

    // clang-format off
    const struct { const char *text; ClockKind kind; Instant at; int64_t ms; const char *format; } CLOCKS[] = {
        {"system",                         CLOCK_SYSTEM, 0, 0, "system"},
        {"frozen:2026-12-25T10:00:00.000", CLOCK_FROZEN, at(2026, 12, 25, 10), 0, "frozen:2026-12-25T10:00:00.000"},
        {"start:2024-02-28T23:59:59",      CLOCK_START,  at(2024, 2, 28, 23, 59, 59), 0, "start:2024-02-28T23:59:59.000"},
        {"offset:+3600s",                  CLOCK_OFFSET, 0, 3600000, "offset:+3600000ms"},
        {"offset:-90min",                  CLOCK_OFFSET, 0, -5400000, "offset:-5400000ms"},
        {"step:2026-01-01T00:00:00,250ms", CLOCK_STEP,   at(2026, 1, 1), 250, "step:2026-01-01T00:00:00.000,250ms"},
        {"step:2026-01-01T00:00:00,1d",    CLOCK_STEP,   at(2026, 1, 1), 86400000, "step:2026-01-01T00:00:00.000,86400000ms"},
    };
    // clang-format on
    for (const auto &c : CLOCKS) {
        Parsed q = parse({{KEY_CLOCK, c.text}});
        ASSERT_TRUE(q.ok) << c.text << ": " << q.why;
        EXPECT_EQ(q.s.clock.kind, c.kind) << c.text;
        // Fields that a kind does not use must be 0, as the table has them: at for system and
        // offset, ms for system, frozen and start.
        EXPECT_EQ(q.s.clock.at, c.at) << c.text;
        EXPECT_EQ(q.s.clock.ms, c.ms) << c.text;
        char f[CLOCK_TEXT];
        format_clock(q.s.clock, f);
        // The text written back is in one normal form, not the one given: durations come out in
        // milliseconds, so -90min becomes -5400000ms (90 * 60 * 1000), and instants always get
        // three decimals.
        EXPECT_STREQ(f, c.format);
    }
    EXPECT_EQ(parse({{KEY_LOG_MAX, "10MB"}}).s.log_max, 10u << 20);
    EXPECT_EQ(parse({{KEY_LOG_MAX, "4096"}}).s.log_max, 4096u);
    // off is accepted even where the view is not available; EachRefusalSaysWhy checks that on is
    // refused there.
    EXPECT_FALSE(parse({{KEY_VIEW, "off"}}, nullptr, false).s.view);
}

TEST(LabSettings, FileAndEnvironment)
{
    // One file with the variations the parser must accept: a UTF-8 byte order mark, a comment, a
    // blank line, blanks before a key and around the equals sign, and both CRLF and LF line ends.
    const char *file = "\xEF\xBB\xBF# lab settings\r\n"
                       "FANTOMIO_LOG = logs/run.jsonl\r\n"
                       "\r\n"
                       "  FANTOMIO_CLOCK=frozen:2026-12-25T10:00:00\r\n"
                       "FANTOMIO_VIEW=on\n";
    Parsed p = parse({{KEY_VIEW, "off"}}, file);
    ASSERT_TRUE(p.ok) << p.why;
    /* A relative name in the file is taken from the file's folder; the
       environment wins over the file. */
    EXPECT_STREQ(p.s.log, "C:\\lab\\logs/run.jsonl");
    EXPECT_EQ(p.s.from[KEY_LOG], FROM_FILE);
    EXPECT_EQ(p.s.clock.kind, CLOCK_FROZEN);
    EXPECT_FALSE(p.s.view);
    EXPECT_EQ(p.s.from[KEY_VIEW], FROM_ENVIRONMENT);
    EXPECT_EQ(p.s.from[KEY_LOG_MAX], FROM_DEFAULT);
    // Names that start with a drive or a slash are already absolute, so the file's folder is not
    // added.
    EXPECT_STREQ(parse({}, "FANTOMIO_LOG=D:\\x.jsonl\n").s.log, "D:\\x.jsonl");
    EXPECT_STREQ(parse({}, "FANTOMIO_LOG=/tmp/x.jsonl\n").s.log, "/tmp/x.jsonl");
}

TEST(LabSettings, EachRefusalSaysWhy)
{
    // clang-format off
    const struct { Key key; const char *env; const char *file; const char *why; } CASES[] = {
        {KEY_CLOCK, "frozen:2026-13-01T00:00:00", nullptr,
         "FANTOMIO_CLOCK \"frozen:2026-13-01T00:00:00\" (environment): not an instant after the colon"},
        {KEY_CLOCK, "later", nullptr,
         "FANTOMIO_CLOCK \"later\" (environment): not a clock setting: give system, frozen:T, start:T, offset:+D or step:T,D."},
        {KEY_CLOCK, "offset:3600s", nullptr, "(environment): not an offset after the colon"},
        {KEY_CLOCK, "offset:+3600", nullptr, "not an offset after the colon"},
        {KEY_CLOCK, "step:2026-01-01T00:00:00", nullptr, "not step:T,D"},
        {KEY_CLOCK, "step:2026-01-01T00:00:00,-1ms", nullptr, "not step:T,D"},
        {KEY_LOG_MAX, "10Q", nullptr, "FANTOMIO_LOG_MAX \"10Q\" (environment): not a size"},
        {KEY_LOG_MAX, "100", nullptr, "of at least 4096"},
        {KEY_LOG_ONLY, "ead,eadx", nullptr,
         "FANTOMIO_LOG_ONLY \"ead,eadx\" (environment): \"eadx\" is neither an export nor an operation of the DLL."},
        {KEY_LOG_ONLY, "ead,,ea", nullptr, "an empty name in the list"},
        {KEY_LOG_ONLY, "stdrsa", nullptr, "\"stdrsa\" is neither an export nor an operation"},
        {KEY_VIEW, "yes", nullptr, "FANTOMIO_VIEW \"yes\" (environment): give on or off."},
        {KEY_LOG, "", nullptr, "FANTOMIO_LOG \"\" (environment): an empty value"},
        {KEY_COUNT, nullptr, "FANTOMIO_CLOK=system\n",
         "C:\\lab\\FANTOMIO.lab line 1: unknown key \"FANTOMIO_CLOK\" (the keys are FANTOMIO_LOG,"},
        {KEY_COUNT, nullptr, "# a\nFANTOMIO_LOG=a\nFANTOMIO_LOG=b\n",
         "C:\\lab\\FANTOMIO.lab line 3: FANTOMIO_LOG is given twice (first on line 2)."},
        {KEY_COUNT, nullptr, "\n\nFANTOMIO_VIEW\n", "C:\\lab\\FANTOMIO.lab line 3: \"FANTOMIO_VIEW\" is not KEY=VALUE."},
        {KEY_COUNT, nullptr, "FANTOMIO_VIEW=maybe\n",
         "FANTOMIO_VIEW \"maybe\" (C:\\lab\\FANTOMIO.lab line 1): give on or off."},
        /* a bad value in the file refuses, though the environment would win */
        {KEY_VIEW, "on", "FANTOMIO_VIEW=maybe\n", "(C:\\lab\\FANTOMIO.lab line 1): give on or off."},
    };
    // clang-format on
    for (const auto &c : CASES) {
        // KEY_COUNT marks the rows that set nothing in the environment. The last row gives both
        // sources, to show that the file's value is checked even when it would be overridden.
        Parsed p = c.key == KEY_COUNT ? parse({}, c.file) : parse({{c.key, c.env}}, c.file);
        ASSERT_FALSE(p.ok) << (c.env ? c.env : c.file);
        // Searched for as a part, so a row may give just the telling piece of a long sentence. The
        // next check, on the final full stop, covers the end that such a row leaves out.
        EXPECT_NE(p.why.find(c.why), std::string::npos) << p.why;
        EXPECT_EQ(p.why.back(), '.') << p.why;
    }
    // Checked apart from the table because it needs view_platform false. The same setting is
    // accepted in Values, where it is true.
    Parsed native = parse({{KEY_VIEW, "on"}}, nullptr, false);
    ASSERT_FALSE(native.ok);
    EXPECT_EQ(native.why, "FANTOMIO_VIEW \"on\" (environment): the outside view is for the win32 "
                          "lab DLL only.");
}

TEST(LabSettings, ClockCommands)
{
    // clang-format off
    const struct { const char *text; bool ok; ClockVerb verb; } CASES[] = {
        {"freeze", true, VERB_FREEZE}, {" run ", true, VERB_RUN},
        {"set 2026-12-25T10:00:00", true, VERB_SET}, {"step 1ms", true, VERB_STEP},
        {"frozen:2026-12-25T10:00:00", true, VERB_SETTING}, {"system", true, VERB_SETTING},
        {"set", false, VERB_SET}, {"step 1", false, VERB_STEP}, {"halt", false, VERB_SETTING},
    };
    // clang-format on
    for (const auto &c : CASES) {
        ClockCommand cmd;
        Reason why;
        // A whole clock setting, such as system or frozen:T, is also a command and gives
        // VERB_SETTING. Blanks around a word are ignored, and a step needs a unit: "step 1" is
        // refused.
        EXPECT_EQ(parse_clock_command(c.text, strlen(c.text), cmd, why), c.ok) << c.text;
        if (c.ok) {
            // The verb in a refused row is only a filler, so it is compared for accepted commands
            // alone.
            EXPECT_EQ(cmd.verb, c.verb) << c.text;
        } else {
            EXPECT_EQ(std::string(why.text).back(), '.') << why.text;
        }
    }
}

}   // namespace
