#include "platform/linux/web/page_views_webkit.h"

#include <utility>

#include "platform/linux/base/glib_ptr.h"
#include "platform/linux/web/app_scheme.h"
#include "platform/linux/web/drag_region.h"
#include "platform/linux/web/page_bridge.h"
#include "platform/linux/web/webkit_ptr.h"

namespace tobrin::platform {
namespace {

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !is_app_address(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// window.open and target=_blank: no new windows, ever.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                     gpointer /*data*/) {
  return nullptr;
}

class WebKitPageView final : public PageView {
 public:
  WebKitPageView(PageViewSetup setup, WebKitWebContext* context, WebKitSettings* settings)
      : setup_(std::move(setup)) {
    // The view keeps the manager alive; this reference is only for the set-up.
    const ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    const std::string ready_signal = std::string("script-message-received::") + page_ready_message;
    g_signal_connect(
        content.get(), ready_signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, gpointer /*message*/, gpointer data) {
          auto* self = static_cast<WebKitPageView*>(data);
          // A ready message from the document before is stale.
          if (self->committed_) {
            // A copy: what the page's readiness runs may drop this view.
            const auto ready = self->setup_.on_ready;
            ready();
          }
        }),
        this);
    attach_page_bridge(content.get(), ports::window_label(setup_.spec->id), setup_.surface,
                       setup_.post_to_main);
    // The first view starts the web process; the others join it.
    auto* related = static_cast<WebKitPageView*>(setup_.related);
    GtkWidget* widget =
        related == nullptr
            ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                      settings, "user-content-manager", content.get(), nullptr))
            : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->view_,
                                      "settings", settings, "user-content-manager", content.get(),
                                      nullptr));
    // Our own reference: the handlers are taken off in the destructor, which
    // may come after the window (and with it the view) was destroyed.
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    attach_drag_region(webkit_web_view_get_user_content_manager(view_), view_);
    if (setup_.spec->transparent) {
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view_, &clear);
    }
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
    // A crashed or replaced web process leaves a blank window; the page is
    // loaded again, and events wait for it.
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* terminated, WebKitWebProcessTerminationReason,
                                    gpointer data) -> gboolean {
                       auto* self = static_cast<WebKitPageView*>(data);
                       self->committed_ = false;
                       self->setup_.on_unloaded();
                       webkit_web_view_reload(terminated);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       auto* self = static_cast<WebKitPageView*>(data);
                       // Finished is no sign of the page: its module scripts
                       // may not have run yet. The page's ready message is.
                       if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) {
                         self->committed_ = event == WEBKIT_LOAD_COMMITTED;
                         self->setup_.on_unloaded();
                       }
                     }),
                     this);
  }

  ~WebKitPageView() override {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  WebKitPageView(const WebKitPageView&) = delete;
  WebKitPageView& operator=(const WebKitPageView&) = delete;
  WebKitPageView(WebKitPageView&&) = delete;
  WebKitPageView& operator=(WebKitPageView&&) = delete;

  GtkWidget* widget() override { return GTK_WIDGET(view_); }

  void load() override {
    const std::string address = std::string(app_origin_prefix) + std::string(setup_.spec->page);
    webkit_web_view_load_uri(view_, address.c_str());
  }

  void run_script(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void set_color_scheme(std::string_view scheme) override {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    if (scheme_script_) {
      webkit_user_content_manager_remove_script(content, scheme_script_.get());
    }
    const std::string source = color_scheme_script(scheme);
    // For the loads to come (a replaced web process, a dropped settings page)...
    scheme_script_.reset(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, scheme_script_.get());
    // ...and for the page shown now.
    if (committed_) {
      run_script(source);
    }
  }

 private:
  PageViewSetup setup_;
  GlibPtr<WebKitUserScript> scheme_script_;
  WebKitWebView* view_ = nullptr;
  // The current load has replaced the document.
  bool committed_ = false;
};

class WebKitPageViews final : public PageViews {
 public:
  explicit WebKitPageViews(const PageViewsOptions& options) : options_(options) {
    settings_.reset(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings_.get(), options_.developer_extras);
    webkit_settings_set_javascript_can_open_windows_automatically(settings_.get(), FALSE);
    // Three small pages need no GPU compositing; with it the web process
    // holds several times the memory (it loads the GL stack and its buffers).
    webkit_settings_set_hardware_acceleration_policy(settings_.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  std::unique_ptr<PageView> create(PageViewSetup setup) override {
    if (!context_) {
      context_.reset(webkit_web_context_new());
      webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
      register_app_scheme(context_.get(), options_.pages);
    }
    return std::make_unique<WebKitPageView>(std::move(setup), context_.get(), settings_.get());
  }

  void renew_context() override { context_.reset(); }

 private:
  PageViewsOptions options_;
  ObjectPtr<WebKitWebContext> context_;
  ObjectPtr<WebKitSettings> settings_;
};

}  // namespace

tl::expected<std::unique_ptr<PageViews>, std::string> make_webkit_page_views(
    const PageViewsOptions& options) {
  return std::make_unique<WebKitPageViews>(options);
}

}  // namespace tobrin::platform
