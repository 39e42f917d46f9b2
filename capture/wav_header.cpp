// Header of the float WAV files the program writes.
#include "capture/wav_header.h"
#include "capture/little_endian.h"


void floatWavHeader(uint8_t out[WAV_HEADER_BYTES], int64_t frames)
{
    if (frames < 0) frames = 0;
    if (frames > WAV_MAX_FRAMES) frames = WAV_MAX_FRAMES;
    uint32_t dataBytes = (uint32_t)(frames * 8);
    const uint8_t tags[4][4] = {{'R', 'I', 'F', 'F'}, {'W', 'A', 'V', 'E'}, {'f', 'm', 't', ' '}, {'d', 'a', 't', 'a'}};
    for (int i = 0; i < 4; ++i) out[i] = tags[0][i], out[8 + i] = tags[1][i], out[12 + i] = tags[2][i], out[36 + i] = tags[3][i];
    put32(out + 4, 36 + dataBytes);
    put32(out + 16, 16);         // format chunk size
    put16(out + 20, 3);          // IEEE float
    put16(out + 22, 2);          // channels
    put32(out + 24, 44100);      // frames per second
    put32(out + 28, 44100 * 8);  // bytes per second
    put16(out + 32, 8);          // bytes per frame
    put16(out + 34, 32);         // bits per sample
    put32(out + 40, dataBytes);
}
