// The export directory: every name, nothing more, aliases, bytes popped.
// The lab DLL (FANTOMIO_EXPECT_LAB=1) has its control functions beside
// them; the DLL has none.
#include <stdlib.h>

#include <string>
#include <map>

#include "tests/host/invoke.h"

/* Names and addresses straight from the loaded module's export directory. */
static std::map<std::string, DWORD> export_directory(HMODULE dll, std::string *module_name)
{
    std::map<std::string, DWORD> names;
    // A module handle is the address the image is mapped at, and every offset in its headers
    // counts from there.
    const BYTE *base = (const BYTE *)dll;
    const IMAGE_NT_HEADERS *nt =
        (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &d = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const IMAGE_EXPORT_DIRECTORY *ex = (const IMAGE_EXPORT_DIRECTORY *)(base + d.VirtualAddress);
    const DWORD *fn = (const DWORD *)(base + ex->AddressOfFunctions);
    const DWORD *nm = (const DWORD *)(base + ex->AddressOfNames);
    // Runs parallel to the names: entry i is the index of name i in the function table, which need
    // not be i itself.
    const WORD *ord = (const WORD *)(base + ex->AddressOfNameOrdinals);
    for (DWORD i = 0; i < ex->NumberOfNames; ++i)
        names[(const char *)(base + nm[i])] = fn[ord[i]];
    *module_name = (const char *)(base + ex->Name);
    return names;
}

void test_exports(void)
{
    HMODULE dll = load_fantomio();
    std::string module;
    std::map<std::string, DWORD> dir = export_directory(dll, &module);
    CHECK(module == "FANTOMIO.dll", "module name in the export directory is \"%s\"",
          module.c_str());

    // Used as a set; the zero values mean nothing.
    std::map<std::string, DWORD> want;
    for (const ExpectedExport &e : EXPECTED) {
        want[e.name] = 0;
        if (e.alias)
            want[e.alias] = 0;
    }
    // A name listed twice in the table counts once here. The lab functions must join only after
    // this count.
    CHECK(want.size() == 149, "%u names in expected.h, expected the 149 documented",
          (unsigned)want.size());
    const char *lab = getenv("FANTOMIO_EXPECT_LAB");
    bool lab_build = lab && !strcmp(lab, "1");
    for (const char *name : LAB_FUNCTIONS) {
        if (lab_build)
            want[name] = 0;
        else
            CHECK(!dir.count(name), "%s is exported: a function of the lab build", name);
    }
    // Checked in both directions, so that a missing name and a surplus one are each reported by
    // name.
    for (const auto &w : want)
        CHECK(dir.count(w.first), "%s is not exported", w.first.c_str());
    for (const auto &d : dir)
        CHECK(want.count(d.first), "%s is exported but not expected", d.first.c_str());
    CHECK(dir.size() == want.size(), "%u names exported, expected the %u documented",
          (unsigned)dir.size(), (unsigned)want.size());

    // Both names are looked up first because dir[] would insert a missing one with address 0, and
    // two missing names would then compare equal.
    for (const ExpectedExport &e : EXPECTED)
        if (e.alias && dir.count(e.alias) && dir.count(e.name))
            CHECK(dir[e.alias] == dir[e.name], "%s is at RVA 0x%08lX, expected 0x%08lX, that of %s",
                  e.alias, (unsigned long)dir[e.alias], (unsigned long)dir[e.name], e.name);

    for (const char *name : ABSENT)
        CHECK(GetProcAddress(dll, name) == NULL, "%s must not be exported", name);

    /* Every entry point pops what its family says, and leaves the x87 stack
       empty once its result is taken.  Benign arguments: channel 0, the
       text "0", a pointer to 0.0. */
    static const double zero = 0.0;
    for (const ExpectedExport &e : EXPECTED) {
        g_context = e.name;
        // Two slots are enough only while no signature takes more than two arguments.
        uint64_t argv[2];
        // The plain 0 serves integers, doubles and singles alike, since 0.0 has all bits clear.
        for (int i = 0; e.args[i]; ++i)
            argv[i] = e.args[i] == 't' ? T("0") : e.args[i] == 'p' ? P(&zero) : 0;
        const void *fn = (const void *)GetProcAddress(dll, e.name);
        // Its absence has already failed a check above; calling a null address would end the run.
        if (!fn)
            continue;
        Result r = invoke(fn, e, argv);
        char args[64];
        // What the callee really popped is held against the rule for its family: a wrong count
        // would shift the stack of an ordinary host.
        CHECK(r.popped == expected_pop(e), "%s(%s) popped %d bytes, expected %d", e.name,
              args_text(e, argv, args, sizeof args), r.popped, expected_pop(e));
        // Each of the eight x87 registers has a two-bit tag, and 3 means empty, so 0xFFFF is eight
        // empty registers. A value left behind by each call would fill the stack after eight
        // calls.
        CHECK(r.tags == 0xFFFF,
              "%s(%s): x87 tag word 0x%04X after the call, expected 0xFFFF (the stack left empty)",
              e.name, args, r.tags);
    }
    g_context = "";
    FreeLibrary(dll);
}
