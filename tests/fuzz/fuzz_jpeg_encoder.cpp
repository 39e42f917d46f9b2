// The JPEG encoder: any size from 1 to 300 per side, any quality, any metadata texts and any
// pixels give a file, and every file decodes with an independent decoder (libjpeg) to a picture
// of the same size without a single warning.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include <jpeglib.h>
#include "capture/jpeg_encoder.h"
#include "fuzz_check.h"
#include "platform/memory.h"

namespace {

// A decoding error is a finding: the run stops there and keeps the input.
void onDecodeError(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    fprintf(stderr, "libjpeg: %s\n", text);
    abort();
}

// Decodes the whole file; false on another size or any warning (damaged data, a bad marker).
bool decodesCleanly(const uint8_t* bytes, size_t size, int32_t width, int32_t height)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = onDecodeError;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    ok = ok && (int32_t)info.image_width == width && (int32_t)info.image_height == height && info.num_components == 3;
    if (ok) {
        jpeg_start_decompress(&info);
        std::vector<uint8_t> row((size_t)info.output_width * info.output_components);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        ok = errors.num_warnings == 0;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

// A metadata text: absent, empty, or any bytes up to the first NUL.
const char* optionalText(FuzzedDataProvider& in, std::string& storage, size_t maxLength)
{
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: return nullptr;
    case 1: return "";
    default: storage = in.ConsumeRandomLengthString(maxLength); return storage.c_str();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int32_t width = in.ConsumeIntegralInRange<int32_t>(1, 300);
    const int32_t height = in.ConsumeIntegralInRange<int32_t>(1, 300);
    const int32_t quality = in.ConsumeIntegralInRange<int32_t>(-5, 110);
    std::string texts[7];
    JpegMetadata metadata = {};
    const bool withMetadata = in.ConsumeBool();
    if (withMetadata) {
        metadata.make = optionalText(in, texts[0], 600);
        metadata.model = optionalText(in, texts[1], 600);
        metadata.software = optionalText(in, texts[2], 600);
        metadata.dateTime = optionalText(in, texts[3], 40);
        metadata.artist = optionalText(in, texts[4], 600);
        metadata.copyright = optionalText(in, texts[5], 600);
        metadata.comment = optionalText(in, texts[6], 70000);
    }
    // The pixels repeat what is left of the input; none left gives a flat grey.
    const std::string pattern = in.ConsumeRemainingBytesAsString();
    const size_t stride = ((size_t)width * 3 + 3) & ~(size_t)3;
    std::vector<uint8_t> pixels(stride * (size_t)height, 128);
    // The pattern, then the filled part copied onto its own end: the same bytes as
    // pixels[i] = pattern[i % length], without a traced comparison per byte.
    if (!pattern.empty()) {
        size_t filled = std::min(pattern.size(), pixels.size());
        memcpy(pixels.data(), pattern.data(), filled);
        while (filled < pixels.size()) {
            const size_t n = std::min(filled, pixels.size() - filled);
            memcpy(pixels.data() + filled, pixels.data(), n);
            filled += n;
        }
    }

    uint8_t* out = nullptr;
    const int64_t bytes = encodeJpeg(pixels.data(), width, height, quality, withMetadata ? &metadata : nullptr, &out);
    FUZZ_CHECK(bytes > 0 && out != nullptr);
    FUZZ_CHECK(out[0] == 0xFF && out[1] == 0xD8 && out[bytes - 2] == 0xFF && out[bytes - 1] == 0xD9);
    FUZZ_CHECK(decodesCleanly(out, (size_t)bytes, width, height));
    memFree(out);
    return 0;
}
