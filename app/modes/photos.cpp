// The photo job: stamps, names, description, the read-back hand-over, the writer thread and what
// it hands back.
#include "app/modes/photos.h"
#include "app/help_text.h"
#include "app/app_state.h"
#include "app/background_writers.h"
#include "app/location_jump.h"
#include "app/log.h"
#include "app/modes/output_target.h"
#include "app/modes/pixel_readback.h"
#include "base/small_math.h"
#include "capture/jpeg_encoder.h"
#include "flight/flight_state.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/threads.h"

// Turns a rendered frame into a JPEG file in stages spread over several frames and two threads.
// takePhoto fixes stamp, number and texts at the moment of the shot and queues the pixel copy;
// pollPhoto waits for it without blocking and passes the job to writePhoto in the background. The
// writer returns a PhotoResult through an atomic list, which the main thread empties to learn the
// last path or log a loss. The formatting and naming functions work on their arguments alone and
// share no state.
static void appendTwoDigits(TextBuf* b, int32_t v)
{
    if (v < 10) appendChar(b, '0');
    appendInt(b, v, 0);
}

void photoStamps(const DateTime& t, char fileStamp[PHOTO_STAMP_BYTES], char exifDate[PHOTO_EXIF_DATE_BYTES])
{
    char storage[PHOTO_STAMP_BYTES];
    TextBuf b = textBuf(storage, sizeof storage);
    appendInt(&b, t.year, 0);
    const int32_t parts[5] = {t.month, t.day, t.hour, t.minute, t.second};
    const char separators[5] = {'-', '-', ' ', ':', ':'};
    for (int32_t i = 0; i < 5; ++i) {
        appendChar(&b, separators[i]);
        appendTwoDigits(&b, parts[i]);
    }
    // Exif wants colons in the date; a file name can have neither colons nor spaces.
    copyText(exifDate, PHOTO_EXIF_DATE_BYTES, storage);
    // With a four-digit year the date's dashes sit at 4 and 7: "2024-03-05 07:08:09" becomes
    // "2024:03:05 07:08:09". The length test keeps both writes inside the text.
    if (b.length > 7) exifDate[4] = exifDate[7] = ':';
    copyText(fileStamp, PHOTO_STAMP_BYTES, storage);
    for (char* p = fileStamp; *p; ++p) {
        if (*p == ' ') *p = '_';
        else if (*p == ':') *p = '-';
    }
}

int32_t photoSequence(const char* previousStamp, int32_t previousSequence, const char* stamp)
{
    return textEquals(previousStamp, stamp) ? previousSequence + 1 : 1;
}

void formatPhotoDescription(TextBuf* b, const LocationCode& place, const char* code)
{
    appendText(b, "Quorvane Mirewing 0.1.0 | Seed ");
    appendInt(b, place.seed, 0);
    appendText(b, " | Tageszeit ");
    // Hour 13.5 gives 810 minutes, printed as 13:30.
    int32_t m = (int32_t)(place.hour * 60.0f);  // minutes of the day
    // The subtraction wraps whole days: hour 24 gives m = 1440 and 24 - 24 = 0, so it reads 0:00.
    appendInt(b, m / 60 - (m / 1440) * 24, 0);
    appendChar(b, ':');
    appendChar(b, (char)('0' + (m % 60) / 10));
    // 60 is a multiple of 10, so m % 10 is already the last digit of the minute: 817 is 13:37 and
    // ends in 7.
    appendChar(b, (char)('0' + m % 10));
    appendText(b, " | Ort ");
    appendInt(b, (int64_t)place.x, 0);
    appendChar(b, ' ');
    appendInt(b, (int64_t)place.z, 0);
    appendText(b, " | Hoehe ");
    appendInt(b, (int64_t)place.height, 0);
    appendText(b, " m | Ortscode ");
    appendText(b, code);
}

bool photoFileName(const char* folder, const char* stamp, int32_t number, char* out, int32_t capacity)
{
    TextBuf b = textBuf(out, capacity);
    appendText(&b, folder);
    appendText(&b, "/Mirewing_");
    appendText(&b, stamp);
    if (number >= 2) {
        appendChar(&b, '_');
        appendInt(&b, number, 0);
    }
    appendText(&b, ".jpg");
    return !b.truncated;
}

NewFileResult savePhotoFile(const char* folder, const char* stamp, int32_t number, const uint8_t* bytes,
                            int64_t size, char* out, int32_t capacity)
{
    for (int32_t n = number < 1 ? 1 : number; n <= PHOTO_NUMBER_LAST; ++n) {
        // A name cut short would point to a different file, so a path that does not fit ends the
        // attempt before anything is written.
        if (!photoFileName(folder, stamp, n, out, capacity)) return NEW_FILE_FAILED;
        NewFileResult r = writeNewFile(out, bytes, size);
        // A taken name is the one result that leads to the next number; success and any other
        // failure end the search.
        if (r != NEW_FILE_NAME_TAKEN) return r;
    }
    return NEW_FILE_NAME_TAKEN;
}

void photoFrameSize(int32_t windowWidth, int32_t windowHeight, int32_t* width, int32_t* height)
{
    // A window without area counts as 1 x 1, which keeps the divisions below defined.
    float w = (float)(windowWidth > 1 ? windowWidth : 1), h = (float)(windowHeight > 1 ? windowHeight : 1);
    // The larger ratio covers both sides: 1920 x 1200 gives 2 and 1.8, so 3840 x 2400; with 1.8
    // the width would reach just 3456.
    float m = 3840.0f / w > 2160.0f / h ? 3840.0f / w : 2160.0f / h;
    if (m < 1.0f) m = 1.0f;
    // Never larger than a frame can be: each side and the pixel count within the output limits.
    float side = (float)OUTPUT_SIDE_MAX;
    // A 16000 x 100 window asks for a factor of 21.6, is held to 16384 / 16000 = 1.024 and comes
    // out as 16384 x 102.
    if (w * m > side) m = side / w;
    if (h * m > side) m = side / h;
    float pixels = w * m * h * m;
    if (pixels > (float)OUTPUT_PIXELS_MAX) m *= sqrtf32((float)OUTPUT_PIXELS_MAX / pixels);
    if (m < 1.0f) m = 1.0f;
    // Rounds to the nearest integer, then clears the lowest bit to make it even: 2161 becomes
    // 2160.
    int32_t cw = (int32_t)(w * m + 0.5f) & ~1, ch = (int32_t)(h * m + 0.5f) & ~1;
    *width = cw > OUTPUT_SIDE_MAX ? OUTPUT_SIDE_MAX : cw < 2 ? 2 : cw;
    *height = ch > OUTPUT_SIDE_MAX ? OUTPUT_SIDE_MAX : ch < 2 ? 2 : ch;
}

// Allocated by takePhoto and owned by gPhotos.pending during the read-back, then by the writer,
// which frees it. `pixels` is set once the read-back has finished.
struct PhotoJob {
    uint8_t* pixels;
    int32_t width, height;
    int32_t sequence;
    char fileStamp[PHOTO_STAMP_BYTES];
    char exifDate[PHOTO_EXIF_DATE_BYTES];
    char title[PHOTO_TITLE_BYTES];
    char description[PHOTO_DESCRIPTION_BYTES];
};

// What a writer hands back to the main thread: the saved path, or the stamp of a photo that
// found no free name or could not be encoded or written. Pushed onto a list that only the main
// thread empties, so nothing the main thread reads is ever being written.
enum PhotoOutcome { PHOTO_SAVED, PHOTO_NAMES_TAKEN, PHOTO_WRITE_FAILED };
struct PhotoResult {
    PhotoResult* next;
    PhotoOutcome outcome;
    bool inSettingsFolder;  // the pictures folder could not be made; the photo went beside settings.ini
    char path[PHOTO_PATH_BYTES];
    char fileStamp[PHOTO_STAMP_BYTES];
};

// Writers touch `finished` and nothing else here; the other fields need no lock because they stay
// on the main thread.
struct PhotoState {
    PhotoJob* pending;
    char previousStamp[PHOTO_STAMP_BYTES];
    int32_t previousSequence;
    char lastPath[PHOTO_PATH_BYTES];  // main thread only
    void* finished;                    // PhotoResult list, newest first; atomic
};
static PhotoState gPhotos;

// Pushes without a lock: `next` is set before the exchange makes the result visible, and if
// another writer changed the head in between, the exchange fails and the loop tries again with the
// new head.
static void handBack(PhotoResult* result)
{
    void* head;
    do {
        head = atomicLoadPointer(&gPhotos.finished);
        result->next = (PhotoResult*)head;
    } while (!atomicCompareExchangePointer(&gPhotos.finished, head, result));
}

// The photo key gives no other answer, so the log is where a user learns that a photo was lost
// (a full disk, a size limit, a folder that cannot be written).
static void logUnsavedPhoto(const char* stamp, PhotoOutcome outcome)
{
    char storage[160];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "t=");
    appendFixed(&b, gSimTime, 1, 7);
    appendText(&b, "s Foto ");
    appendText(&b, stamp);
    if (outcome == PHOTO_NAMES_TAKEN) {
        appendText(&b, " nicht gespeichert: alle Namen bis _");
        appendInt(&b, PHOTO_NUMBER_LAST, 0);
        appendText(&b, " vergeben");
    } else {
        appendText(&b, " nicht gespeichert: Schreiben fehlgeschlagen");
    }
    logLine(storage);
}

// A photo kept in the settings folder would otherwise be hard to find: the log and standard
// error name where it went.
static void logPhotoInSettingsFolder(const PhotoResult* result)
{
    char message[PHOTO_PATH_BYTES + 120];
    TextBuf m = textBuf(message, sizeof message);
    appendText(&m, "Foto ");
    appendText(&m, result->fileStamp);
    appendText(&m, " im Einstellungsordner gespeichert, der Bilderordner lie\xC3\x9F sich nicht anlegen: ");
    appendText(&m, result->path);
    char storage[PHOTO_PATH_BYTES + 160];
    TextBuf b = textBuf(storage, sizeof storage);
    appendText(&b, "t=");
    appendFixed(&b, gSimTime, 1, 7);
    appendText(&b, "s ");
    appendText(&b, message);
    logLine(storage);
    appendChar(&m, '\n');
    errorWrite(message);
}

// Takes in what the writers finished, oldest first, so the newest saved path stays last.
static void collectFinished()
{
    PhotoResult* list = (PhotoResult*)atomicExchangePointer(&gPhotos.finished, nullptr);
    PhotoResult* oldestFirst = nullptr;
    while (list) {
        PhotoResult* next = list->next;
        list->next = oldestFirst;
        oldestFirst = list;
        list = next;
    }
    while (oldestFirst) {
        PhotoResult* next = oldestFirst->next;
        if (oldestFirst->outcome == PHOTO_SAVED) copyText(gPhotos.lastPath, sizeof gPhotos.lastPath, oldestFirst->path);
        else logUnsavedPhoto(oldestFirst->fileStamp, oldestFirst->outcome);
        if (oldestFirst->outcome == PHOTO_SAVED && oldestFirst->inSettingsFolder) logPhotoInSettingsFolder(oldestFirst);
        memFree(oldestFirst);
        oldestFirst = next;
    }
}

static void writePhoto(void* argument)
{
    PhotoJob* job = (PhotoJob*)argument;
    JpegMetadata meta = {};
    meta.make = "Quorvane";
    meta.model = "Mirewing";
    meta.software = "Quorvane Mirewing " MIREWING_VERSION;
    meta.dateTime = job->exifDate;
    meta.artist = "Quorvane Mirewing";
    meta.copyright = job->title;
    meta.comment = job->description;
    uint8_t* jpeg = nullptr;
    int64_t bytes = encodeJpeg(job->pixels, job->width, job->height, 92, &meta, &jpeg);
    memFree(job->pixels);

    // A failed encoding or write leaves no file, and the last photo stays the last one.
    PhotoResult* result = (PhotoResult*)memAlloc(sizeof(PhotoResult));
    if (result) {
        result->outcome = PHOTO_WRITE_FAILED;
        result->inSettingsFolder = false;
        result->path[0] = 0;
        if (bytes > 0) {
            char folder[PATH_MAX_BYTES];
            result->inSettingsFolder = !pictureFolder(folder, sizeof folder);
            NewFileResult r = savePhotoFile(folder, job->fileStamp, job->sequence, jpeg, bytes, result->path, sizeof result->path);
            if (r == NEW_FILE_WRITTEN) result->outcome = PHOTO_SAVED;
            else if (r == NEW_FILE_NAME_TAKEN) result->outcome = PHOTO_NAMES_TAKEN;
        }
        copyText(result->fileStamp, sizeof result->fileStamp, job->fileStamp);
        handBack(result);
    }
    memFree(jpeg);
    memFree(job);
}

// Expects no photo to be pending: the pointer to the job is replaced at the end without a look at
// the old one.
void takePhoto(GLuint framebuffer, int32_t width, int32_t height)
{
    PhotoJob* job = (PhotoJob*)memAlloc(sizeof(PhotoJob));
    if (!job) return;
    photoStamps(localTimeNow(), job->fileStamp, job->exifDate);

    LocationCode place = currentLocation();
    char code[LOCATION_TEXT_BYTES];
    encodeLocation(place, code);
    TextBuf title = textBuf(job->title, sizeof job->title);
    appendText(&title, "Mirewing - ");
    appendText(&title, code);

    // Numbered here rather than by looking at the disk: a second photo in the same second starts
    // at 2 even while the first is still being encoded.
    job->sequence = photoSequence(gPhotos.previousStamp, gPhotos.previousSequence, job->fileStamp);
    copyText(gPhotos.previousStamp, sizeof gPhotos.previousStamp, job->fileStamp);
    gPhotos.previousSequence = job->sequence;

    TextBuf description = textBuf(job->description, sizeof job->description);
    formatPhotoDescription(&description, place, code);

    if (logIsOpen()) {
        char storage[80];
        TextBuf b = textBuf(storage, sizeof storage);
        appendText(&b, "t=");
        appendFixed(&b, gSimTime, 1, 7);
        appendText(&b, "s Foto ");
        appendText(&b, job->fileStamp);
        logLine(storage);
    }

    startReadback(framebuffer, width, height);
    job->width = width;
    job->height = height;
    gPhotos.pending = job;
}

void pollPhoto()
{
    // Comes before the early return, so results are taken in even when no new photo is pending.
    collectFinished();
    PhotoJob* job = gPhotos.pending;
    if (!job) return;
    int32_t w = 0, h = 0;
    uint8_t* pixels = finishReadback(&w, &h);
    if (pixels) {
        job->pixels = pixels;
        job->width = w;
        job->height = h;
        // The job now belongs to the writer; `pending` is cleared below without freeing it.
        runInBackground(writePhoto, job);
    } else if (readbackRunning()) {
        return;
    } else {
        // No pixels and no running read-back means it ended without memory for them, so the photo
        // is dropped.
        memFree(job);
    }
    gPhotos.pending = nullptr;
}

// Turns false once the pixels are handed over, which can be well before the file exists.
bool photoPending() { return gPhotos.pending != nullptr; }

const char* lastPhotoPath()
{
    // Collects first, so a photo finished since the last poll already counts. The returned text
    // lives in gPhotos and changes when a later photo is collected.
    collectFinished();
    return gPhotos.lastPath;
}
