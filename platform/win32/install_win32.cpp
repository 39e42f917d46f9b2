// "--install" and "--uninstall" on Windows, for the current user only. The copy goes to
// %LOCALAPPDATA%\Programs\Mirewing\mirewing.scr; HKCU\Control Panel\Desktop gets it as
// SCRNSAVE.EXE and ScreenSaveActive 1. The values found there before the first install are kept
// under HKCU\Software\Quorvane\Mirewing and put back by "--uninstall" - but only while our copy is
// still the chosen screensaver: a choice the user made since is theirs.
#include "platform/install.h"
#include "base/text_builder.h"
#include "platform/win32/win32_common.h"

// Both directions derive the same target path and share the two registry keys. Installing goes
// copy, save, write: the program file must be in place before the desktop key names it, and the
// earlier values must be kept before they are overwritten. Uninstalling first compares the current
// value with the target path, restores from the kept values, and drops the kept key and the file
// last. Either way the report collects German text for the user, and the result is 0 for done or 1
// for given up.
static const wchar_t* const kDesktopKey = L"Control Panel\\Desktop";
static const wchar_t* const kOwnKey = L"Software\\Quorvane\\Mirewing";

// Appends all of tail or nothing: on false the path is unchanged. The capacity counts the closing
// NUL.
static bool appendTo(wchar_t* path, int32_t capacity, const wchar_t* tail)
{
    int32_t n = 0, t = 0;
    while (path[n]) ++n;
    while (tail[t]) ++t;
    if (n + t + 1 > capacity) return false;
    // Running up to and including t copies the NUL of tail as well.
    for (int32_t i = 0; i <= t; ++i) path[n + i] = tail[i];
    return true;
}

// The install folder and the file in it; false when LOCALAPPDATA is missing or too long.
static bool installPaths(wchar_t* folder, wchar_t* file)
{
    // On success the call returns the length without the NUL, on a short buffer the size it needs,
    // so one test against 500 rejects both. At the limit, 500 + 9 + 9 + 13 units and the NUL make
    // 532, which fits in 600.
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, PATH_UNITS);
    if (n == 0 || n > 500 || !appendTo(folder, PATH_UNITS, L"\\Programs")) return false;
    // CreateDirectoryW makes one level at a time, so the parent comes first. A folder that already
    // exists makes the call fail, which is normal here and therefore ignored.
    CreateDirectoryW(folder, nullptr);
    if (!appendTo(folder, PATH_UNITS, L"\\Mirewing")) return false;
    CreateDirectoryW(folder, nullptr);
    int32_t i = 0;
    for (; folder[i]; ++i) file[i] = folder[i];
    file[i] = 0;
    return appendTo(file, PATH_UNITS, L"\\mirewing.scr");
}

// A text value; false (and an empty text) when it is missing or not text.
static bool readText(HKEY key, const wchar_t* name, wchar_t* out, DWORD units)
{
    out[0] = 0;
    // One unit is held back for a terminator: 8 units allow 14 bytes. A longer value fails with
    // ERROR_MORE_DATA and so reads as missing.
    DWORD type = 0, bytes = (units - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, (BYTE*)out, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
        out[0] = 0;
        return false;
    }
    // Registry text need not be stored with its NUL, so one is set after whatever arrived. A
    // stored "1" with its NUL is 4 bytes and sets out[2]; a full 14 bytes set out[7], the last of
    // 8.
    out[bytes / sizeof(wchar_t)] = 0;
    return true;
}

static bool writeText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    DWORD n = 0;
    while (text[n]) ++n;
    // The size is in bytes and includes the NUL, as REG_SZ expects: "1" is written as 4 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text, (n + 1) * sizeof(wchar_t)) == ERROR_SUCCESS;
}

static bool sameText(const wchar_t* a, const wchar_t* b)
{
    // Paths compare without regard to case, as the file system does.
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

static void appendWidePath(TextBuf* b, const wchar_t* path)
{
    // A UTF-16 unit needs at most 3 bytes of UTF-8; a surrogate pair takes 4 for its two units.
    char utf8[PATH_UNITS * 3];
    if (utf16ToUtf8(path, utf8, sizeof utf8)) appendText(b, utf8);
}

static int32_t install(TextBuf* report)
{
    wchar_t folder[PATH_UNITS], target[PATH_UNITS], self[PATH_UNITS];
    if (!installPaths(folder, target)) {
        appendText(report, "Installation nicht m\xC3\xB6glich: LOCALAPPDATA fehlt.\n");
        return 1;
    }
    DWORD n = GetModuleFileNameW(nullptr, self, PATH_UNITS);
    // A path that was cut returns the full buffer size, so n equal to PATH_UNITS is a failure too.
    if (n == 0 || n >= PATH_UNITS) {
        appendText(report, "Installation nicht m\xC3\xB6glich: der eigene Pfad ist unbekannt.\n");
        return 1;
    }
    // When the installed copy itself runs "--install", there is nothing to copy, and a running
    // file could not be overwritten. FALSE lets the copy replace an earlier installation.
    if (!sameText(self, target) && !CopyFileW(self, target, FALSE)) {
        appendText(report, "Kopieren nach ");
        appendWidePath(report, target);
        appendText(report, " fehlgeschlagen.\n");
        return 1;
    }
    HKEY desktop = nullptr, own = nullptr;
    // RegCreateKeyExW opens the key or creates it. If the second call fails, the first handle is
    // open and has to be closed; if the first fails, the second is never tried.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &desktop, nullptr) !=
            ERROR_SUCCESS ||
        RegCreateKeyExW(HKEY_CURRENT_USER, kOwnKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &own, nullptr) !=
            ERROR_SUCCESS) {
        if (desktop) RegCloseKey(desktop);
        appendText(report, "Die Bildschirmschoner-Einstellung ist nicht zu \xC3\xA4ndern.\n");
        return 1;
    }
    // The choice before the first install is kept once; installing again must not take our own
    // copy for the user's earlier choice.
    wchar_t previous[PATH_UNITS], active[16], kept[8];
    if (!readText(own, L"Saved", kept, 8)) {
        bool hadSaver = readText(desktop, L"SCRNSAVE.EXE", previous, PATH_UNITS);
        bool hadActive = readText(desktop, L"ScreenSaveActive", active, 16);
        writeText(own, L"PreviousScreensaver", hadSaver ? previous : L"");
        // The "Set" values tell a missing value from an empty one, since both are kept as empty
        // text. restoreValue needs the difference to choose between writing and deleting.
        writeText(own, L"PreviousScreensaverSet", hadSaver ? L"1" : L"0");
        writeText(own, L"PreviousActive", hadActive ? active : L"");
        writeText(own, L"PreviousActiveSet", hadActive ? L"1" : L"0");
        // Written last, so a run that ends before this point saves again next time, while the
        // desktop key still holds the user's values.
        writeText(own, L"Saved", L"1");
    }
    bool chosen = writeText(desktop, L"SCRNSAVE.EXE", target) && writeText(desktop, L"ScreenSaveActive", L"1");
    RegCloseKey(own);
    RegCloseKey(desktop);
    if (!chosen) {
        appendText(report, "Die Bildschirmschoner-Einstellung ist nicht zu \xC3\xA4ndern.\n");
        return 1;
    }
    // Registry writes alone do not reach the running session; this switches the screensaver on
    // there and broadcasts the change to open windows.
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
    appendText(report, "Installiert: ");
    appendWidePath(report, target);
    // The literal is split before "ck" because a hex escape takes in every hex digit that follows,
    // and c is one.
    appendText(report, "\nMirewing ist jetzt der Bildschirmschoner (Wartezeit: Einstellungen \xE2\x86\x92 "
                       "Bildschirmschoner). mirewing --uninstall nimmt das zur\xC3\xBC" "ck.\n");
    return 0;
}

// Puts one desktop value back as it was: written if it existed, even if empty, and deleted if it
// did not.
static void restoreValue(HKEY desktop, HKEY own, const wchar_t* name, const wchar_t* savedName, const wchar_t* setName)
{
    wchar_t value[PATH_UNITS], set[8];
    readText(own, savedName, value, PATH_UNITS);
    if (readText(own, setName, set, 8) && set[0] == L'1') writeText(desktop, name, value);
    else RegDeleteValueW(desktop, name);
}

static int32_t uninstall(TextBuf* report)
{
    wchar_t folder[PATH_UNITS], target[PATH_UNITS], current[PATH_UNITS];
    if (!installPaths(folder, target)) {
        appendText(report, "Deinstallation nicht m\xC3\xB6glich: LOCALAPPDATA fehlt.\n");
        return 1;
    }
    HKEY desktop = nullptr, own = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &desktop, nullptr);
    // Opened rather than created, so that a missing key shows that nothing was kept. When saved is
    // true, own is a valid handle.
    bool saved = RegOpenKeyExW(HKEY_CURRENT_USER, kOwnKey, 0, KEY_READ | KEY_WRITE, &own) == ERROR_SUCCESS;
    if (desktop && readText(desktop, L"SCRNSAVE.EXE", current, PATH_UNITS) && sameText(current, target)) {
        if (saved) {
            restoreValue(desktop, own, L"SCRNSAVE.EXE", L"PreviousScreensaver", L"PreviousScreensaverSet");
            restoreValue(desktop, own, L"ScreenSaveActive", L"PreviousActive", L"PreviousActiveSet");
        } else {
            // Without kept values only our own entry is taken out; ScreenSaveActive stays as it
            // is.
            RegDeleteValueW(desktop, L"SCRNSAVE.EXE");
        }
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
        appendText(report, "Der vorherige Bildschirmschoner ist wieder gew\xC3\xA4hlt.\n");
    } else {
        appendText(report, "Mirewing war nicht der gew\xC3\xA4hlte Bildschirmschoner; die Einstellung bleibt.\n");
    }
    // A deleted registry key disappears only once its last handle is closed, so ours goes first.
    if (own) RegCloseKey(own);
    if (saved) RegDeleteKeyW(HKEY_CURRENT_USER, kOwnKey);
    if (desktop) RegCloseKey(desktop);
    // The file goes whether or not it was the chosen screensaver. RemoveDirectoryW removes only an
    // empty folder, so anything else stored there stays.
    if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) {
        if (DeleteFileW(target)) {
            RemoveDirectoryW(folder);
            appendText(report, "Entfernt: ");
        } else {
            // The running copy itself cannot be deleted.
            appendText(report, "Bitte von Hand l\xC3\xB6schen: ");
        }
        appendWidePath(report, target);
        appendChar(report, '\n');
    }
    return 0;
}

int32_t installForUser(bool installing, TextBuf* report) { return installing ? install(report) : uninstall(report); }
