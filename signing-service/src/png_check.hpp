// Whether bytes sent as a signature are a whole PNG picture of a size a signature pad makes.
#pragma once

#include <cstdint>
#include <string_view>

namespace signing {

// A pad at the widest phone or desktop pixel ratio stays well inside these.
inline constexpr std::uint32_t kMaxSignatureSide = 4096;
inline constexpr std::uint64_t kMaxSignaturePixels = 4096 * 1024;

enum class PngCheck { png, not_png, too_many_pixels };

// Decodes every row and reads through IEND, so a damaged, cut-off or padded file is refused;
// the size is judged from the header before any pixel is decoded.
PngCheck check_png(std::string_view bytes);

}  // namespace signing
