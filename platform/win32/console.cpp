// Console and debugger output on Windows. A program started from Explorer has no standard
// output; then only the debugger output receives the text.
#include "platform/console.h"
#include "platform/win32/win32_common.h"

static bool gCodePageSet;

static HANDLE standardHandle(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

static HANDLE standardOutput() { return standardHandle(STD_OUTPUT_HANDLE); }

static void writeText(DWORD which, const char* text)
{
    if (!gCodePageSet) {
        SetConsoleOutputCP(CP_UTF8);
        gCodePageSet = true;
    }
    if (HANDLE out = standardHandle(which)) {
        DWORD length = 0;
        while (text[length]) ++length;
        DWORD written;
        WriteFile(out, text, length, &written, nullptr);
    }
    OutputDebugStringA(text);
}

void consoleWrite(const char* text) { writeText(STD_OUTPUT_HANDLE, text); }

void errorWrite(const char* text) { writeText(STD_ERROR_HANDLE, text); }

bool stdoutWrite(const void* data, int64_t bytes)
{
    // Raw data goes to a pipe or a file, never into a console window.
    HANDLE out = standardOutput();
    if (!out || GetFileType(out) == FILE_TYPE_CHAR) return false;
    const char* p = (const char*)data;
    while (bytes > 0) {
        DWORD piece = bytes > 16777216 ? 16777216 : (DWORD)bytes;
        DWORD written = 0;
        if (!WriteFile(out, p, piece, &written, nullptr) || written == 0) return false;
        p += written;
        bytes -= written;
    }
    return true;
}

void showRequestedText(const char* caption, const char* text)
{
    static wchar_t wide[8192];
    if (standardOutput()) {
        consoleWrite(text);
        return;
    }
    utf8ToUtf16Cut(text, wide, 8192);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            DWORD length = 0;
            while (wide[length]) ++length;
            DWORD written = 0;
            // The console's prompt was printed before the text arrives; a fresh line keeps the
            // text from starting behind it.
            WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
            bool ok = WriteConsoleW(console, wide, length, &written, nullptr) != 0;
            CloseHandle(console);
            FreeConsole();
            if (ok) return;
        } else {
            FreeConsole();
        }
    }
    wchar_t wideCaption[256];
    utf8ToUtf16Cut(caption, wideCaption, 256);
    MessageBoxW(nullptr, wide, wideCaption, MB_ICONINFORMATION);
}
