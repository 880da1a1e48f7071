// libFuzzer target of the number texts (tools/fuzz.sh builds and runs it).
//
// Each input is read as a text of its own length, and as a host's
// zero-terminated argument: copied into a heap block of exactly its size,
// with no terminator at all once it is 256 bytes or more, so that a read
// past the 256th byte lands outside the block.  The values read, and the
// first eight bytes taken as a double, must have number texts of 22 or 23
// characters in the device's layout that read back as nearly the same value.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fp/bits.h"
#include "numtext/numtext.h"

namespace {

[[noreturn]] void fail(const char *what, uint64_t x, const char *text)
{
    std::fprintf(stderr, "numtext: %s: 0x%016llx (%.17g) text \"%s\"\n", what,
                 (unsigned long long)x, double_of(x), text);
    std::abort();
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

/* t is laid out as a number text: blanks to fill, "-" or a blank, a digit,
   ".", 13 to 15 digits, "E", a sign and three digits; 22 characters, or 23
   with 15 digits after the point. */
bool laid_out(const char *t, size_t n)
{
    size_t i = 0;
    while (i < n && t[i] == ' ')
        i++;
    if (i < n && t[i] == '-')
        i++;
    else if (i == 0)
        return false; /* no place for the sign */
    if (i + 2 > n || !is_digit(t[i]) || t[i + 1] != '.')
        return false;
    i += 2;
    size_t digits = 0;
    for (; i < n && is_digit(t[i]); i++)
        digits++;
    return digits >= 13 && digits <= 15 && n == (digits == 15 ? 23u : 22u) && i + 5 == n &&
           t[i] == 'E' && (t[i + 1] == '+' || t[i + 1] == '-') && is_digit(t[i + 2]) &&
           is_digit(t[i + 3]) && is_digit(t[i + 4]);
}

void check_text(uint64_t x)
{
    char t[CHAINE_MAX];
    const size_t n = CHAINEDENOMBRE(x, t);
    if (n != 22 && n != 23)
        fail("text length not 22 or 23", x, t);
    if (std::strlen(t) != n)
        fail("text length not as returned", x, t);
    const double d = double_of(x);
    if (std::isnan(d) || std::isinf(d)) {
        const char *word = std::isnan(d) ? "Nan" : d > 0 ? "+Inf" : "-Inf";
        if (n != 22 || std::strspn(t, " ") != 22 - std::strlen(word) ||
            std::strcmp(t + 22 - std::strlen(word), word) != 0)
            fail("wrong text for a NaN or an infinity", x, t);
        return;
    }
    if (!laid_out(t, n))
        fail("text not in the number layout", x, t);
    const double y = double_of(NOMBREDECHAINE(t, n));
    if (std::fabs(d) > 1.7976931348623e308)
        return; /* the text may lie beyond the largest double */
    if (std::signbit(y) != std::signbit(d) ||
        !(std::fabs(y - d) <= 1e-14 * std::fabs(d) + 0x1p-1074))
        fail("text does not read back", x, t);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *ch = reinterpret_cast<const char *>(data);
    const uint64_t read = NOMBREDECHAINE(ch, size);

    /* The same bytes as a host's argument. */
    char *z = static_cast<char *>(std::malloc(size < 256 ? size + 1 : size));
    std::memcpy(z, data, size);
    if (size < 256)
        z[size] = 0;
    const uint64_t hosted = NOMBREDUTEXTE(z);
    const size_t len = strnlen(z, 256);
    const uint64_t expected = len == 256 ? 0 : NOMBREDECHAINE(z, len);
    std::free(z);
    if (hosted != expected)
        fail("host text read otherwise than its characters", hosted, "");

    check_text(read);
    check_text(hosted);
    if (size >= 8) {
        uint64_t x;
        std::memcpy(&x, data, 8);
        check_text(x);
    }
    return 0;
}
