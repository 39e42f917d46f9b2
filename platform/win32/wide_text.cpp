// UTF-8 <-> UTF-16 at the Windows boundary. Text inside the program is UTF-8 throughout.
#include "platform/win32/win32_common.h"

bool utf8ToUtf16(const char* text, wchar_t* out, int32_t capacity)
{
    if (capacity < 1) return false;
    out[0] = 0;
    if (!text) return false;
    if (!text[0]) return true;
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out, capacity) > 0) return true;
    out[0] = 0;
    return false;
}

void utf8ToUtf16Cut(const char* text, wchar_t* out, int32_t capacity)
{
    if (utf8ToUtf16(text, out, capacity) || capacity < 1) return;
    // Every UTF-8 byte yields at most one UTF-16 unit, so capacity - 1 bytes always fit; step
    // back to the start of a character so that no half character is left at the end.
    int32_t n = capacity - 1;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
    if (n > 0) {
        int32_t written = MultiByteToWideChar(CP_UTF8, 0, text, n, out, capacity - 1);
        out[written > 0 ? written : 0] = 0;
    }
}

bool utf16ToUtf8(const wchar_t* text, char* out, int32_t capacity)
{
    if (capacity < 1) return false;
    out[0] = 0;
    if (!text) return false;
    if (!text[0]) return true;
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, capacity, nullptr, nullptr) > 0) return true;
    out[0] = 0;
    return false;
}

bool widePath(const char* path, wchar_t* out) { return utf8ToUtf16(path, out, PATH_UNITS); }
