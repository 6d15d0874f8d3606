#pragma once

#include <string>
#include <string_view>

namespace vcm::fs {

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace vcm::fs
