// Gathers a command's formatted text in one process-wide buffer, g_out, and sends it to standard
// output when flush_out is called. The JSON and hex writers append to that same buffer, through
// put or directly, so pieces come out in call order. Leaving through fail_with before the flush
// writes none of it, so a failed command prints no half result.
#define __USE_MINGW_ANSI_STDIO 1
#include "probe/output.h"

#include <ctype.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

std::string g_out;
int g_gone_status = 0, g_write_status = EXIT_FAILED;

/* The code point of a well-formed UTF-8 sequence at p and its length; 0
   for anything else. */
int utf8_decode(const unsigned char *p, uint32_t *cp)
{
    uint32_t c = p[0], min;
    int n;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, c &= 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, c &= 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, c &= 0x07, min = 0x10000;
    else
        return 0;
    for (int i = 1; i < n; ++i) {
        // A terminating zero fails this test too, so a sequence cut short by the end of the string
        // is never read past it.
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
        c = c << 6 | (p[i] & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 would give 0, below 0x800), surrogates, and values beyond
    // Unicode's last code point.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *cp = c;
    return n;
}

/* A write that failed because nobody reads any more: Windows says so with
   ERROR_BROKEN_PIPE or ERROR_NO_DATA, Wine with ERROR_PIPE_NOT_CONNECTED. */
bool reader_gone(DWORD err)
{
    return err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA || err == ERROR_PIPE_NOT_CONNECTED;
}

}   // namespace

void fail_with(int code, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "fantomio-probe: ");
    vfprintf(stderr, fmt, ap);
    fprintf(stderr, "\n");
    va_end(ap);
    exit(code);
}

std::string system_message(DWORD err, const char *path)
{
    char buf[512] = "";
    // Inserts are left unexpanded because no arguments are passed; "%1" stays in the text for the
    // loop below. If the call fails, buf stays empty and the fallback text is returned.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0, err, 0, buf,
                   sizeof buf, 0);
    std::string m = buf;
    while (!m.empty() && isspace((unsigned char)m.back()))
        m.pop_back();
    for (size_t at; (at = m.find("%1")) != std::string::npos;)
        m.replace(at, 2, path);
    return m.empty() ? "no text for this error" : m;
}

void put(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // n excludes the terminating zero, so a text of exactly 512 bytes is already cut and needs the
    // 513-byte buffer.
    if (n >= (int)sizeof buf) {
        std::vector<char> big((size_t)n + 1);
        // The first vsnprintf used up ap, so it must be started afresh.
        va_start(ap, fmt);
        vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        g_out.append(big.data(), (size_t)n);
    } else if (n > 0) {
        g_out.append(buf, (size_t)n);
    }
}

void flush_out()
{
    std::string text;
    text.reserve(g_out.size() + g_out.size() / 16);
    for (char c : g_out) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    g_out.clear();
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    for (size_t at = 0; at < text.size();) {
        // At most 64 KiB go out per call; a write may take fewer bytes, so the loop advances by
        // done.
        DWORD done = 0, chunk = (DWORD)std::min<size_t>(text.size() - at, 1 << 16);
        if (!WriteFile(h, text.data() + at, chunk, &done, 0) || !done) {
            DWORD err = GetLastError();
            if (reader_gone(err))
                exit(g_gone_status);
            fail_with(g_write_status, "cannot write the output: %s (error %lu)",
                      system_message(err, "").c_str(), err);
        }
        at += done;
    }
}

void set_output_status(int reader_gone, int write_failed)
{
    g_gone_status = reader_gone;
    g_write_status = write_failed;
}

void put_json_string(const char *s)
{
    if (!s) {
        put("null");
        return;
    }
    g_out += '"';
    for (const unsigned char *p = (const unsigned char *)s; *p;) {
        uint32_t cp = *p;
        int len = 1;
        if (cp == '"' || cp == '\\') {
            put("\\%c", (char)cp);
            ++p;
            continue;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            g_out += (char)cp;
            ++p;
            continue;
        }
        /* UTF-8 as \u escapes, a byte that is not UTF-8 as U+FFFD (the
           exact bytes go beside it). */
        if (cp >= 0x80 && !(len = utf8_decode(p, &cp)))
            cp = 0xFFFD, len = 1;
        if (cp >= 0x10000)
            put("\\u%04x\\u%04x", 0xD800 + ((cp - 0x10000) >> 10),
                0xDC00 + ((cp - 0x10000) & 0x3FF));
        else
            put("\\u%04x", cp);
        p += len;
    }
    g_out += '"';
}

// 17 significant digits are enough to read the same double back; 0.1 is written as
// 0.10000000000000001.
void put_json_double(double d)
{
    if (isnan(d))
        put("\"nan\"");
    else if (isinf(d))
        put(d > 0 ? "\"inf\"" : "\"-inf\"");
    else
        put("%.17g", d);
}

void put_hex_bytes(const char *t, const char *sep)
{
    for (const char *p = t; *p; ++p)
        put("%s%02X", sep, (unsigned char)*p);
}

uint64_t bits_of(double d)
{
    // Copying the bytes avoids the undefined behaviour of reading a double through an integer
    // pointer.
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

uint32_t bits_of(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}
