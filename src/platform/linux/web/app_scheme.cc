/*
 * Serves embedded files to WebKit under the app's own URI scheme. register_app_scheme() installs
 * on_request() together with a heap copy of the file span. on_request() checks the address, turns
 * the path into a relative one and looks it up, and finish() builds the response for both
 * outcomes. A 404 therefore carries the same security headers as a file.
 */
#include "platform/linux/web/app_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "platform/linux/base/glib_ptr.h"
namespace tobrin::platform {
namespace {

constexpr std::string_view not_found_body = "not found";

// The stream gets no destroy function, so GLib does not free the bytes; they must stay valid until
// WebKit has read them, which can be after this returns.
void finish(WebKitURISchemeRequest* request, int status, std::string_view type,
            std::span<const unsigned char> bytes) {
  // The bytes are static: the stream reads them in place.
  const ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  const ObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  // A string_view need not end in a NUL, which the C functions require, so the type and the policy
  // are copied into strings.
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(page_content_security_policy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // With nosniff WebKit does not guess a type, so content_type_for() has to name the right one for
  // scripts and stylesheets to load.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* files = static_cast<const EmbeddedFiles*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view address = uri != nullptr ? uri : "";
  std::optional<EmbeddedFile> file;
  if (is_app_address(address)) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string_view relative = path != nullptr ? path : "";
    // Table paths have no leading slash: "/js/app.js" is looked up as "js/app.js", and "/" as an
    // empty path. Only one slash is removed.
    if (relative.starts_with('/')) {
      relative.remove_prefix(1);
    }
    file = find_embedded_file(*files, relative);
  }
  if (!file) {
    finish(request, 404, "text/plain; charset=utf-8",
           {reinterpret_cast<const unsigned char*>(not_found_body.data()), not_found_body.size()});
    return;
  }
  finish(request, 200, content_type_for(file->path), file->bytes);
}

}  // namespace

bool is_app_address(std::string_view uri) {
  return uri.starts_with(app_origin_prefix);
}

void register_app_scheme(WebKitWebContext* context, EmbeddedFiles files) {
  const std::string scheme(app_scheme);
  // The span is copied to the heap so the callback can hold it for the
  // context's lifetime.
  auto* held = new EmbeddedFiles(files);
  // WebKit runs the deleter when it drops the registration. Only the span is copied, so the
  // entries it points to must outlive the context.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), on_request, held,
      [](gpointer data) { delete static_cast<EmbeddedFiles*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure so the pages count as a secure context; CORS-enabled so ES modules load.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tobrin::platform
