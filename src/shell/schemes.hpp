#pragma once

#include <string>
#include <string_view>

#include <webkit/webkit.h>

namespace quillary::shell {

// The page is served from the binary under app://main/.
inline constexpr const char* kPageScheme = "app";
inline constexpr const char* kPageOrigin = "app://main";
inline constexpr const char* kPageEntry = "app://main/index.html";
// Local image files for the image viewer: quillary-file://localhost/<path>.
inline constexpr const char* kLocalFileScheme = "quillary-file";

// Registers both schemes on `context`. The page's GResource must have been
// registered first.
void register_schemes(WebKitWebContext* context);

// Registers the page assets linked into the binary.
void register_page_resource();

// True for the file name extensions the local-file scheme serves.
bool is_image_path(std::string_view path);

}  // namespace quillary::shell
