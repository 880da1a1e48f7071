/*
 * A differential corpus: inputs of the number texts with the answers the
 * MPFR model gives (tests/diff/model.h), written down by fantomio-corpus
 * on the build machine so that hosts which cannot build the model (a
 * win32 or 64-bit DLL under Wine) can be held against it.
 *
 * One file per part, in the build folder's corpus/:
 *   fixed.tsv         the known cases (tests/fixtures), the differential
 *                     tests' edge cases, and fallbacks.tsv: the inputs
 *                     that reach the fast paths' rarest exits;
 *   seed-SEED.tsv     COUNT random doubles, COUNT random texts and COUNT
 *                     texts of the classes hosts send, drawn from SEED as
 *                     diff_test draws them (tests/diff/draw.h).
 * The file "parts" beside them lists their names, one a line.  The seeds
 * and the count are settings of the build (FANTOMIO_CORPUS_SEEDS,
 * FANTOMIO_CORPUS_COUNT, cmake/corpus.cmake).
 *
 * Lines beginning with # are comments; the first says what made the file.
 * Every other line is one case, three fields separated by tabs:
 *
 *   TEXT    a text as a host passes it, quoted as in tests/fixtures/known.h
 *           (it ends at its first zero byte), or - for none;
 *   VALUE   the double TEXT reads as, 16 hexadecimal digits, or "open"
 *           where the device leaves the result to the library; for a line
 *           without TEXT, a double;
 *   NUMBER  the number text of VALUE, quoted, or - when VALUE is open.
 *
 * A case drawn as a double carries a TEXT that reads back as exactly that
 * double, where the model finds one, so that a host reaches both
 * conversions through the text entry points: sadstr("0", TEXT) answers
 * NUMBER and leaves VALUE in the output memory.  NaNs and infinities have
 * no such text.
 */
#ifndef FANTOMIO_TESTS_DIFF_CORPUS_H
#define FANTOMIO_TESTS_DIFF_CORPUS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/known.h"

namespace corpus {

struct Case {
    bool has_text;
    std::string text;
    bool open; /* VALUE and NUMBER left open */
    uint64_t value;
    std::string number; /* the number text of value */
};

inline std::string hex16(uint64_t v)
{
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", (unsigned long long)v);
    return s;
}

inline std::string line_of(const Case &c)
{
    return (c.has_text ? known::quote(c.text) : "-") + "\t" + (c.open ? "open" : hex16(c.value)) +
           "\t" + (c.open ? "-" : known::quote(c.number));
}

inline Case case_of(const std::string &line)
{
    std::vector<std::string> f = known::fields(line);
    if (f.size() != 3 || f[1].empty())
        throw std::runtime_error("corpus: not a case: " + line);
    Case c;
    c.has_text = f[0] != "-";
    c.text = c.has_text ? known::unquote(f[0]) : "";
    c.open = f[1] == "open";
    c.value = c.open ? 0 : std::strtoull(f[1].c_str(), nullptr, 16);
    c.number = c.open ? "" : known::unquote(f[2]);
    return c;
}

/* Each case of a file in turn, given to f as it is read, so that a corpus
   of millions of cases is never held whole (the file opened as bytes: no
   line-end or end-of-file translation on Windows); the number of cases. */
template <class F> inline uint64_t each(const std::string &path, F f)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("corpus: cannot read " + path);
    uint64_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') {
            f(case_of(line));
            n++;
        }
    return n;
}

/* Every case of a file. */
inline std::vector<Case> read(const std::string &path)
{
    std::vector<Case> v;
    each(path, [&](Case c) { v.push_back(std::move(c)); });
    return v;
}

/* The paths of a corpus's parts, as its folder's file "parts" lists them. */
inline std::vector<std::string> parts(const std::string &dir)
{
    std::ifstream in(dir + "/parts", std::ios::binary);
    if (!in)
        throw std::runtime_error("corpus: cannot read " + dir + "/parts");
    std::vector<std::string> v;
    for (std::string name; std::getline(in, name);)
        if (!name.empty())
            v.push_back(dir + "/" + name);
    return v;
}

}   // namespace corpus

#endif
