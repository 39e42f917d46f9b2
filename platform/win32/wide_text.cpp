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
    if (utf8ToUtf16(text, out, capacity) || capacity < 1 || !text) return;
    // Keep whole characters while their UTF-16 units fit: one unit per character, two for the
    // four-byte sequences beyond the basic plane.
    const unsigned char* s = (const unsigned char*)text;
    int32_t bytes = 0, units = 0;
    while (s[bytes]) {
        int32_t length = 1;
        while ((s[bytes + length] & 0xC0) == 0x80) ++length;
        int32_t needed = s[bytes] >= 0xF0 ? 2 : 1;
        if (units + needed > capacity - 1) break;
        units += needed;
        bytes += length;
    }
    int32_t written = bytes > 0 ? MultiByteToWideChar(CP_UTF8, 0, text, bytes, out, capacity - 1) : 0;
    out[written > 0 ? written : 0] = 0;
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
