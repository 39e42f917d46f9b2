// Input on Windows: the main window's message procedure, which only accumulates what the user
// did, the per-frame pump with the screensaver and preview exit rules, clipboard text, and the
// black windows' procedure. The actions themselves are carried out by the main loop.
#include "platform/input.h"
#include "platform/system.h"
#include "platform/win32/win32_common.h"

// Window messages become flags and sums in gWin32.accumulated, which pumpMessages copies out on
// each call and then clears, except for quit. The window procedures run while that function
// dispatches messages, so they record input and leave acting on it to the caller. State that must
// outlast one frame, such as the held left button or the minimised flag, sits in separate gWin32
// fields that the reset does not touch. The black windows report through a flag of their own,
// which the pump turns into quit in saver mode.
static void handleKey(WPARAM key)
{
    InputFrame& a = gWin32.accumulated;
    switch (key) {
    case VK_ESCAPE: a.quit = true; break;
    case 'A': a.autopilot = true; break;
    case 'L': a.logo = true; break;
    case 'M': a.mute = true; break;
    case 'U': a.clock = true; break;
    case 'P':
    case VK_F12: a.photo = true; break;
    case 'F': a.viewer = true; break;
    case 'V':
        // With Ctrl held the paste arrives as character 22.
        if (GetKeyState(VK_CONTROL) >= 0) a.viewer = true;
        break;
    case VK_ADD: a.hourStep += 1; break;
    case VK_SUBTRACT: a.hourStep -= 1; break;
    default:
        // Digits are stored one higher than their value, '0' as 1 and '7' as 8, so a digit key
        // never stores 0.
        if (key >= '0' && key <= '9') a.digit = (int32_t)(key - '0') + 1;
        else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) a.digit = (int32_t)(key - VK_NUMPAD0) + 1;
    }
}

// Relative raw mouse motion; absolute devices (tablets, remote sessions) are left out.
static void readRawInput(LPARAM lParam)
{
    union {
        RAWINPUT input;
        BYTE bytes[48];
    } data;
    UINT size = sizeof data;
    if (GetRawInputData((HRAWINPUT)lParam, RID_INPUT, &data, &size, sizeof(RAWINPUTHEADER)) == (UINT)-1) return;
    if (data.input.header.dwType != RIM_TYPEMOUSE || (data.input.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE)) return;
    LONG dx = data.input.data.mouse.lLastX, dy = data.input.data.mouse.lLastY;
    // Wine reports the cursor's screen position as the motion of its first raw packet (640, 360
    // on a 1280 x 720 screen with the cursor in the middle), which would hand the flight to the
    // mouse a moment after the start. A real motion of hundreds of counts that happens to equal
    // the cursor's position is not worth keeping apart from it.
    POINT cursor;
    if ((dx > 100 || dx < -100 || dy > 100 || dy < -100) && GetCursorPos(&cursor) && cursor.x == dx && cursor.y == dy)
        return;
    gWin32.accumulated.motionX += (float)dx;
    gWin32.accumulated.motionY += (float)dy;
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    InputFrame& a = gWin32.accumulated;
    const int32_t w = gWin32.mode;
    switch (message) {
    case WM_SIZE: gWin32.minimisedBySize = wParam == SIZE_MINIMIZED; break;
    case WM_POWERBROADCAST:
        // Only the console display's state is registered: 0 off, 1 on, 2 dimmed.
        if (wParam == PBT_POWERSETTINGCHANGE && lParam) {
            const POWERBROADCAST_SETTING* setting = (const POWERBROADCAST_SETTING*)lParam;
            if (setting->DataLength >= sizeof(DWORD)) gWin32.displayOff = *(const DWORD*)setting->Data == 0;
        }
        return TRUE;
    case WM_ACTIVATEAPP:
        if (wParam && (w == WINDOW_FULLSCREEN || w == WINDOW_SAVER)) {
            RECT r;
            GetWindowRect(window, &r);
            ClipCursor(&r);
        } else {
            ClipCursor(nullptr);
        }
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && w != WINDOW_PREVIEW) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_INPUT: readRawInput(lParam); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (w == WINDOW_SAVER) a.quit = true;
        else handleKey(wParam);
        return 0;
    case WM_CLOSE: a.quit = true; return 0;
    case WM_CHAR:
        // Ctrl+V and Ctrl+C arrive as characters 22 and 3.
        if (w != WINDOW_SAVER && wParam == 22) a.paste = true;
        if (w != WINDOW_SAVER && wParam == 3) a.copy = true;
        return 0;
    case WM_LBUTTONDOWN:
        if (w == WINDOW_SAVER) a.quit = true;
        else if (w != WINDOW_PREVIEW) {
            gWin32.leftHeld = true;
            SetCapture(window);
        }
        return 0;
    case WM_LBUTTONUP:
        gWin32.leftHeld = false;
        ReleaseCapture();
        return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (w != WINDOW_PREVIEW) a.quit = true;
        return 0;
    case WM_MOUSEWHEEL:
        if (w == WINDOW_SAVER) a.quit = true;
        a.wheel += (float)(short)HIWORD(wParam) * 0.008333334f;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK blackWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR: SetCursor(nullptr); return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL: gWin32.blackWindowInput = true; return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void pumpMessages(InputFrame* out)
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    InputFrame& a = gWin32.accumulated;
    if (gWin32.mode == WINDOW_SAVER) {
        POINT cursor = gWin32.startCursor;
        GetCursorPos(&cursor);
        int64_t dx = cursor.x - gWin32.startCursor.x, dy = cursor.y - gWin32.startCursor.y;
        if (gWin32.blackWindowInput || (secondsNow() > 0.5 && dx * dx + dy * dy > 144)) a.quit = true;
    }
    if (gWin32.mode == WINDOW_PREVIEW && (!IsWindow(gWin32.parent) || !IsWindow(gWin32.window))) a.quit = true;
    *out = a;
    out->minimised = gWin32.minimisedBySize || (gWin32.window && IsIconic(gWin32.window));
    out->unseen = gWin32.displayOff;
    out->boost = gWin32.leftHeld && gWin32.window && GetActiveWindow() == gWin32.window;
    bool quit = a.quit;
    a = InputFrame{};
    a.quit = quit;
}

bool readClipboardText(char* buffer, int32_t capacity)
{
    if (capacity < 1) return false;
    buffer[0] = 0;
    if (!OpenClipboard(gWin32.window)) return false;
    int32_t n = 0;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* text = (const wchar_t*)GlobalLock(data)) {
            // The clipboard block may hold more than its text; stop at its size as well.
            SIZE_T units = GlobalSize(data) / sizeof(wchar_t);
            // One place is kept for the terminator. A unit outside ASCII becomes '?', so a
            // surrogate pair yields two of them.
            for (SIZE_T i = 0; i < units && text[i] && n < capacity - 1; ++i)
                buffer[n++] = text[i] >= 128 ? '?' : (char)text[i];
            buffer[n] = 0;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return n > 0;
}

bool writeClipboardText(const char* text)
{
    if (!OpenClipboard(gWin32.window)) return false;
    bool done = false;
    if (EmptyClipboard()) {
        int32_t n = 0;
        while (text[n] && n < 63) ++n;
        if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)(n + 1) * sizeof(wchar_t))) {
            if (wchar_t* wide = (wchar_t*)GlobalLock(block)) {
                for (int32_t i = 0; i < n; ++i) wide[i] = (wchar_t)(unsigned char)text[i];
                wide[n] = 0;
                GlobalUnlock(block);
                // The clipboard owns the block once it is taken.
                done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
            }
            if (!done) GlobalFree(block);
        }
    }
    CloseClipboard();
    return done;
}
