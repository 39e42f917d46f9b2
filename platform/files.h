// Files and well-known folders. Paths are UTF-8 inside the program; each backend converts at the
// OS boundary. Paths are limited to 600 UTF-16 units on Windows and 600 bytes elsewhere.
// Nothing here keeps state; folders are created on demand each time their path is built.
#pragma once
#include <stdint.h>

enum { PATH_MAX_BYTES = 640 };

// Size in bytes, a folder counts as 0, -1 when the path does not exist.
int64_t fileSize(const char* path);
// Reads at most `maximum` bytes from the start of the file; -1 when it cannot be opened.
int64_t readFilePrefix(const char* path, void* buffer, int64_t maximum);
void deleteFile(const char* path);
// Replaces the file with exactly these bytes. The bytes go to a temporary file in the same folder
// that is then renamed over the target, so a failed write never leaves a half-written file.
bool writeWholeFile(const char* path, const void* data, int64_t bytes);
// Creates a folder; an existing one is fine.
bool createFolder(const char* path);

// Takes an exclusive lock on the file (created empty when missing) and holds it until the
// process ends; false when another process holds it or the file cannot be opened.
bool holdFileLock(const char* path);
// Writes the bytes as a new file: whole (through a temporary file beside it) and never over a
// file that exists under the name, even when another thread or process takes the name at the
// same moment.
enum NewFileResult : int32_t { NEW_FILE_WRITTEN = 0, NEW_FILE_NAME_TAKEN = 1, NEW_FILE_FAILED = 2 };
NewFileResult writeNewFile(const char* path, const void* data, int64_t bytes);

// A file too large to hold in memory, written piece by piece into a temporary file beside its
// target. The target appears only when the stream is finished, and then whole; a stream that
// fails or is abandoned leaves nothing behind. Null when the temporary file cannot be made.
void* beginFileStream(const char* path);
bool streamWrite(void* stream, const void* data, int64_t bytes);
// Overwrites bytes written before (a header known only at the end); later writes still append.
bool streamRewrite(void* stream, int64_t offset, const void* data, int32_t bytes);
// Flushes, closes and renames over the target (a read-only target stays as it is, as with
// writeWholeFile); on failure nothing is left. Ends the stream either way.
bool finishFileStream(void* stream);
// Closes and deletes the temporary file; ends the stream.
void abandonFileStream(void* stream);

// Append-only handle (null on failure) for the statistics log.
void* openAppendFile(const char* path);
// Appends all bytes or, where the OS reports a partial write (a full disk, a size limit), takes
// the part back and returns false: the file always ends after a whole append.
bool appendToFile(void* file, const void* data, int32_t bytes);

// Full path of the program file; empty when unknown.
void programFilePath(char* out, int32_t capacity);
// Folder of the program file without the trailing separator; empty when unknown.
void programFolder(char* out, int32_t capacity);
// Per-user folder of settings.ini (created); "." when the user folder is unknown.
void settingsFolder(char* out, int32_t capacity);
// Folder of the shader binary cache (created): the settings folder on Windows, the user's cache
// folder elsewhere.
void cacheFolder(char* out, int32_t capacity);
// Candidate folders for stats.log in the order they are tried; false past the last one.
bool statsLogFolder(int32_t index, char* out, int32_t capacity);
// The pictures folder's "Mirewing" subfolder (created), or the settings folder as a fallback;
// false when it is the fallback.
bool pictureFolder(char* out, int32_t capacity);
