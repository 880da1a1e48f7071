// The fixtures that the native build checks too: through the DLL's
// stdsadstr and _csadstr each text must read as the same double (seen in
// rsad) and come back as the same number text, under the host's default
// floating-point state, under a Pascal-style one, and under the MXCSR
// rounding down, and toward zero with every exception unmasked (a 64-bit
// host's rounding state), the x87 left at 53-bit precision.  The fixture of the
// library (numtext.tsv) gives every text's number text; the known readings
// (known-readings.tsv) give it where the known texts have its double.
#include <stdlib.h>

#include <map>
#include <string>

#include "tests/host/harness.h"
#include "tests/fixtures/known.h"

typedef const char *(__stdcall *SadStd)(const char *, const char *);
typedef const char *(__cdecl *SadCdc)(const char *, const char *);
typedef double(__attribute__((regparm(1))) * RsadReg)(int);

namespace {

SadStd stdsadstr;
SadCdc csadstr;
RsadReg rsad;

/* text written to the double output through both names: it must read as
   bits and, where want is given, come back as that number text. */
void check_text(const std::string &text, uint64_t bits, const char *want)
{
    g_context = text.c_str();
    // clang-format off
    static const struct { uint16_t cw; uint32_t mxcsr; bool by_cdecl; } STATES[] = {
        {0x027F, 0x1F80, false}, {0x1332, 0x1F80, true}, {0x027F, 0x3F80, false}, {0x027F, 0x6000, true},
    };
    // clang-format on
    for (const auto &s : STATES) {
        uint16_t cw = s.cw;
        const char *name = s.by_cdecl ? "_csadstr" : "stdsadstr";
        set_cw(cw);
        set_mxcsr(s.mxcsr);
        const char *got = s.by_cdecl ? csadstr("0", text.c_str()) : stdsadstr("0", text.c_str());
        uint64_t read = dbits(rsad(0));
        set_mxcsr(0x1F80);
        set_cw(0x027F);
        if (want)
            CHECK(got && !strcmp(want, got),
                  "%s(\"0\", text) under cw 0x%04X, MXCSR 0x%04X gave %s, expected \"%s\"", name,
                  cw, (unsigned)s.mxcsr, quoted(got).c_str(), want);
        CHECK(read == bits,
              "%s(\"0\", text) under cw 0x%04X, MXCSR 0x%04X: rsad(0) is %016llx, expected %016llx",
              name, cw, (unsigned)s.mxcsr, (unsigned long long)read, (unsigned long long)bits);
    }
}

}   // namespace

void test_fixture(void)
{
    HMODULE dll = load_fantomio();
    stdsadstr = (SadStd)entry(dll, "stdsadstr");
    csadstr = (SadCdc)entry(dll, "_csadstr");
    rsad = (RsadReg)entry(dll, "rsad");
    const char *path = getenv("FANTOMIO_FIXTURE");
    FILE *f = path ? fopen(path, "r") : NULL;
    CHECK(f != NULL, "cannot open the fixture %s", path ? path : "(FANTOMIO_FIXTURE unset)");
    if (!f || !stdsadstr || !csadstr || !rsad)
        return;

    char line[512];
    int n = 0;
    while (fgets(line, sizeof line, f)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1);
        if (t2 == std::string::npos)
            continue;
        std::string text = l.substr(0, t1), want = l.substr(t2 + 1);
        uint64_t bits = strtoull(l.substr(t1 + 1, 16).c_str(), NULL, 16);
        check_text(text, bits, want.c_str());
        ++n;
    }
    fclose(f);
    g_context = "";
    CHECK(n > 0, "the fixture is empty");

    /* The known readings, but those with a zero byte inside, which a host's
       text cannot carry. */
    const char *dir = getenv("FANTOMIO_KNOWN_DIR");
    CHECK(dir != NULL, "FANTOMIO_KNOWN_DIR unset");
    if (dir) {
        std::map<uint64_t, std::string> text_of;
        for (const known::Text &t : known::texts(dir))
            text_of[t.x] = t.text;
        for (const known::Reading &r : known::readings(dir)) {
            if (r.text.find('\0') != std::string::npos)
                continue;
            auto t = text_of.find(r.x);
            check_text(r.text, r.x, t == text_of.end() ? NULL : t->second.c_str());
        }
        g_context = "";
    }
    FreeLibrary(dll);
}
