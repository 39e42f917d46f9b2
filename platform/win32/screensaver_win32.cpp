// The screensaver's own windows on Windows: the configuration dialog (a plain window with
// standard controls and its own message loop) and the black windows over the other monitors.
#include "platform/dialogs.h"
#include "platform/win32/win32_common.h"

// The configuration dialog is built from a table of controls, filled from the caller's choices,
// and run until its window is destroyed; the choices are written back only on OK. The window
// procedure and showConfigDialog meet in one global record, so only one dialog can be open at a
// time. Separately, the monitor enumeration puts a black topmost window on each monitor but the
// primary, up to a fixed number, and keeps the handles so that they can be destroyed later.
enum { ID_CLOCK = 102, ID_QUALITY = 104, ID_SPEED = 105, ID_MUSIC = 106, ID_SAVER_MUSIC = 107, ID_CALM = 108 };
enum { MAX_BLACK_WINDOWS = 16 };

struct ConfigDialog {
    HWND window;
    HWND music, saverMusic, clock, calm, quality, speed;
    // Belongs to the caller and must stay valid until showConfigDialog returns.
    ScreensaverChoices* choices;
    // Set by OK alone and read after the window is gone, as the result of showConfigDialog.
    bool confirmed;
};
static ConfigDialog gDialog;

static HWND gBlackWindows[MAX_BLACK_WINDOWS];
// Entries below this count are windows that were created; those above it mean nothing.
static int32_t gBlackWindowCount;

static int32_t selection(HWND list)
{
    // With no entry selected the result is -1, which fillList accepts again as "none".
    LRESULT s = SendMessageW(list, CB_GETCURSEL, 0, 0);
    return s == CB_ERR ? -1 : (int32_t)s;
}

// The grey state counts as unchecked here, which is why the three-state box is read separately.
static bool isChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

static LRESULT CALLBACK configDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // IsDialogMessageW turns Enter and Esc into the same commands as the two buttons. The
        // controls are read before DestroyWindow, because the child windows are destroyed with
        // their parent.
        if (LOWORD(wParam) == IDOK) {
            ScreensaverChoices& c = *gDialog.choices;
            c.music = isChecked(gDialog.music);
            c.saverMusic = isChecked(gDialog.saverMusic);
            c.clock = isChecked(gDialog.clock);
            // The grey third state leaves the calm flight to the system's reduced-motion setting.
            LRESULT calm = SendMessageW(gDialog.calm, BM_GETCHECK, 0, 0);
            // Grey becomes -1, checked 1 and unchecked 0; showConfigDialog maps them back the same
            // way.
            c.calm = calm == BST_INDETERMINATE ? -1 : (calm == BST_CHECKED ? 1 : 0);
            c.qualitySelection = selection(gDialog.quality);
            c.speedSelection = selection(gDialog.speed);
            gDialog.confirmed = true;
            DestroyWindow(window);
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_CLOSE: DestroyWindow(window); return 0;
    // Each way of closing ends in WM_DESTROY, so this one call ends the message loop for all of
    // them.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct ControlSpec {
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    int32_t id;
    int32_t x, y, width, height;  // at 96 dpi
    bool heading;
};

// The controls are created in this order, which is also the Tab order. The height of a combo box
// includes its opened list, hence 200 and 170 for rows that look 22 high. Labels have id 0, as
// nothing refers to them later.
static const ControlSpec kControls[] = {
    {L"STATIC", L"Quorvane \x2013 Mirewing", 0, 0, 20, 14, 320, 24, true},
    {L"BUTTON", L"Musik", BS_AUTOCHECKBOX | WS_TABSTOP, ID_MUSIC, 20, 50, 300, 22, false},
    {L"BUTTON", L"Musik auch im Bildschirmschoner", BS_AUTOCHECKBOX | WS_TABSTOP, ID_SAVER_MUSIC, 20, 74, 300, 22, false},
    {L"BUTTON", L"Uhrzeit anzeigen", BS_AUTOCHECKBOX | WS_TABSTOP, ID_CLOCK, 20, 98, 300, 22, false},
    {L"BUTTON", L"Ruhiger Flug (grau: wie die Systemeinstellung)", BS_AUTO3STATE | WS_TABSTOP, ID_CALM, 20, 122, 320, 22,
     false},
    {L"STATIC", L"Qualit\x00E4t:", 0, 0, 20, 164, 80, 22, false},
    {L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, ID_QUALITY, 110, 160, 230, 200, false},
    {L"STATIC", L"Tempo:", 0, 0, 20, 200, 80, 22, false},
    {L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, ID_SPEED, 110, 196, 230, 170, false},
    {L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 160, 248, 85, 30, false},
    {L"BUTTON", L"Abbrechen", WS_TABSTOP, IDCANCEL, 255, 248, 85, 30, false},
};

// Callers pass a negative height, which asks for the character height without internal leading:
// -12 becomes -18 at 144 dpi. The caller deletes the font.
static HFONT dialogFont(UINT dpi, int height, int weight)
{
    return CreateFontW(MulDiv(height, (int)dpi, 96), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

// The lists have no CBS_SORT style, so the entry at index i is names[i] and a selection can be
// handed back as a plain index. The entries must be added before one can be selected.
static void fillList(HWND list, const char* const* names, int32_t count, int32_t selected)
{
    for (int32_t i = 0; i < count; ++i) {
        wchar_t text[128];
        utf8ToUtf16Cut(names[i], text, 128);
        SendMessageW(list, CB_ADDSTRING, 0, (LPARAM)text);
    }
    SendMessageW(list, CB_SETCURSEL, (WPARAM)selected, 0);
}

bool showConfigDialog(uint64_t ownerWindow, ScreensaverChoices* choices)
{
    // Comes before the DPI is asked for and before any window exists, since both depend on the
    // awareness of the process.
    makeProcessDpiAware();
    UINT dpi = systemDpi();
    HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = configDialogProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"MirewingConfig";
    // On a second call the class is already registered and this fails; the window is then created
    // from the existing class.
    RegisterClassExW(&windowClass);

    const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME;
    // This is the client area that the table is laid out for: the buttons end at 340 across and
    // 278 down. At 144 dpi it is 540 by 444 pixels, to which the frame and caption are added.
    RECT outer = {0, 0, MulDiv(360, (int)dpi, 96), MulDiv(296, (int)dpi, 96)};
    adjustWindowRectForDpi(&outer, style, exStyle, dpi);
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // A handle that names no window (the screensaver host may already be gone) would make the
    // dialog fail; it then simply has no owner.
    HWND owner = (HWND)(uintptr_t)ownerWindow;
    if (owner && !IsWindow(owner)) owner = nullptr;

    // Cleared on each call, so that an earlier OK is not taken for a new one.
    gDialog = ConfigDialog{};
    gDialog.choices = choices;
    gDialog.window = CreateWindowExW(exStyle, L"MirewingConfig", L"Quorvane Mirewing \x2013 Einstellungen", style, x,
                                     y, width, height, owner, nullptr, instance, nullptr);
    if (!gDialog.window) return false;

    HFONT normal = dialogFont(dpi, -12, FW_NORMAL);
    HFONT heading = dialogFont(dpi, -15, FW_SEMIBOLD);
    for (const ControlSpec& c : kControls) {
        HWND control = CreateWindowExW(0, c.className, c.text, WS_CHILD | WS_VISIBLE | c.style,
                                       MulDiv(c.x, (int)dpi, 96), MulDiv(c.y, (int)dpi, 96),
                                       MulDiv(c.width, (int)dpi, 96), MulDiv(c.height, (int)dpi, 96), gDialog.window,
                                       (HMENU)(INT_PTR)c.id, instance, nullptr);
        // Controls start with the old system font until they are given another; the font must live
        // as long as they use it.
        SendMessageW(control, WM_SETFONT, (WPARAM)(c.heading ? heading : normal), TRUE);
        switch (c.id) {
        case ID_MUSIC: gDialog.music = control; break;
        case ID_SAVER_MUSIC: gDialog.saverMusic = control; break;
        case ID_CLOCK: gDialog.clock = control; break;
        case ID_CALM: gDialog.calm = control; break;
        case ID_QUALITY: gDialog.quality = control; break;
        case ID_SPEED: gDialog.speed = control; break;
        }
    }
    fillList(gDialog.quality, choices->qualityNames, choices->qualityCount, choices->qualitySelection);
    fillList(gDialog.speed, choices->speedNames, choices->speedCount, choices->speedSelection);
    SendMessageW(gDialog.music, BM_SETCHECK, choices->music ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(gDialog.saverMusic, BM_SETCHECK, choices->saverMusic ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(gDialog.clock, BM_SETCHECK, choices->clock ? BST_CHECKED : BST_UNCHECKED, 0);
    WPARAM calm = choices->calm < 0 ? BST_INDETERMINATE : (choices->calm > 0 ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(gDialog.calm, BM_SETCHECK, calm, 0);

    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, and both end the loop. A message that
    // IsDialogMessageW has handled must not be dispatched again.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(gDialog.window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // By now the window and its controls are normally destroyed, so the fonts are no longer in
    // use.
    DeleteObject(normal);
    DeleteObject(heading);
    return gDialog.confirmed;
}

// Called once for each monitor. It returns TRUE in every case, because FALSE would stop the
// enumeration and leave later monitors uncovered.
static BOOL CALLBACK coverMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;  // 40
    if (!GetMonitorInfoW(monitor, &info) || (info.dwFlags & MONITORINFOF_PRIMARY)) return TRUE;
    if (gBlackWindowCount >= MAX_BLACK_WINDOWS) return TRUE;
    // The whole monitor, taskbar included, in coordinates of the virtual desktop. A monitor left
    // of the primary has negative ones: from -1920 to 0 gives a width of 1920.
    const RECT& r = info.rcMonitor;
    // WS_EX_NOACTIVATE and SW_SHOWNA keep the focus where it is, and WS_EX_TOOLWINDOW keeps the
    // window off the taskbar.
    HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"MirewingBlack", L"",
                                  WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window) {
        ShowWindow(window, SW_SHOWNA);
        gBlackWindows[gBlackWindowCount++] = window;
    }
    return TRUE;
}

void coverOtherMonitors()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = blackWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = L"MirewingBlack";
    RegisterClassExW(&windowClass);
    // The callback runs inside this call, so the windows exist when it returns; their class has to
    // be registered before.
    EnumDisplayMonitors(nullptr, nullptr, coverMonitor, 0);
}

// Has to run on the thread that created the windows, as DestroyWindow requires. With the count
// back at 0, a second call does nothing.
void destroyBlackWindows()
{
    for (int32_t i = 0; i < gBlackWindowCount; ++i) DestroyWindow(gBlackWindows[i]);
    gBlackWindowCount = 0;
}
