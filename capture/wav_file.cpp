// The streamed WAV file: header placeholder, samples, the header rewritten for the final length.
#include "capture/wav_file.h"
#include "platform/files.h"

bool beginWavStream(WavStream* wav, const char* path)
{
    *wav = WavStream{};
    wav->file = beginFileStream(path);
    if (!wav->file) return false;
    uint8_t header[WAV_HEADER_BYTES];
    floatWavHeader(header, 0);
    // A disk that is full from the start: the caller never finishes a stream it was refused, so
    // the temporary file goes now.
    if (!streamWrite(wav->file, header, sizeof header)) {
        abandonFileStream(wav->file);
        *wav = WavStream{};
        return false;
    }
    return true;
}

bool appendWavFrames(WavStream* wav, const float* samples, int32_t frames)
{
    if (!wav->file || wav->failed) return false;
    if (frames < 0 || wav->frames + frames > WAV_MAX_FRAMES) {
        wav->failed = true;
        return false;
    }
    // Little-endian floats, as they lie in memory on every machine the program runs on.
    if (!streamWrite(wav->file, samples, (int64_t)frames * 8)) wav->failed = true;
    else wav->frames += frames;
    return !wav->failed;
}

bool finishWavStream(WavStream* wav)
{
    if (!wav->file) return false;
    uint8_t header[WAV_HEADER_BYTES];
    floatWavHeader(header, wav->frames);
    bool ok = !wav->failed && streamRewrite(wav->file, 0, header, sizeof header);
    if (ok) ok = finishFileStream(wav->file);
    else abandonFileStream(wav->file);
    wav->file = nullptr;
    return ok;
}
