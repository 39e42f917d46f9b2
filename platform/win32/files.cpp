// Files and well-known folders on Windows. Paths arrive as UTF-8 and are converted to UTF-16
// (at most 600 units) at every call; a path that does not fit is refused rather than cut.
#include "platform/files.h"
#include "base/text_builder.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "platform/win32/win32_common.h"
#include <shlobj.h>

// Reads, writes and locates files through the Win32 API. Whole-file and stream writes go to a
// temporary file beside the target, which is flushed, closed and then moved into place, so a
// failed write does not leave a half-written target. A stream runs from beginFileStream through
// any number of streamWrite and streamRewrite calls to one finishFileStream or abandonFileStream,
// which frees it. Temporary names for new files and streams share one atomic counter. The folder
// functions start from the program's path, an environment variable or the shell, and fall back to
// the settings folder or the current directory.
int64_t fileSize(const char* path)
{
    wchar_t wide[PATH_UNITS];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!widePath(path, wide) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) return -1;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    return (int64_t)(((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow);
}

// Returns the bytes actually read, fewer than `maximum` when the file is shorter and 0 for an
// empty file; -1 means that it could not be opened or read.
int64_t readFilePrefix(const char* path, void* buffer, int64_t maximum)
{
    wchar_t wide[PATH_UNITS];
    if (!widePath(path, wide)) return -1;
    // Sharing for writing lets this open a file that another handle is still writing, such as one
    // from openAppendFile.
    HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    // ReadFile takes a 32-bit count, so the request is clamped to 0..0x7fffffff; one call reads at
    // most that much.
    DWORD wanted = maximum > 0x7fffffff ? 0x7fffffff : maximum < 0 ? 0 : (DWORD)maximum;
    DWORD read = 0;
    BOOL ok = ReadFile(file, buffer, wanted, &read, nullptr);
    CloseHandle(file);
    return ok ? (int64_t)read : -1;
}

void deleteFile(const char* path)
{
    wchar_t wide[PATH_UNITS];
    if (widePath(path, wide)) DeleteFileW(wide);
}

// Loops because WriteFile takes a 32-bit count and may write less than asked: 3 GiB goes out in at
// least three pieces. Zero bytes succeed without a write, which leaves an empty file.
static bool writeAll(HANDLE file, const char* p, int64_t bytes)
{
    while (bytes > 0) {
        DWORD piece = bytes > (1 << 30) ? (1 << 30) : (DWORD)bytes;
        DWORD written = 0;
        if (!WriteFile(file, p, piece, &written, nullptr) || written == 0) return false;
        p += written;
        bytes -= written;
    }
    return true;
}

// Replaces the target or creates it. False means that the new content was not put in place.
bool writeWholeFile(const char* path, const void* data, int64_t bytes)
{
    wchar_t target[PATH_UNITS];
    wchar_t temp[PATH_UNITS];
    if (!widePath(path, target)) return false;
    int32_t n = 0;
    while (target[n]) ++n;
    static const wchar_t suffix[] = L".tmp~";
    // The suffix is five units plus its terminator, so the target may have at most PATH_UNITS - 6
    // units.
    if (n + 6 > PATH_UNITS) return false;
    for (int32_t i = 0; i < n; ++i) temp[i] = target[i];
    for (int32_t i = 0; i < 6; ++i) temp[n + i] = suffix[i];

    // A read-only file is the user's decision: leave it as it is.
    DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;

    HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = writeAll(file, (const char*)data, bytes);
    if (ok && !FlushFileBuffers(file)) ok = false;
    // The temporary file is opened without sharing, so it must be closed before it can be moved or
    // deleted.
    if (!CloseHandle(file)) ok = false;
    // The old file stays complete until the new one is whole on disk.
    if (ok && !MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ok = false;
    if (!ok) DeleteFileW(temp);
    return ok;
}

static int32_t gTempCounter;

// Creates "<target>.<n>.tmp~" that no one else has: writers of the same target at the same moment
// (threads or processes) each get their own. INVALID_HANDLE_VALUE when none can be made.
static HANDLE createTempBeside(const wchar_t* target, wchar_t* temp)
{
    int32_t n = 0;
    while (target[n]) ++n;
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        wchar_t number[16];
        int32_t digits = 0;
        // Digits come out lowest first and are copied back in reverse: 12 is stored as 2, 1 and
        // written as "12". The unsigned cast keeps the number valid after the counter wraps, and
        // the test on `digits` gives 0 one digit.
        for (uint32_t v = (uint32_t)atomicIncrement(&gTempCounter); v > 0 || digits == 0; v /= 10) number[digits++] = (wchar_t)(L'0' + v % 10);
        static const wchar_t suffix[] = L".tmp~";
        if (n + 1 + digits + 6 > PATH_UNITS) return INVALID_HANDLE_VALUE;
        int32_t k = 0;
        for (int32_t i = 0; i < n; ++i) temp[k++] = target[i];
        temp[k++] = L'.';
        while (digits > 0) temp[k++] = number[--digits];
        for (int32_t i = 0; i < 6; ++i) temp[k++] = suffix[i];
        // CREATE_NEW fails if the name exists, so the check and the creation are one step. Only
        // that failure tries the next number; others, such as a missing folder, return at once.
        HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Never replaces an existing file. A taken name has its own result, so the caller can tell it from
// a failed write and choose another.
NewFileResult writeNewFile(const char* path, const void* data, int64_t bytes)
{
    wchar_t target[PATH_UNITS];
    wchar_t temp[PATH_UNITS];
    if (!widePath(path, target)) return NEW_FILE_FAILED;
    // This early check only saves writing the data in vain; the move below decides, since the name
    // can be taken in the meantime.
    if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) return NEW_FILE_NAME_TAKEN;
    HANDLE file = createTempBeside(target, temp);
    if (file == INVALID_HANDLE_VALUE) return NEW_FILE_FAILED;
    bool ok = writeAll(file, (const char*)data, bytes) && FlushFileBuffers(file);
    if (!CloseHandle(file)) ok = false;
    NewFileResult result = NEW_FILE_FAILED;
    // Without the replace flag the move fails when the name is taken, in one step.
    if (ok && MoveFileExW(temp, target, MOVEFILE_WRITE_THROUGH)) result = NEW_FILE_WRITTEN;
    else if (ok && (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS)) result = NEW_FILE_NAME_TAKEN;
    if (result != NEW_FILE_WRITTEN) DeleteFileW(temp);
    return result;
}

// An output file in progress. Once `failed` is set, later writes are refused and finishFileStream
// discards the file.
struct FileStream {
    HANDLE file;
    bool failed;
    wchar_t temp[PATH_UNITS];
    wchar_t target[PATH_UNITS];
};

void* beginFileStream(const char* path)
{
    // The block arrives zero-filled, so `failed` starts out false.
    FileStream* s = (FileStream*)memAlloc(sizeof(FileStream));
    if (!s) return nullptr;
    if (!widePath(path, s->target) || (s->file = createTempBeside(s->target, s->temp)) == INVALID_HANDLE_VALUE) {
        memFree(s);
        return nullptr;
    }
    return s;
}

bool streamWrite(void* stream, const void* data, int64_t bytes)
{
    FileStream* s = (FileStream*)stream;
    if (!s || s->failed) return false;
    if (!writeAll(s->file, (const char*)data, bytes)) s->failed = true;
    return !s->failed;
}

// Overwrites bytes at `offset`, then returns to the earlier position so that streamWrite carries
// on there. After 1000 bytes, rewriting 4 at offset 40 leaves the position at 1000.
bool streamRewrite(void* stream, int64_t offset, const void* data, int32_t bytes)
{
    FileStream* s = (FileStream*)stream;
    if (!s || s->failed) return false;
    LARGE_INTEGER at, end, zero;
    at.QuadPart = offset;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(s->file, zero, &end, FILE_CURRENT) || !SetFilePointerEx(s->file, at, nullptr, FILE_BEGIN) ||
        !writeAll(s->file, (const char*)data, bytes) || !SetFilePointerEx(s->file, end, nullptr, FILE_BEGIN))
        s->failed = true;
    return !s->failed;
}

// Puts the finished file in place, replacing an older one. The stream is freed on failure too, so
// the pointer must not be used again.
bool finishFileStream(void* stream)
{
    FileStream* s = (FileStream*)stream;
    if (!s) return false;
    bool ok = !s->failed && FlushFileBuffers(s->file);
    if (!CloseHandle(s->file)) ok = false;
    // A read-only file or a folder at the target is left alone, as in writeWholeFile; here that
    // shows only at the end, after the data has been written.
    DWORD attributes = GetFileAttributesW(s->target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        ok = false;
    if (ok && !MoveFileExW(s->temp, s->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ok = false;
    if (!ok) DeleteFileW(s->temp);
    memFree(s);
    return ok;
}

void abandonFileStream(void* stream)
{
    FileStream* s = (FileStream*)stream;
    if (!s) return;
    // Close first: the handle shares nothing, so deleting would fail while it is open.
    CloseHandle(s->file);
    DeleteFileW(s->temp);
    memFree(s);
}

// An existing folder counts as success, a file of that name does not. Only the last part of the
// path is created; its parents must exist.
static bool createWideFolder(const wchar_t* path)
{
    if (CreateDirectoryW(path, nullptr)) return true;
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool createFolder(const char* path)
{
    wchar_t wide[PATH_UNITS];
    return widePath(path, wide) && createWideFolder(wide);
}

// Creates the file if needed. The handle is deliberately not kept, so nothing can release the lock
// early, and a second call for the same path in this process fails too.
bool holdFileLock(const char* path)
{
    wchar_t wide[PATH_UNITS];
    if (!widePath(path, wide)) return false;
    // No sharing: a second open fails while this handle lives, which is until the process ends.
    HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
}

void* openAppendFile(const char* path)
{
    wchar_t wide[PATH_UNITS];
    if (!widePath(path, wide)) return nullptr;
    // With append access alone, the system puts each write at the end of the file. Others may read
    // it meanwhile but not open it for writing.
    HANDLE file =
        CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : (void*)file;
}

bool appendToFile(void* file, const void* data, int32_t bytes)
{
    if (!file || bytes < 0) return false;
    DWORD written = 0;
    // A partial write counts as failure, though the bytes already written stay in the file.
    return WriteFile((HANDLE)file, data, (DWORD)bytes, &written, nullptr) && written == (DWORD)bytes;
}

// The program file's path in UTF-16; false when it does not fit in PATH_UNITS.
static bool wideProgramPath(wchar_t* out)
{
    DWORD n = GetModuleFileNameW(nullptr, out, PATH_UNITS);
    // A path that is too long is cut and reported as PATH_UNITS, so that value means failure as
    // well.
    if (n == 0 || n >= PATH_UNITS) {
        out[0] = 0;
        return false;
    }
    return true;
}

void programFilePath(char* out, int32_t capacity)
{
    wchar_t wide[PATH_UNITS];
    if (!wideProgramPath(wide) || !utf16ToUtf8(wide, out, capacity)) copyText(out, capacity, "");
}

void programFolder(char* out, int32_t capacity)
{
    wchar_t wide[PATH_UNITS];
    if (!wideProgramPath(wide)) wide[0] = 0;
    int32_t cut = 0;
    // Cuts at the last backslash: D:\Apps\Mirewing\a.exe becomes D:\Apps\Mirewing. An empty path
    // stays empty.
    for (int32_t i = 0; wide[i]; ++i)
        if (wide[i] == L'\\') cut = i;
    wide[cut] = 0;
    if (!utf16ToUtf8(wide, out, capacity)) copyText(out, capacity, "");
}

// Appends a folder name to a UTF-16 path; false when it does not fit.
static bool appendWide(wchar_t* path, int32_t capacity, const wchar_t* tail)
{
    int32_t n = 0;
    while (path[n]) ++n;
    int32_t t = 0;
    while (tail[t]) ++t;
    if (n + t + 1 > capacity) return false;
    // Runs up to and including `t`, which copies the terminator.
    for (int32_t i = 0; i <= t; ++i) path[n + i] = tail[i];
    return true;
}

// LOCALAPPDATA\Mirewing, created; false when LOCALAPPDATA is missing or too long.
static bool wideSettingsFolder(wchar_t* out)
{
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", out, PATH_UNITS);
    // For a value that does not fit, the call returns the size it needs, so the upper limit
    // catches that too. It also leaves room for the folder name.
    if (n == 0 || n > 560) return false;
    if (!appendWide(out, PATH_UNITS, L"\\Mirewing")) return false;
    createWideFolder(out);
    return true;
}

void settingsFolder(char* out, int32_t capacity)
{
    wchar_t wide[PATH_UNITS];
    // Falls back to the current directory, so `out` names a usable place even without
    // LOCALAPPDATA.
    if (!wideSettingsFolder(wide) || !utf16ToUtf8(wide, out, capacity)) copyText(out, capacity, ".");
}

void cacheFolder(char* out, int32_t capacity) { settingsFolder(out, capacity); }

// Index 0 is the program's folder and 1 the settings folder; false for any other index lets a
// caller count up until the list ends.
bool statsLogFolder(int32_t index, char* out, int32_t capacity)
{
    if (index == 0) {
        // Without a known program folder the path would name the root of the current drive.
        programFolder(out, capacity);
        if (!out[0]) settingsFolder(out, capacity);
        return true;
    }
    if (index == 1) {
        settingsFolder(out, capacity);
        return true;
    }
    return false;
}

// Gives the Mirewing folder inside the user's pictures and creates it. False means that `out`
// holds the settings folder instead, so a path is delivered either way.
bool pictureFolder(char* out, int32_t capacity)
{
    wchar_t wide[PATH_UNITS];
    wchar_t known[MAX_PATH];  // the shell call writes at most MAX_PATH units
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, known))) {
        int32_t i = 0;
        for (; known[i] && i < PATH_UNITS - 1; ++i) wide[i] = known[i];
        wide[i] = 0;
    } else {
        // If the shell names no pictures folder, it is built from the user's profile; 259 units is
        // the longest value that fits the 260 offered.
        DWORD n = GetEnvironmentVariableW(L"USERPROFILE", wide, 260);
        if (n == 0 || n > 259 || !appendWide(wide, PATH_UNITS, L"\\Pictures")) {
            settingsFolder(out, capacity);
            return false;
        }
        createWideFolder(wide);
    }
    if (appendWide(wide, PATH_UNITS, L"\\Mirewing") && createWideFolder(wide) && utf16ToUtf8(wide, out, capacity))
        return true;
    settingsFolder(out, capacity);
    return false;
}
