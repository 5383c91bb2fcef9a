/*
 * Serves the web view's two custom URI schemes. The page scheme answers only from the GResource
 * that register_page_resource builds from bytes linked into the binary. The local-file scheme
 * reads image files from disk with GET only. Both handlers finish through finish_with_stream,
 * which uses a content type that mime_type_for derives from the path's lower-cased extension.
 * register_page_resource must run before page requests arrive, or every page lookup finds nothing.
 * register_schemes attaches both handlers to a context and marks the schemes secure.
 */
#include "shell/schemes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include <gio/gio.h>

#include "file_url.hpp"
#include "shell/gobject_ptr.hpp"

extern "C" {
extern const unsigned char quillary_page_resource[];      // NOLINT
extern const unsigned char quillary_page_resource_end[];  // NOLINT
}

namespace quillary::shell {

namespace {

// A request path is appended to this, so "/index.html" is looked up at this prefix followed by
// "/index.html".
constexpr const char* kResourcePrefix = "/dev/quillary/Editor/page";

struct MimeType {
  const char* extension;
  const char* type;
};

// Searched in order by lower-cased extension; anything not listed is sent as
// application/octet-stream.
constexpr std::array kMimeTypes{
    MimeType{"html", "text/html; charset=utf-8"},
    MimeType{"js", "text/javascript; charset=utf-8"},
    MimeType{"mjs", "text/javascript; charset=utf-8"},
    MimeType{"css", "text/css; charset=utf-8"},
    MimeType{"json", "application/json"},
    MimeType{"map", "application/json"},
    MimeType{"svg", "image/svg+xml"},
    MimeType{"png", "image/png"},
    MimeType{"jpg", "image/jpeg"},
    MimeType{"jpeg", "image/jpeg"},
    MimeType{"gif", "image/gif"},
    MimeType{"webp", "image/webp"},
    MimeType{"bmp", "image/bmp"},
    MimeType{"ico", "image/x-icon"},
    MimeType{"avif", "image/avif"},
    MimeType{"ttf", "font/ttf"},
    MimeType{"woff", "font/woff"},
    MimeType{"woff2", "font/woff2"},
    MimeType{"wasm", "application/wasm"},
    MimeType{"txt", "text/plain; charset=utf-8"},
};

// Extensions the local-file scheme will serve, compared after lower-casing.
constexpr std::array kImageExtensions{"png", "jpg", "jpeg", "gif", "webp",
                                      "bmp", "ico", "svg",  "avif"};

// Takes the text after the last dot of the last path segment, lower-cased. "/img/Photo.JPG" gives
// "jpg". "/dir.v2/readme" gives "" because the dot lies before the last slash, and "name." gives
// "".
std::string lower_extension(std::string_view path) {
  auto slash = path.find_last_of('/');
  auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return {};
  }
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

const char* mime_type_for(std::string_view path) {
  std::string ext = lower_extension(path);
  for (const auto& entry : kMimeTypes) {
    if (ext == entry.extension) {
      return entry.type;
    }
  }
  return "application/octet-stream";
}

void finish_with_error(WebKitURISchemeRequest* request, GQuark domain, int code,
                       const char* message) {
  g_autoptr(GError) error = g_error_new_literal(domain, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
}

void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                        const char* type) {
  auto response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_content_type(response.get(), type);
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// app://main/<path>: the page's own files, from the linked GResource only.
void on_page_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
  // An empty path or "/" serves the page's entry file.
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") {
    path = "/index.html";
  }
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // The full URI must start with the page origin and a slash; any other host under this scheme is
  // answered as not found without a lookup.
  const bool from_page_host = uri.starts_with(std::string(kPageOrigin) + "/");
  std::string resource = std::string(kResourcePrefix) + path;
  g_autoptr(GBytes) bytes =
      from_page_host
          ? g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
          : nullptr;
  // A path with no resource behind it answers as not found.
  if (bytes == nullptr) {
    finish_with_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    return;
  }
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  finish_with_stream(request, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes)),
                     mime_type_for(path));
}

// quillary-file://localhost/<percent-encoded absolute path>: image files only,
// so the page cannot read arbitrary files through it.
void on_local_file_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
  // A request that reports no method is treated like GET.
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && g_strcmp0(method, "GET") != 0) {
    finish_with_error(request, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Only GET is served");
    return;
  }
  // The path is percent-decoded before its extension is checked, so the check sees the real file
  // name.
  std::string path = percent_decode(webkit_uri_scheme_request_get_path(request));
  if (!is_image_path(path)) {
    finish_with_error(request, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                      "Only image files are served");
    return;
  }
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  g_autoptr(GError) error = nullptr;
  auto stream = GObjectPtr<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, &error));
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // Size comes from the open stream; when it cannot be read the length is -1, which WebKit takes
  // as unknown.
  auto info = GObjectPtr<GFileInfo>::adopt(g_file_input_stream_query_info(
      stream.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr));
  gint64 size = info ? g_file_info_get_size(info.get()) : -1;
  finish_with_stream(request, G_INPUT_STREAM(stream.get()), size, mime_type_for(path));
}

}  // namespace

// Decides by the lower-cased extension alone: "/a/B.PNG" passes, and a path with no extension
// fails.
bool is_image_path(std::string_view path) {
  std::string ext = lower_extension(path);
  return std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) != kImageExtensions.end();
}

void register_page_resource() {
  // The linked page data spans from the start symbol to the end symbol; the bytes are wrapped, not
  // copied.
  const auto size = static_cast<gsize>(quillary_page_resource_end - quillary_page_resource);
  g_autoptr(GBytes) bytes = g_bytes_new_static(quillary_page_resource, size);
  g_autoptr(GError) error = nullptr;
  GResource* resource = g_resource_new_from_data(bytes, &error);
  if (resource == nullptr) {
    // g_error ends the program, so page assets are never served from damaged data.
    g_error("The page assets linked into the binary are damaged: %s", error->message);
  }
  // Registered for the whole run; never unregistered.
  g_resources_register(resource);
}

void register_schemes(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, on_page_request, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, kLocalFileScheme, on_local_file_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure status lets the page and the images it loads count as secure content; only the page
  // scheme also allows CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalFileScheme);
}

}  // namespace quillary::shell
