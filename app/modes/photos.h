// Photos (P or F12): the present view, rendered large by the main loop into the screenshot
// target, saved as a JPEG with Exif texts and a description in the pictures folder's "Mirewing"
// subfolder, without stalling the flight. takePhoto builds the job and starts an asynchronous
// read-back; pollPhoto, once a frame, hands the pixels to a writer thread when the GPU is done;
// the writer encodes and writes the file under a name that never replaces an earlier photo and
// hands the saved path back. One job is pending at a time. Main thread, except the writer.
#pragma once
#include <stdint.h>
#include "base/text_builder.h"
#include "capture/location_code.h"
#include "platform/files.h"
#include "platform/system.h"
#include "renderer/gl_functions.h"

enum {
    PHOTO_STAMP_BYTES = 32,
    PHOTO_EXIF_DATE_BYTES = 24,
    PHOTO_TITLE_BYTES = 64,
    PHOTO_DESCRIPTION_BYTES = 300,
    PHOTO_PATH_BYTES = 700,
    // The highest number a photo name gets ("…_999.jpg"); when every name up to it exists the
    // photo is not saved rather than written over another.
    PHOTO_NUMBER_LAST = 999,
};

// The local time as the file stamp "YYYY-MM-DD_HH-MM-SS" and the Exif date "YYYY:MM:DD HH:MM:SS".
void photoStamps(const DateTime& t, char fileStamp[PHOTO_STAMP_BYTES], char exifDate[PHOTO_EXIF_DATE_BYTES]);
// 1, or one more than the previous photo's number when it has the same stamp.
int32_t photoSequence(const char* previousStamp, int32_t previousSequence, const char* stamp);
// "Quorvane Mirewing 0.1.0 | Seed … | Tageszeit H:MM | Ort X Z | Hoehe Y m | Ortscode …"
void formatPhotoDescription(TextBuf* b, const LocationCode& place, const char* code);
// folder + "/Mirewing_" + stamp, "_" + number from 2 on, ".jpg"; false when it does not fit.
bool photoFileName(const char* folder, const char* stamp, int32_t number, char* out, int32_t capacity);
// Writes the bytes under the first photo name from `number` on that no file has; `out` receives
// the name. NEW_FILE_NAME_TAKEN when every name up to PHOTO_NUMBER_LAST exists.
NewFileResult savePhotoFile(const char* folder, const char* stamp, int32_t number, const uint8_t* bytes,
                            int64_t size, char* out, int32_t capacity);

// The size of the photo frame for a window of w x h: the window scaled up until it covers at
// least 3840 x 2160 (never down), each side rounded down to an even number. A window of extreme
// shape is scaled up only as far as a frame can be rendered (16384 a side, 8192 x 8192 pixels).
void photoFrameSize(int32_t windowWidth, int32_t windowHeight, int32_t* width, int32_t* height);

// Right after the photo frame was rendered into `framebuffer`: builds the job from the present
// state and starts the read-back.
void takePhoto(GLuint framebuffer, int32_t width, int32_t height);
// Once a frame and while waiting at exit: hands finished pixels to a writer and takes in what
// the writers have finished (the last photo's path, log lines of photos that were not saved).
void pollPhoto();
bool photoPending();
// The path of the newest saved photo; empty before the first.
const char* lastPhotoPath();
