#pragma once

#include <cstdint>

enum class VideoKind : uint32_t { none = 0, mode_number = 1, resolution = 2, largest = 3, list = 4 };

inline constexpr int32_t any_pixel_format = -1;
inline constexpr uint8_t any_depth = 0;

/// Only the fields that `kind` calls for have a meaning.
struct VideoRequest {
    VideoKind kind;
    union {
        uint32_t mode_number;
        uint32_t width;
    };
    uint32_t height;
    int32_t pixel_format;
    uint8_t depth;
};
static_assert(sizeof(VideoRequest) == 20);

extern VideoRequest stub_video_request;

/// Reads what follows "video=efifb:": a comma list of mode=N, WxH[-rgb|-bgr|-DEPTH], auto and list. The last
/// well-formed element wins, and the others are skipped in silence.
void stub_parse_video_option(const char* text);
