// The lab's look at a text (lab/scan.h): its length and first bytes, at
// every alignment, with bytes around the zero that a word-at-a-time test
// could take for one, up to the end of a page that a readable one follows
// or not, and at the 256-byte limit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string.h>

#include "lab/scan.h"

namespace {

using lab::HEAD_BYTES;

/* Two pages, the second readable or not. */
struct Pages {
    char *p;
    size_t page;
    explicit Pages(bool second_readable) : page((size_t)sysconf(_SC_PAGESIZE))
    {
        p = (char *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                         0);
        if (!second_readable)
            mprotect(p + page, page, PROT_NONE);
    }
    ~Pages() { munmap(p, 2 * page); }
};

/* A text of n bytes at t, none of them zero but some with the bits a
   word's zero test looks at (0x01, 0x80, 0xFF), then its zero, then
   bytes that look like more of it as far as room allows. */
void put_text(char *t, int n, int room)
{
    static const unsigned char BYTES[] = {'3', 0x80, 0x01, 0xFF, '.', 0x81, 0x7F, 'a'};
    for (int i = 0; i < n; i++)
        t[i] = (char)BYTES[i % sizeof BYTES];
    if (n < room)
        t[n] = 0;
    for (int i = n + 1; i < room; i++)
        t[i] = (char)0x01;
}

void expect_text(const char *t, int n, int max, bool pages, bool ended, int length)
{
    char head[HEAD_BYTES];
    int got = -1;
    bool e = lab::text_head(t, max, pages, head, got);
    EXPECT_EQ(e, ended) << "text of " << n << " at offset " << ((uintptr_t)t & 4095);
    EXPECT_EQ(got, length) << "text of " << n << " at offset " << ((uintptr_t)t & 4095);
    int kept = length < HEAD_BYTES ? length : HEAD_BYTES;
    EXPECT_EQ(memcmp(head, t, (size_t)kept), 0) << "head of a text of " << n;
    int len = -1;
    EXPECT_EQ(lab::text_length(t, max, pages, len), ended) << "text_length, " << n;
    EXPECT_EQ(len, length) << "text_length, text of " << n;
}

TEST(LabScan, LengthAndHeadAtEveryAlignment)
{
    Pages m(true);
    for (int at = 0; at < 8; at++)
        for (int n = 0; n <= 40; n++) {
            char *t = m.p + 64 + at;
            put_text(t, n, 80);
            expect_text(t, n, 256, true, true, n);
        }
}

TEST(LabScan, TheLimit)
{
    /* A text ends within 256 bytes when its zero is one of them: 255
       bytes before it at most, at every alignment. */
    Pages m(true);
    for (int at = 0; at < 4; at++)
        for (int n : {254, 255, 256, 257, 300}) {
            char *t = m.p + 64 + at;
            put_text(t, n, 400);
            expect_text(t, n, 256, true, n < 256, n < 256 ? n : 256);
        }
}

TEST(LabScan, UpToAPageEnd)
{
    /* Texts ending in the last bytes of a page: with no page after it,
       nothing past the page is read, nor is it where one follows. */
    for (bool readable : {false, true}) {
        Pages m(readable);
        for (int from = 40; from >= 1; from--)
            for (int n = 0; n < from; n++) {
                char *t = m.p + m.page - from;
                put_text(t, n, from);
                expect_text(t, n, 256, true, true, n);
            }
    }
}

TEST(LabScan, IntoAnUnreadablePage)
{
    /* No zero before the page ends: the length stops there. */
    Pages m(false);
    for (int from : {1, 3, 4, 23, 24, 25, 100}) {
        char *t = m.p + m.page - from;
        put_text(t, from, from);
        expect_text(t, from, 256, true, false, from);
    }
}

}   // namespace
