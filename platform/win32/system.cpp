// Clock, machine facts, environment, the command line and the viewer on Windows.
#include "platform/system.h"
#include "base/text_builder.h"
#include "platform/win32/win32_common.h"
#include <mmsystem.h>
#include <shellapi.h>

// Where the parent application's installer leaves its install location, and the product page
// that opens when it is not installed. Both belong to whoever ships the program.
static const wchar_t kViewerUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane_is1";
static const wchar_t kViewerProgram[] = L"Quorvane.exe";
static const wchar_t kProductPage[] = L"https://quorvane.example/mirewing";

// Zero until startClock has run, which secondsNow uses as its sign that the clock is not started.
static LARGE_INTEGER gFrequency;
static LARGE_INTEGER gBase;

// Sets the zero point of secondsNow; calling it again moves that point, so times taken before and
// after cannot be compared.
void startClock()
{
    QueryPerformanceFrequency(&gFrequency);
    QueryPerformanceCounter(&gBase);
}

double secondsNow()
{
    if (gFrequency.QuadPart == 0) startClock();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The ticks are subtracted as integers before the conversion, which keeps precision at large
    // counter values. At 10,000,000 ticks per second, a difference of 25,000,000 gives 2.5.
    return (double)(now.QuadPart - gBase.QuadPart) / (double)gFrequency.QuadPart;
}

void sleepMilliseconds(int32_t ms) { Sleep(ms < 0 ? 0 : (DWORD)ms); }

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A waitable timer of high resolution where the system has one (it leaves the system's timer tick
// alone); elsewhere an ordinary one with the tick raised to 1 ms, as frame pacing needs.
static HANDLE gPaceTimer;

void sleepUntil(double seconds)
{
    double left = seconds - secondsNow();
    if (!(left > 0.0)) return;
    if (!gPaceTimer) {
        gPaceTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!gPaceTimer) {
            timeBeginPeriod(1);
            gPaceTimer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        }
    }
    LARGE_INTEGER due;
    due.QuadPart = -(LONGLONG)(left * 1e7);  // relative, in units of 100 ns
    if (gPaceTimer && SetWaitableTimer(gPaceTimer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(gPaceTimer, INFINITE);
    } else {
        Sleep((DWORD)(left * 1000.0));
    }
}

// The precise form exists from Windows 8 on; the plain one ticks in steps of the timer period.
typedef VOID(WINAPI* PreciseTimeFn)(LPFILETIME);

double utcSecondsNow()
{
    static PreciseTimeFn precise;
    static bool looked;
    if (!looked) {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        precise = kernel ? (PreciseTimeFn)(void*)GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : nullptr;
        looked = true;
    }
    FILETIME ft;
    if (precise) precise(&ft);
    else GetSystemTimeAsFileTime(&ft);
    // 100-ns units since 1601-01-01; 11644473600 s lie between that and 1970-01-01.
    uint64_t units = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    return (double)(units / 10000000ull) - 11644473600.0 + (double)(units % 10000000ull) * 1e-7;
}

uint32_t clockSeedBits()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // The mask clears the top bit, so the result also fits a non-negative int32_t.
    return ((uint32_t)counter.QuadPart ^ (uint32_t)GetTickCount()) & 0x7fffffffu;
}

static DateTime fromSystemTime(const SYSTEMTIME& t)
{
    return DateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

DateTime localTimeNow()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return fromSystemTime(t);
}

// Gives the last write time of the program file in local time. The output is written only when
// every step succeeds.
bool programFileTime(DateTime* out)
{
    wchar_t path[PATH_UNITS];
    DWORD n = GetModuleFileNameW(nullptr, path, PATH_UNITS);
    // A path that was cut to fit returns the full buffer size, so that case counts as failure.
    if (n == 0 || n >= PATH_UNITS) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    SYSTEMTIME utc, local;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    if (!FileTimeToSystemTime(&data.ftLastWriteTime, &utc)) return false;
    // Applies the daylight saving rule for the file's own date, not for today's.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return false;
    *out = fromSystemTime(local);
    return true;
}

void computerName(char* out, int32_t capacity)
{
    wchar_t name[64];
    DWORD size = 64;
    if (!GetComputerNameW(name, &size) || !utf16ToUtf8(name, out, capacity) || !out[0]) copyText(out, capacity, "?");
}

void processorName(char* out, int32_t capacity)
{
    wchar_t name[256];  // 512 bytes
    // The registry call takes its size in bytes, unlike GetComputerNameW above, which counts
    // characters.
    DWORD size = sizeof name;
    LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                  L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size);
    const wchar_t* start = name;
    // The buffer is read only after success, as it is uninitialised otherwise. RegGetValueW
    // terminates the string, so the loop stops even if it holds nothing but spaces.
    if (status == ERROR_SUCCESS)
        while (*start == L' ') ++start;
    if (status != ERROR_SUCCESS || !utf16ToUtf8(start, out, capacity) || !out[0]) copyText(out, capacity, "unbekannt");
}

int32_t processorCount()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return (int32_t)info.dwNumberOfProcessors;
}

int32_t powerSource()
{
    SYSTEM_POWER_STATUS status;
    if (!GetSystemPowerStatus(&status)) return POWER_UNKNOWN;
    if (status.ACLineStatus == 1) return POWER_MAINS;
    if (status.ACLineStatus == 0) return POWER_BATTERY;
    return POWER_UNKNOWN;
}

bool systemPrefersReducedMotion()
{
    BOOL animations = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0)) return false;
    return !animations;
}

bool environmentValue(const char* name, char* out, int32_t capacity)
{
    wchar_t wideName[128];
    wchar_t value[2048];
    if (capacity < 1 || !utf8ToUtf16(name, wideName, 128)) return false;
    // A return of 0 means either an empty or a missing variable, and only the error code tells
    // them apart. Clearing it first keeps an older error from being mistaken for this call's.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wideName, value, 2048);
    // For a value that does not fit, the call returns the size it needs and the buffer holds
    // nothing usable.
    if (n >= 2048) return false;
    // An empty variable is set all the same.
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    value[n] = 0;
    return utf16ToUtf8(value, out, capacity);
}

CommandLineSource commandLineSource()
{
    CommandLineSource s = {};
    // The text belongs to the process and must not be freed. The cast keeps the units as they are,
    // since wchar_t has 16 bits on Windows.
    s.wideText = (const uint16_t*)GetCommandLineW();
    return s;
}

static bool wideFileExists(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The parent application's program file from its installer's entry; false when not installed.
static bool findViewer(wchar_t* program, int32_t capacity)
{
    static const HKEY roots[2] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    // The current user's entry is tried before the machine's. An entry that is absent, too long or
    // points to no program file moves the search on.
    for (HKEY root : roots) {
        wchar_t location[680];  // 1360 bytes
        DWORD size = sizeof location;
        if (RegGetValueW(root, kViewerUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr, location, &size) !=
            ERROR_SUCCESS)
            continue;
        int32_t n = 0;
        while (location[n]) ++n;
        // Counts the location, one separator and the program name with its terminator: 10 units
        // need 10 + 1 + 13 = 24. The separator is reserved even if the location already ends in
        // one.
        int32_t needed = n + 1 + (int32_t)(sizeof kViewerProgram / sizeof(wchar_t));
        if (needed > capacity) continue;
        for (int32_t i = 0; i < n; ++i) program[i] = location[i];
        if (n == 0 || program[n - 1] != L'\\') program[n++] = L'\\';
        // The size includes the terminator, so this loop also ends the string.
        for (int32_t i = 0; i * (int32_t)sizeof(wchar_t) < (int32_t)sizeof kViewerProgram; ++i)
            program[n + i] = kViewerProgram[i];
        if (wideFileExists(program)) return true;
    }
    return false;
}

// `prefix` followed by the path in double quotes, as one parameter text.
static bool quotedParameter(const wchar_t* prefix, const wchar_t* path, wchar_t* out, int32_t capacity)
{
    int32_t n = 0;
    for (const wchar_t* p = prefix; *p; ++p) {
        if (n >= capacity - 1) return false;
        out[n++] = *p;
    }
    if (n >= capacity - 1) return false;
    out[n++] = L'"';
    for (const wchar_t* p = path; *p; ++p) {
        // Two places are held back here, for the closing quote and the terminator. The path must
        // contain no quote itself; openInViewer checks that beforehand.
        if (n >= capacity - 2) return false;
        out[n++] = *p;
    }
    out[n++] = L'"';
    out[n] = 0;
    return true;
}

// Returns true only when the viewer was started. Opening the product page, Explorer or the path
// itself still counts as false.
bool openInViewer(const char* path)
{
    wchar_t wide[640];
    if (!utf8ToUtf16(path, wide, 640)) return false;
    for (wchar_t* p = wide; *p; ++p) {
        if (*p == L'/') *p = L'\\';
        // A quote cannot be part of a Windows path; in a parameter it would end the quoting and
        // let the rest of the text pass as further arguments.
        if (*p == L'"') return false;
    }
    wchar_t viewer[700];
    if (!findViewer(viewer, 700)) {
        ShellExecuteW(nullptr, L"open", kProductPage, nullptr, nullptr, SW_SHOWNORMAL);
        return false;
    }
    // Large enough for the longest case: 639 path units, 8 for the /select, prefix, two quotes and
    // the terminator make 650.
    wchar_t parameters[660];
    if (!quotedParameter(L"", wide, parameters, 660)) return false;
    // ShellExecuteW reports success as a value above 32; smaller values are error codes.
    if ((INT_PTR)ShellExecuteW(nullptr, L"open", viewer, parameters, nullptr, SW_SHOWNORMAL) > 32) return true;
    // An existing file is shown selected in its folder. A folder fails this test and is opened
    // directly in the other branch.
    if (wideFileExists(wide)) {
        if (quotedParameter(L"/select,", wide, parameters, 660))
            ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters, nullptr, SW_SHOWNORMAL);
    } else {
        ShellExecuteW(nullptr, L"open", wide, nullptr, nullptr, SW_SHOWNORMAL);
    }
    return false;
}

const char* platformName() { return "Windows x64"; }
