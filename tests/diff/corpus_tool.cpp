// fantomio-corpus: writes a part of a differential corpus, the model's
// answers beside the inputs (tests/diff/corpus.h).
//
//   fantomio-corpus fixed FIXTURES_DIR OUT     the known and edge cases
//   fantomio-corpus seed SEED COUNT OUT        COUNT doubles, COUNT texts and
//                                              COUNT texts of the hosts' classes
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/diff/corpus.h"
#include "tests/diff/draw.h"
#include "tests/diff/model.h"
#include "tests/fixtures/known.h"
#include "fp/bits.h"

namespace {

/* A text that the model reads as exactly x: the shortest of the decimal
   forms tried, or none (NaNs, infinities, and doubles that no form tried
   reaches through the two roundings). */
bool text_of(uint64_t x, std::string &t)
{
    if ((x & 0x7FF0000000000000ull) == 0x7FF0000000000000ull)
        return false;
    for (int digits : {17, 20, 25}) {
        t = draw::format("%.*e", digits - 1, double_of(x));
        model::Reading r = model::read_host_text(t.c_str());
        if (r.defined && r.bits == x)
            return true;
    }
    return false;
}

corpus::Case of_double(uint64_t x)
{
    corpus::Case c;
    c.has_text = text_of(x, c.text);
    c.open = false;
    c.value = x;
    c.number = model::number_text(x);
    return c;
}

corpus::Case of_text(const std::string &t)
{
    model::Reading r = model::read_host_text(t.c_str());
    corpus::Case c;
    c.has_text = true;
    c.text = t;
    c.open = !r.defined;
    c.value = r.defined ? r.bits : 0;
    c.number = r.defined ? model::number_text(r.bits) : "";
    return c;
}

/* The inputs of tests/fixtures/fallbacks.tsv: a marker's name, then a
   double's bits or a quoted text. */
std::vector<corpus::Case> fallback_inputs(const std::string &dir)
{
    std::vector<corpus::Case> v;
    for (const auto &f : known::lines_of(dir + "/fallbacks.tsv")) {
        const std::string &in = known::at(f, 1);
        v.push_back(!in.empty() && in[0] == '"'
                        ? of_text(known::unquote(in))
                        : of_double(std::strtoull(in.c_str(), nullptr, 16)));
    }
    return v;
}

std::vector<corpus::Case> fixed(const std::string &dir)
{
    std::vector<corpus::Case> v;
    for (const known::Text &t : known::texts(dir))
        v.push_back(of_double(t.x));
    for (const known::Reading &r : known::readings(dir))
        v.push_back(of_text(r.text));
    for (const auto &f : known::lines_of(dir + "/numtext.tsv"))
        v.push_back(of_double(std::strtoull(known::at(f, 1).c_str(), nullptr, 16)));
    for (uint64_t x : draw::edge_doubles())
        v.push_back(of_double(x));
    for (const std::string &t : draw::edge_texts())
        v.push_back(of_text(t));
    for (const corpus::Case &c : fallback_inputs(dir))
        v.push_back(c);
    return v;
}

/* The draws of diff_test for one seed, written as they are drawn: its
   doubles (stream 1), its texts (stream 2), then its texts of the
   classes hosts send (stream 3). */
int write_seeded(const std::string &path, const std::string &what, uint64_t seed, uint64_t count)
{
    std::ofstream out(path, std::ios::binary);
    out << "# fantomio-corpus " << what << ": text, value, number text (tests/diff/corpus.h)\n";
    draw::Draw doubles(seed, 1), texts(seed, 2), classes(seed, 3);
    for (uint64_t i = 0; i < count && out; i++)
        out << corpus::line_of(of_double(draw::random_double(doubles))) << "\n";
    for (uint64_t i = 0; i < count && out; i++)
        out << corpus::line_of(of_text(draw::random_text(texts))) << "\n";
    for (uint64_t i = 0; i < count && out; i++)
        out << corpus::line_of(of_text(draw::class_text(classes))) << "\n";
    out.close();
    if (!out) {
        std::cerr << "fantomio-corpus: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

int write(const std::string &path, const std::string &what, const std::vector<corpus::Case> &v)
{
    std::ofstream out(path, std::ios::binary);
    out << "# fantomio-corpus " << what << ": text, value, number text (tests/diff/corpus.h)\n";
    for (const corpus::Case &c : v)
        out << corpus::line_of(c) << "\n";
    out.close();
    if (!out) {
        std::cerr << "fantomio-corpus: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

}   // namespace

int main(int argc, char **argv)
{
    const std::string part = argc > 1 ? argv[1] : "";
    try {
        if (part == "fixed" && argc == 4)
            return write(argv[3], "fixed", fixed(argv[2]));
        if (part == "seed" && argc == 5) {
            const uint64_t seed = std::strtoull(argv[2], nullptr, 0);
            const uint64_t count = std::strtoull(argv[3], nullptr, 0);
            return write_seeded(argv[4], draw::format("seed %s count %s", argv[2], argv[3]), seed,
                                count);
        }
    } catch (const std::exception &e) {
        std::cerr << "fantomio-corpus: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: fantomio-corpus fixed FIXTURES_DIR OUT\n"
                 "       fantomio-corpus seed SEED COUNT OUT\n";
    return 2;
}
