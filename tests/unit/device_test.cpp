// The channel map, the output memory and the texts of the device.
#include <gtest/gtest.h>

#include <cstring>

#include "fp/bits.h"
#include "device/device.h"

namespace {

/* The double results, as bits. */
uint64_t ead_(int32_t n)
{
    // slot is left unset and is not looked at afterwards: the bits compared are those of the value
    // ead returns.
    uint64_t slot;
    return f64_of_double(ead(n, slot));
}
uint64_t sad_(int32_t n, uint64_t v) { return f64_of_double(sad(n, v)); }
uint64_t rsad_(int32_t n)
{
    uint64_t slot;
    return f64_of_double(rsad(n, slot));
}

// The outputs are globals that outlive a test, so each test starts with them cleared.
// AnalogOutputIntegerView and Relays rely on this: they read 0 before their first write.
class Device : public testing::Test {
  protected:
    void SetUp() override
    {
        MEMOSA = 0;
        MEMOSAD = 0;
        memset(MEMOSB, 0, sizeof MEMOSB);
    }
};

// Indices just outside 0 to 3, one far outside, and both int32_t extremes, where a check on one
// side only would let an index through.
const int32_t OUTSIDE[] = {-1, 4, 5, 100, INT32_MIN, INT32_MAX};

TEST_F(Device, Names)
{
    typedef const char *(*NameOp)(int32_t);
    struct Case {
        const char *op;
        NameOp f;
        std::vector<const char *> names;
    };
    // clang-format off
    const Case cases[] = {
        {"nea", nea, {"seconde dans min", "secondes dans jour", "nombre 222", "nombre 333"}},
        {"nead", nead, {"seconde dans min", "seconde dans jour", "date (fraction de jour)", "nombre 333.33"}},
        {"nsa", nsa, {"SA fictive"}},
        {"nsad", nsad, {"SA fictive"}},
        {"neb", neb, {"EB fictive 0", "EB fictive 1"}},
        {"nsb", nsb, {"relais A", "relais B", "relais C", "relais D"}},
    };
    // clang-format on
    for (const Case &c : cases) {
        for (size_t n = 0; n < c.names.size(); ++n)
            EXPECT_STREQ(c.f((int32_t)n), c.names[n]) << c.op << "(" << n << ")";
        // Indices below 5 that have no name give an empty text: nsa, with one name, is asked for 1
        // to 4, and nsb, with four, only for 4.
        for (int32_t n = (int32_t)c.names.size(); n < 5; ++n)
            EXPECT_STREQ(c.f(n), "") << c.op << "(" << n << ")";
        for (int32_t n : OUTSIDE) {
            ASSERT_NE(c.f(n), nullptr);
            EXPECT_STREQ(c.f(n), "") << c.op << "(" << n << ")";
        }
    }
}

TEST_F(Device, TitleAndDetailBytes)
{
    EXPECT_STREQ(titre(), "Appareil fictif");
    EXPECT_STREQ(
        detail(),
        "biblioth\xC3\xA8que dynamique (32 bits)pour appareil fictif, par Orvalin, 16 mars 2012");
    // EXPECT_EQ on two char pointers compares addresses, not characters: repeated calls must
    // return the same pointer.
    EXPECT_EQ(titre(), titre());
    EXPECT_EQ(nsb(1), nsb(1));
}

TEST_F(Device, FixedAndSentinelInputs)
{
    EXPECT_EQ(ea(2), 222);
    EXPECT_EQ(ea(3), 333);
    EXPECT_EQ(ead_(3), bits_of(333.33));
    EXPECT_EQ(eb(0), 0);
    EXPECT_EQ(eb(1), 1);
    for (int32_t n : OUTSIDE) {
        EXPECT_EQ(ea(n), 777) << n;
        EXPECT_EQ(ead_(n), bits_of(-777.0)) << n;
    }
    // 2 and 3 are inputs of ea but not of eb, which has only 0 and 1.
    for (int32_t n : {-1, 2, 3, INT32_MIN})
        EXPECT_EQ(eb(n), 777) << n;
}

TEST_F(Device, ClockInputsAreInRange)
{
    // The cast makes one comparison check both ends: -1 would become 4294967295 and fail.
    EXPECT_LT((uint32_t)ea(0), 60u);
    EXPECT_LT((uint32_t)ea(1), 86400u);
    double s = double_of(ead_(0)), d = double_of(ead_(1)), t = double_of(ead_(2));
    EXPECT_TRUE(s >= 0 && s < 60 && s == (int)s);
    EXPECT_TRUE(d >= 0 && d < 86400 && d == (int)d);
    EXPECT_GT(t, 45000.0);
}

TEST_F(Device, AnalogOutputIntegerView)
{
    EXPECT_EQ(rsa(0), 0);
    EXPECT_EQ(sa(0, -1), -1);
    // sa returns its whole argument, but only the low 16 bits are read back: -1 gives 65535, 65541
    // gives 5 and INT32_MIN gives 0.
    EXPECT_EQ(rsa(0), 65535);
    EXPECT_EQ(sa(0, 65536 + 5), 65536 + 5);
    EXPECT_EQ(rsa(0), 5);
    EXPECT_EQ(sa(0, INT32_MIN), INT32_MIN);
    EXPECT_EQ(rsa(0), 0);
    // A recognisable value, read again after the loop, shows that refused channels leave channel 0
    // alone. 65536 is among them because its low 16 bits are 0, so a truncated index would hit
    // channel 0.
    sa(0, 1234);
    for (int32_t n : {1, -1, 65536}) {
        EXPECT_EQ(sa(n, 5), 777);
        EXPECT_EQ(rsa(n), 777);
    }
    EXPECT_EQ(rsa(0), 1234);
    EXPECT_EQ(MEMOSAD, 0u);   // the double view is a separate output
}

TEST_F(Device, AnalogOutputDoubleViewKeepsEveryBit)
{
    // Compared as bits because double comparison would miss errors here: -0.0 equals 0.0, a NaN
    // differs even from itself, and an x87 load would quiet the signalling one.
    const uint64_t values[] = {bits_of(2.5),
                               bits_of(-0.0),
                               0x7FF0000000000000ull,
                               0xFFF8000000000001ull,
                               0x7FF0000000000001ull /* signalling */,
                               0x0000000000000001ull,
                               bits_of(1.7976931348623157e308)};
    for (uint64_t v : values) {
        EXPECT_EQ(sad_(0, v), v);
        EXPECT_EQ(rsad_(0), v);
    }
    sad_(0, bits_of(2.5));
    EXPECT_EQ(sad_(1, bits_of(9.0)), bits_of(-777.0));
    EXPECT_EQ(rsad_(1), bits_of(-777.0));
    EXPECT_EQ(rsad_(0), bits_of(2.5));
    EXPECT_EQ(rsa(0), 0);
}

TEST_F(Device, Relays)
{
    for (int32_t n = 0; n < 4; ++n)
        EXPECT_EQ(rsb(n), 0);
    EXPECT_EQ(sb(2, 1), 1);
    EXPECT_EQ(rsb(2), 1);
    EXPECT_EQ(sb(2, 5), 5);   // only 1 switches a relay on
    EXPECT_EQ(rsb(2), 0);
    // 1 comes first so that the 0 after it has a relay to switch off. Each call returns the state
    // as given, even when the relay then reads 0.
    for (int32_t etat : {1, 0, 2, -1, INT32_MIN}) {
        EXPECT_EQ(sb(3, etat), etat);
        EXPECT_EQ(rsb(3), etat == 1 ? 1 : 0) << etat;
    }
    sb(0, 1);
    for (int32_t n : {4, -1, INT32_MIN}) {
        EXPECT_EQ(sb(n, 1), 777);
        EXPECT_EQ(rsb(n), 777);
    }
    EXPECT_EQ(rsb(0), 1);
    EXPECT_EQ(rsb(1), 0);
    EXPECT_EQ(rsb(2), 0);
}

}   // namespace
