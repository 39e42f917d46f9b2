// Files and folders on Linux: XDG folders for settings, cache and pictures.
#include "platform/files.h"
#include "base/text_builder.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/threads.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t fileSize(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    return S_ISDIR(st.st_mode) ? 0 : (int64_t)st.st_size;
}

int64_t readFilePrefix(const char* path, void* buffer, int64_t maximum)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    int64_t total = 0;
    while (total < maximum) {
        ssize_t n = read(fd, (char*)buffer + total, (size_t)(maximum - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    close(fd);
    return total;
}

void deleteFile(const char* path) { unlink(path); }

bool writeWholeFile(const char* path, const void* data, int64_t bytes)
{
    // One temporary name per process: a screensaver host runs one instance per monitor, and two
    // of them writing the same cache at once must not write into each other's file.
    char temp[PATH_MAX_BYTES + 32];
    TextBuf t = textBuf(temp, sizeof temp);
    appendText(&t, path);
    appendChar(&t, '.');
    appendInt(&t, (int64_t)getpid(), 0);
    appendText(&t, ".tmp~");
    if (t.truncated) return false;
    // A read-only file stays as it is, as it would on Windows; renaming over it would not ask.
    // Without any write permission bit it counts as read-only also for root, whom access() lets
    // write anything.
    struct stat existing;
    if (stat(path, &existing) == 0 && ((existing.st_mode & 0222) == 0 || access(path, W_OK) != 0)) return false;
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = (const char*)data;
    int64_t left = bytes;
    bool ok = true;
    while (left > 0) {
        ssize_t n = write(fd, p, (size_t)(left > (1 << 30) ? (1 << 30) : left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp, path) != 0) ok = false;
    if (!ok) unlink(temp);
    return ok;
}

static bool writeAllTo(int fd, const char* p, int64_t left)
{
    while (left > 0) {
        ssize_t n = write(fd, p, (size_t)(left > (1 << 30) ? (1 << 30) : left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// A read-only file stays as it is, as it would on Windows. Without any write permission bit it
// counts as read-only also for root, whom access() lets write anything.
static bool isReadOnly(const char* path)
{
    struct stat existing;
    return stat(path, &existing) == 0 && ((existing.st_mode & 0222) == 0 || access(path, W_OK) != 0);
}

static int32_t gTempCounter;

// Creates "<path>.<n>.tmp~" that no one else has: writers of the same target at the same moment
// (threads or processes) each get their own. -1 when none can be made.
static int createTempBeside(const char* path, char* temp, int32_t capacity)
{
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        TextBuf t = textBuf(temp, capacity);
        appendText(&t, path);
        appendChar(&t, '.');
        appendInt(&t, atomicIncrement(&gTempCounter), 0);
        appendText(&t, ".tmp~");
        if (t.truncated) return -1;
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the temporary file the target's name unless a file has that name: atomically where the
// file system can, else by a hard link, and as a last resort by looking first.
static NewFileResult moveToNewName(const char* temp, const char* path)
{
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return NEW_FILE_WRITTEN;
    if (errno == EEXIST) return NEW_FILE_NAME_TAKEN;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return NEW_FILE_FAILED;
    if (link(temp, path) == 0) {
        unlink(temp);
        return NEW_FILE_WRITTEN;
    }
    if (errno == EEXIST) return NEW_FILE_NAME_TAKEN;
    if (errno != EPERM && errno != ENOTSUP) return NEW_FILE_FAILED;
    struct stat st;
    if (lstat(path, &st) == 0) return NEW_FILE_NAME_TAKEN;
    return rename(temp, path) == 0 ? NEW_FILE_WRITTEN : NEW_FILE_FAILED;
}

NewFileResult writeNewFile(const char* path, const void* data, int64_t bytes)
{
    struct stat st;
    if (lstat(path, &st) == 0) return NEW_FILE_NAME_TAKEN;
    char temp[PATH_MAX_BYTES + 32];
    int fd = createTempBeside(path, temp, sizeof temp);
    if (fd < 0) return NEW_FILE_FAILED;
    bool ok = writeAllTo(fd, (const char*)data, bytes) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    NewFileResult result = ok ? moveToNewName(temp, path) : NEW_FILE_FAILED;
    if (result != NEW_FILE_WRITTEN) unlink(temp);
    return result;
}

struct FileStream {
    int fd;
    bool failed;
    char temp[PATH_MAX_BYTES + 32];
    char target[PATH_MAX_BYTES];
};

void* beginFileStream(const char* path)
{
    FileStream* s = (FileStream*)memAlloc(sizeof(FileStream));
    if (!s) return nullptr;
    if (copyText(s->target, sizeof s->target, path) != textLength(path) ||
        (s->fd = createTempBeside(path, s->temp, sizeof s->temp)) < 0) {
        memFree(s);
        return nullptr;
    }
    return s;
}

bool streamWrite(void* stream, const void* data, int64_t bytes)
{
    FileStream* s = (FileStream*)stream;
    if (!s || s->failed) return false;
    if (!writeAllTo(s->fd, (const char*)data, bytes)) s->failed = true;
    return !s->failed;
}

bool streamRewrite(void* stream, int64_t offset, const void* data, int32_t bytes)
{
    FileStream* s = (FileStream*)stream;
    if (!s || s->failed) return false;
    const char* p = (const char*)data;
    while (bytes > 0) {
        ssize_t n = pwrite(s->fd, p, (size_t)bytes, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            s->failed = true;
            return false;
        }
        p += n;
        offset += n;
        bytes -= (int32_t)n;
    }
    return true;
}

bool finishFileStream(void* stream)
{
    FileStream* s = (FileStream*)stream;
    if (!s) return false;
    bool ok = !s->failed && fsync(s->fd) == 0;
    if (close(s->fd) != 0) ok = false;
    if (ok && (isReadOnly(s->target) || rename(s->temp, s->target) != 0)) ok = false;
    if (!ok) unlink(s->temp);
    memFree(s);
    return ok;
}

void abandonFileStream(void* stream)
{
    FileStream* s = (FileStream*)stream;
    if (!s) return;
    close(s->fd);
    unlink(s->temp);
    memFree(s);
}

bool createFolder(const char* path)
{
    if (mkdir(path, 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool holdFileLock(const char* path)
{
    // The descriptor stays open on purpose: the lock ends with the process, however it ends.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    close(fd);
    return false;
}

void* openAppendFile(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return fd < 0 ? nullptr : (void*)(intptr_t)(fd + 1);
}

bool appendToFile(void* file, const void* data, int32_t bytes)
{
    if (!file || bytes < 0) return false;
    int fd = (int)(intptr_t)file - 1;
    struct stat st;
    off_t before = fstat(fd, &st) == 0 ? st.st_size : -1;
    const char* p = (const char*)data;
    int32_t left = bytes;
    while (left > 0) {
        ssize_t n = write(fd, p, (size_t)left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= (int32_t)n;
    }
    if (left == 0) return true;
    // A full disk or a file-size limit took only part of the line: take that part back, so that
    // the file never ends in half a line and the next line starts where it should.
    if (before >= 0) {
        int ignored = ftruncate(fd, before);
        (void)ignored;
    }
    return false;
}

void programFilePath(char* out, int32_t capacity)
{
    char path[PATH_MAX_BYTES];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0) n = 0;
    path[n] = 0;
    copyText(out, capacity, path);
}

void programFolder(char* out, int32_t capacity)
{
    programFilePath(out, capacity);
    int32_t cut = 0;
    for (int32_t i = 0; out[i]; ++i)
        if (out[i] == '/') cut = i;
    out[cut] = 0;
}

// Creates every missing folder along the path, as the XDG folders may not exist yet.
static bool createFolderPath(char* path)
{
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        createFolder(path);
        *p = '/';
    }
    return createFolder(path);
}

// $VAR/mirewing, or $HOME/<fallback>/mirewing; "." when neither is usable.
static void xdgFolder(const char* variable, const char* homeFallback, char* out, int32_t capacity)
{
    char base[PATH_MAX_BYTES];
    TextBuf b = textBuf(out, capacity);
    if (environmentValue(variable, base, 561) && base[0] == '/') {
        appendText(&b, base);
    } else if (environmentValue("HOME", base, 561) && base[0] == '/') {
        appendText(&b, base);
        appendText(&b, homeFallback);
    } else {
        copyText(out, capacity, ".");
        return;
    }
    appendText(&b, "/mirewing");
    if (!createFolderPath(out)) copyText(out, capacity, ".");
}

void settingsFolder(char* out, int32_t capacity) { xdgFolder("XDG_CONFIG_HOME", "/.config", out, capacity); }

void cacheFolder(char* out, int32_t capacity) { xdgFolder("XDG_CACHE_HOME", "/.cache", out, capacity); }

bool statsLogFolder(int32_t index, char* out, int32_t capacity)
{
    // Next to the settings: a program folder under /usr is not the user's to write into.
    if (index != 0) return false;
    settingsFolder(out, capacity);
    return true;
}

// XDG_PICTURES_DIR from the user-dirs file, with $HOME expanded.
static bool userPicturesDir(const char* home, char* out, int32_t capacity)
{
    char configHome[PATH_MAX_BYTES];
    char path[PATH_MAX_BYTES + 32];
    TextBuf p = textBuf(path, sizeof path);
    if (environmentValue("XDG_CONFIG_HOME", configHome, 561) && configHome[0] == '/') appendText(&p, configHome);
    else {
        appendText(&p, home);
        appendText(&p, "/.config");
    }
    appendText(&p, "/user-dirs.dirs");
    char text[4096];
    int64_t n = readFilePrefix(path, text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = 0;
    const char* key = "XDG_PICTURES_DIR=\"";
    for (const char* line = text; *line;) {
        const char* k = key;
        const char* s = line;
        while (*k && *s == *k) ++s, ++k;
        if (!*k) {
            TextBuf b = textBuf(out, capacity);
            if (s[0] == '$' && s[1] == 'H' && s[2] == 'O' && s[3] == 'M' && s[4] == 'E') {
                appendText(&b, home);
                s += 5;
            }
            while (*s && *s != '"' && *s != '\n') appendChar(&b, *s++);
            return b.length > 0 && out[0] == '/';
        }
        while (*line && *line != '\n') ++line;
        if (*line) ++line;
    }
    return false;
}

bool pictureFolder(char* out, int32_t capacity)
{
    char home[PATH_MAX_BYTES];
    char pictures[PATH_MAX_BYTES];
    if (!environmentValue("HOME", home, 260) || home[0] != '/') {
        settingsFolder(out, capacity);
        return false;
    }
    if (!userPicturesDir(home, pictures, sizeof pictures)) {
        TextBuf b = textBuf(pictures, sizeof pictures);
        appendText(&b, home);
        appendText(&b, "/Pictures");
    }
    TextBuf b = textBuf(out, capacity);
    appendText(&b, pictures);
    appendText(&b, "/Mirewing");
    if (createFolderPath(out)) return true;
    settingsFolder(out, capacity);
    return false;
}
