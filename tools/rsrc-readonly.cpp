/*
 * rsrc-readonly IMAGE: clears the write permission of the .rsrc section of
 * a PE image and updates the image's checksum.  Nothing in FANTOMIO.dll
 * writes its resources, but the GNU linker always marks .rsrc writable.
 * Built for and run on the build machine, after the link.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

static uint32_t u32(const std::vector<uint8_t> &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

static void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> 8 * i);
}

/* The PE checksum: the 16-bit one's-complement-style sum of the image, the
   checksum field taken as zero, plus the image's length. */
static uint32_t pe_checksum(const std::vector<uint8_t> &b, size_t field)
{
    uint64_t sum = 0;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        if (i != field && i != field + 2)
            sum += b[i] | b[i + 1] << 8;
    if (b.size() & 1)
        sum += b.back();
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint32_t)sum + (uint32_t)b.size();
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: rsrc-readonly IMAGE\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> b;
    for (int c; (c = fgetc(f)) != EOF;)
        b.push_back((uint8_t)c);
    fclose(f);

    if (b.size() < 0x40 || memcmp(&b[0], "MZ", 2) != 0) {
        fprintf(stderr, "%s: not a PE image\n", argv[1]);
        return 1;
    }
    size_t pe = u32(b, 0x3C);
    if (pe + 24 > b.size() || memcmp(&b[pe], "PE\0\0", 4) != 0) {
        fprintf(stderr, "%s: not a PE image\n", argv[1]);
        return 1;
    }
    size_t nsec = b[pe + 6] | b[pe + 7] << 8, opt = b[pe + 20] | b[pe + 21] << 8;
    size_t optional = pe + 24, sections = optional + opt, checksum = optional + 64;
    bool found = false;
    for (size_t i = 0; i < nsec && sections + 40 * (i + 1) <= b.size(); i++) {
        size_t h = sections + 40 * i;
        if (memcmp(&b[h], ".rsrc\0\0\0", 8) == 0) {
            put32(b, h + 36, u32(b, h + 36) & ~0x80000000u); /* IMAGE_SCN_MEM_WRITE */
            found = true;
        }
    }
    if (!found) {
        fprintf(stderr, "%s: no .rsrc section\n", argv[1]);
        return 1;
    }
    put32(b, checksum, pe_checksum(b, checksum));

    f = fopen(argv[1], "wb");
    if (!f || fwrite(b.data(), 1, b.size(), f) != b.size() || fclose(f) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
