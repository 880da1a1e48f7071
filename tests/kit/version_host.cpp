/*
 * The version resource of FANTOMIO.dll read back as a file manager reads
 * it, through GetFileVersionInfo: the fixed part (a DLL, its version
 * numbers) and the strings of its one translation.
 *   fantomio-version-host PATH-TO-FANTOMIO.dll VERSION [lab]
 * VERSION: the four numbers the resource must show, "1.0.0.0"; lab: the
 * lab build's, which says so (a special build, its description marked).
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

// Loads the DLL's version resource into one buffer, then compares in turn the fixed numbers, the
// translation, six strings and the SpecialBuild string with what VERSION and the optional lab
// argument call for. A mismatch is printed and counted but does not stop the later checks, so one
// run reports them all. The exit code is 2 for wrong arguments, 1 for an unreadable resource or a
// failed check, 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 3 && !(argc == 4 && !strcmp(argv[3], "lab"))) {
        printf("usage: fantomio-version-host PATH-TO-FANTOMIO.dll VERSION [lab]\n");
        return 2;
    }
    const char *path = argv[1], *version = argv[2];
    bool lab = argc == 4;
    unsigned v[4] = {0, 0, 0, 0};
    // VERSION serves twice: as numbers against the fixed part, and as text, character for
    // character, against FileVersion and ProductVersion.
    if (sscanf(version, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4) {
        printf("FAIL %s: not four numbers\n", version);
        return 2;
    }
    int passed = 0, failed = 0;
    DWORD handle = 0, size = GetFileVersionInfoSizeA(path, &handle);
    // VerQueryValueA hands back pointers into this buffer, so it must stay unchanged until the
    // last check. A resource over 8192 bytes counts as a failure.
    static char info[8192];
    if (!size || size > sizeof info || !GetFileVersionInfoA(path, 0, size, info)) {
        printf("FAIL %s: no version resource (error %lu)\n", path, GetLastError());
        return 1;
    }

    VS_FIXEDFILEINFO *fixed = 0;
    UINT len = 0;
    if (VerQueryValueA(info, "\\", (void **)&fixed, &len) && len >= sizeof *fixed &&
        fixed->dwSignature == 0xFEEF04BD && fixed->dwFileType == VFT_DLL &&
        fixed->dwFileVersionMS == (v[0] << 16 | v[1]) &&
        fixed->dwFileVersionLS == (v[2] << 16 | v[3]) &&
        fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
        fixed->dwProductVersionLS == fixed->dwFileVersionLS &&
        fixed->dwFileOS == VOS_NT_WINDOWS32 &&
        (fixed->dwFileFlags & fixed->dwFileFlagsMask) == (lab ? VS_FF_SPECIALBUILD : 0u))
        ++passed;
    else {
        ++failed;
        printf("FAIL the fixed file info is not that of %sDLL version %s\n",
               lab ? "the lab build of the " : "", version);
    }

    WORD *tr = 0;
    // The value is a pair of WORDs, hence the 4 bytes. 1200 is 0x04B0, so this pair is the
    // 040C04B0 in the string paths below.
    if (VerQueryValueA(info, "\\VarFileInfo\\Translation", (void **)&tr, &len) && len >= 4 &&
        tr[0] == 0x040C && tr[1] == 1200)
        ++passed;
    else {
        ++failed;
        printf("FAIL the translation is not French, Unicode (040C, 1200)\n");
    }

    const char *const STRINGS[][2] = {
#if defined(_WIN64) /* the 64-bit host reads the 64-bit DLL */
        {"FileDescription", "Appareil fictif (64 bits)"},
#else
        {"FileDescription", lab ? "Appareil fictif (lab)" : "Appareil fictif"},
#endif
        {"FileVersion", version},
        {"ProductName", "FANTOMIO"},
        {"ProductVersion", version},
        {"OriginalFilename", "FANTOMIO.dll"},
        {"InternalName", "FANTOMIO"},
    };
    for (const auto &s : STRINGS) {
        char key[96];
        snprintf(key, sizeof key, "\\StringFileInfo\\040C04B0\\%s", s[0]);
        // Stays null when the string is absent, which the message shows as (none).
        char *value = 0;
        if (VerQueryValueA(info, key, (void **)&value, &len) && value && !strcmp(value, s[1]))
            ++passed;
        else {
            ++failed;
            printf("FAIL %s: \"%s\", want \"%s\"\n", s[0], value ? value : "(none)", s[1]);
        }
    }
    char *special = 0;
    bool has =
        VerQueryValueA(info, "\\StringFileInfo\\040C04B0\\SpecialBuild", (void **)&special, &len) &&
        special && special[0];
    // With lab set, the first comparison lets only a present string through, so strncmp gets no
    // null pointer.
    if (has == lab && (!lab || !strncmp(special, "lab:", 4)))
        ++passed;
    else {
        ++failed;
        printf("FAIL SpecialBuild: \"%s\", want %s\n", has ? special : "(none)",
               lab ? "\"lab: ...\"" : "none");
    }
    printf("version resource: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
