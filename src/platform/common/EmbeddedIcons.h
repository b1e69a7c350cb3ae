// The program's icon pictures, built into the program file from res/*.png.
#pragma once

#include <cstddef>

namespace platform {

struct EmbeddedIcon {
    const char* name; // the resource name, "ICON_MAIN" ...
    const unsigned char* png;
    size_t size;
};

extern const EmbeddedIcon kEmbeddedIcons[];
extern const size_t kEmbeddedIconCount;

} // namespace platform
