#include "platform/linux/capture/atspi_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/capture/accessibility_reading.h"
#include "core/capture/block_text.h"
#include "platform/linux/x11/active_window_x11.h"
#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform {
namespace {

constexpr const char* accessible_iface = "org.a11y.atspi.Accessible";
constexpr const char* text_iface = "org.a11y.atspi.Text";
constexpr const char* hypertext_iface = "org.a11y.atspi.Hypertext";
constexpr const char* root_path = "/org/a11y/atspi/accessible/root";

// AT-SPI's numbering of roles, states and enumerations.
constexpr guint32 role_password_text = 40;
// Roles laid out on lines of their own, for objects that do not say how
// they are displayed: headers, lists and list items, panels, tables, rows
// and cells, paragraphs, headings, sections, documents, block quotes,
// articles, description lists and footnotes.
constexpr std::array<guint32, 34> block_roles{10, 31, 32,  39,  47,  55,  56,  57,  58,  71, 72, 73,
                                              81, 82, 83,  84,  85,  87,  90,  92,  93,  94, 95, 96,
                                              97, 99, 105, 108, 109, 110, 121, 122, 123, 124};
constexpr guint32 state_active = 1;
constexpr guint32 state_focused = 12;
constexpr guint32 state_showing = 25;
constexpr guint32 coord_type_screen = 0;
constexpr gint32 sort_order_canonical = 1;
constexpr gint32 match_all = 1;
constexpr gint32 match_none = 3;
// Focused accessibles asked for at once: a window, a panel, a paragraph.
constexpr gint32 focused_match_limit = 16;
// Accessibles looked at when an application has no Collection.
constexpr int focus_walk_budget = 500;

struct ObjectRef {
  std::string name;
  std::string path;

  bool operator==(const ObjectRef&) const = default;
};

// Reads an a(so) reply's references.
std::vector<ObjectRef> object_refs(GVariant* reply) {
  std::vector<ObjectRef> refs;
  if (reply == nullptr) {
    return refs;
  }
  const VariantPtr array(g_variant_get_child_value(reply, 0));
  GVariantIter iter;
  g_variant_iter_init(&iter, array.get());
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  while (g_variant_iter_next(&iter, "(&s&o)", &name, &path)) {
    refs.push_back(ObjectRef{name, path});
  }
  return refs;
}

// An "(so)" value's reference; a null path means no object.
std::optional<ObjectRef> ref_of(GVariant* pair) {
  if (pair == nullptr || !g_variant_is_of_type(pair, G_VARIANT_TYPE("(so)"))) {
    return std::nullopt;
  }
  const gchar* name = nullptr;
  const gchar* path = nullptr;
  g_variant_get(pair, "(&s&o)", &name, &path);
  if (std::string_view(path) == "/org/a11y/atspi/null" || name[0] == '\0') {
    return std::nullopt;
  }
  return ObjectRef{name, path};
}

// A "((so))" reply's reference.
std::optional<ObjectRef> object_ref(GVariant* reply) {
  if (reply == nullptr) {
    return std::nullopt;
  }
  const VariantPtr pair(g_variant_get_child_value(reply, 0));
  return ref_of(pair.get());
}

bool state_set_has(GVariant* reply, guint32 state) {
  if (reply == nullptr) {
    return false;
  }
  const VariantPtr words(g_variant_get_child_value(reply, 0));
  gsize count = 0;
  const auto* data =
      static_cast<const guint32*>(g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
  return state / 32 < count && ((data[state / 32] >> (state % 32)) & 1U) != 0;  // NOLINT
}

// `scale`: device pixels per unit of the reply (see extents_scale).
std::optional<geometry::PixelRect> rect_of(GVariant* reply, double scale = 1) {
  if (reply == nullptr) {
    return std::nullopt;
  }
  gint32 x = 0;
  gint32 y = 0;
  gint32 width = 0;
  gint32 height = 0;
  g_variant_get(reply, "(iiii)", &x, &y, &width, &height);
  return geometry::PixelRect{x * scale, y * scale, width * scale, height * scale};
}

class DbusNode final : public ports::AccessibleNode {
 public:
  // `extents_scale`: what turns the application's screen extents into
  // device pixels; none where they are not on the screen.
  DbusNode(AtspiBus& bus, ObjectRef ref, std::optional<double> extents_scale)
      : bus_(bus), ref_(std::move(ref)), extents_scale_(extents_scale) {}

  bool is_password_field() override { return role() == role_password_text; }

  // Browsers say how each object is displayed (the CSS "display"); others
  // are known by their role.
  bool is_block() override {
    const VariantPtr reply = call(accessible_iface, "GetAttributes", nullptr, "(a{ss})");
    if (reply) {
      const VariantPtr attributes(g_variant_get_child_value(reply.get(), 0));
      const gchar* display = nullptr;
      if (g_variant_lookup(attributes.get(), "display", "&s", &display) != FALSE) {
        return !std::string_view(display).starts_with("inline");
      }
    }
    const std::optional<guint32> own = role();
    return own && std::find(block_roles.begin(), block_roles.end(), *own) != block_roles.end();
  }

  std::optional<ports::CharRange> text_selection() override {
    VariantPtr reply = call(text_iface, "GetSelection", g_variant_new("(i)", 0), "(ii)");
    if (!reply) {
      return std::nullopt;
    }
    gint32 start = 0;
    gint32 end = 0;
    g_variant_get(reply.get(), "(ii)", &start, &end);
    if (end <= start) {
      return std::nullopt;
    }
    return ports::CharRange{start, end};
  }

  std::optional<std::int64_t> character_count() override {
    const VariantPtr value = property(ref_, text_iface, "CharacterCount");
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) {
      return std::nullopt;
    }
    return g_variant_get_int32(value.get());
  }

  std::optional<std::string> text(ports::CharRange range) override {
    VariantPtr reply =
        call(text_iface, "GetText",
             g_variant_new("(ii)", clamp_offset(range.start), clamp_offset(range.end)), "(s)");
    if (!reply) {
      return std::nullopt;
    }
    const gchar* text = nullptr;
    g_variant_get(reply.get(), "(&s)", &text);
    return std::string(text);
  }

  std::optional<geometry::PixelRect> range_extents(ports::CharRange range) override {
    if (!extents_scale_) {
      return std::nullopt;
    }
    VariantPtr reply = call(text_iface, "GetRangeExtents",
                            g_variant_new("(iiu)", clamp_offset(range.start),
                                          clamp_offset(range.end), coord_type_screen),
                            "(iiii)");
    return rect_of(reply.get(), *extents_scale_);
  }

  std::optional<geometry::PixelRect> character_extents(std::int64_t offset) override {
    if (!extents_scale_) {
      return std::nullopt;
    }
    VariantPtr reply =
        call(text_iface, "GetCharacterExtents",
             g_variant_new("(iu)", clamp_offset(offset), coord_type_screen), "(iiii)");
    return rect_of(reply.get(), *extents_scale_);
  }

  std::unique_ptr<ports::AccessibleNode> embedded_object_at(std::int64_t offset) override {
    if (!implements(hypertext_iface)) {
      return nullptr;
    }
    VariantPtr index =
        call(hypertext_iface, "GetLinkIndex", g_variant_new("(i)", clamp_offset(offset)), "(i)");
    if (!index) {
      return nullptr;
    }
    gint32 link_index = -1;
    g_variant_get(index.get(), "(i)", &link_index);
    if (link_index < 0) {
      return nullptr;
    }
    const std::optional<ObjectRef> link = object_ref(
        call(hypertext_iface, "GetLink", g_variant_new("(i)", link_index), "((so))").get());
    if (!link) {
      return nullptr;
    }
    const VariantPtr target = bus_.call(link->name, link->path, "org.a11y.atspi.Hyperlink",
                                        "GetObject", g_variant_new("(i)", 0), "((so))");
    return node_for(object_ref(target.get()));
  }

  std::vector<std::unique_ptr<ports::AccessibleNode>> children() override {
    std::vector<std::unique_ptr<ports::AccessibleNode>> nodes;
    const VariantPtr reply = call(accessible_iface, "GetChildren", nullptr, "(a(so))");
    for (ObjectRef& ref : object_refs(reply.get())) {
      if (auto node = node_for(std::move(ref))) {
        nodes.push_back(std::move(node));
      }
    }
    return nodes;
  }

  // The parent's link standing for this object, found among its first
  // links; the link's start is the placeholder's offset.
  std::optional<ports::Embedding> embedding() override {
    const VariantPtr parent_value = property(ref_, accessible_iface, "Parent");
    const std::optional<ObjectRef> parent = ref_of(parent_value.get());
    if (!parent) {
      return std::nullopt;
    }
    // Only a hypertext holds placeholders: GTK's widgets are none, and
    // asking them for links makes the application report a failed check.
    auto parent_node = node_for(*parent);
    if (!parent_node || !parent_node->implements(hypertext_iface)) {
      return std::nullopt;
    }
    const VariantPtr count =
        bus_.call(parent->name, parent->path, hypertext_iface, "GetNLinks", nullptr, "(i)");
    if (!count) {
      return std::nullopt;
    }
    gint32 links = 0;
    g_variant_get(count.get(), "(i)", &links);
    const gint32 searched =
        std::min<gint32>(links, static_cast<gint32>(capture::embedded_objects_per_reading));
    for (gint32 i = 0; i < searched; ++i) {
      const std::optional<ObjectRef> link =
          object_ref(bus_.call(parent->name, parent->path, hypertext_iface, "GetLink",
                               g_variant_new("(i)", i), "((so))")
                         .get());
      if (!link) {
        continue;
      }
      const std::optional<ObjectRef> target =
          object_ref(bus_.call(link->name, link->path, "org.a11y.atspi.Hyperlink", "GetObject",
                               g_variant_new("(i)", 0), "((so))")
                         .get());
      if (target != ref_) {
        continue;
      }
      const VariantPtr start = property(*link, "org.a11y.atspi.Hyperlink", "StartIndex");
      if (!start || !g_variant_is_of_type(start.get(), G_VARIANT_TYPE_INT32)) {
        return std::nullopt;
      }
      return ports::Embedding{std::move(parent_node), g_variant_get_int32(start.get())};
    }
    return std::nullopt;
  }

 private:
  static gint32 clamp_offset(std::int64_t offset) {
    return static_cast<gint32>(std::clamp<std::int64_t>(offset, 0, G_MAXINT32));
  }

  // Whether the object offers `interface`, by the list it gives once; a
  // failed read counts as offering none.
  bool implements(std::string_view interface) {
    if (!interfaces_) {
      interfaces_.emplace();
      const VariantPtr reply = call(accessible_iface, "GetInterfaces", nullptr, "(as)");
      if (reply) {
        const VariantPtr names(g_variant_get_child_value(reply.get(), 0));
        GVariantIter iter;
        g_variant_iter_init(&iter, names.get());
        const gchar* name = nullptr;
        while (g_variant_iter_next(&iter, "&s", &name)) {
          interfaces_->emplace_back(name);
        }
      }
    }
    return std::find(interfaces_->begin(), interfaces_->end(), interface) != interfaces_->end();
  }

  std::optional<guint32> role() {
    if (!role_) {
      VariantPtr reply = call(accessible_iface, "GetRole", nullptr, "(u)");
      if (!reply) {
        return std::nullopt;
      }
      guint32 role = 0;
      g_variant_get(reply.get(), "(u)", &role);
      role_ = role;
    }
    return role_;
  }

  // A property's value, out of its variant.
  VariantPtr property(const ObjectRef& of, const char* interface, const char* name) {
    const VariantPtr reply = bus_.call(of.name, of.path, "org.freedesktop.DBus.Properties", "Get",
                                       g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) {
      return nullptr;
    }
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    return VariantPtr(inner);
  }

  VariantPtr call(const char* interface, const char* method, GVariant* args,
                  const char* reply_type) {
    return bus_.call(ref_.name, ref_.path, interface, method, args, reply_type);
  }

  // Objects of another application than this node's (a plug in a socket)
  // are followed too, but never into this program.
  std::unique_ptr<DbusNode> node_for(std::optional<ObjectRef> ref) {
    if (!ref) {
      return nullptr;
    }
    if (ref->name != ref_.name && bus_.process_of(ref->name) == getpid()) {
      return nullptr;
    }
    return std::make_unique<DbusNode>(bus_, std::move(*ref), extents_scale_);
  }

  AtspiBus& bus_;
  ObjectRef ref_;
  std::optional<double> extents_scale_;
  std::optional<guint32> role_;
  std::optional<std::vector<std::string>> interfaces_;
};

VariantPtr states_of(AtspiBus& bus, const ObjectRef& ref) {
  return bus.call(ref.name, ref.path, accessible_iface, "GetState", nullptr, "(au)");
}

std::vector<ObjectRef> children_of(AtspiBus& bus, const ObjectRef& ref) {
  const VariantPtr reply =
      bus.call(ref.name, ref.path, accessible_iface, "GetChildren", nullptr, "(a(so))");
  return object_refs(reply.get());
}

// The FOCUSED accessibles under `root`, searched by the application itself.
std::optional<std::vector<ObjectRef>> focused_by_collection(AtspiBus& bus, const ObjectRef& root) {
  std::array<gint32, 2> states{};
  states.at(state_focused / 32) |= static_cast<gint32>(1U << (state_focused % 32));
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  GVariant* rule = g_variant_new(
      "(@aii@a{ss}i@aii@asib)",
      g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, states.data(), states.size(), sizeof(gint32)),
      match_all, g_variant_builder_end(&attributes), match_none,
      g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0, sizeof(gint32)), match_none,
      g_variant_new_strv(nullptr, 0), match_none, FALSE);
  const VariantPtr reply =
      bus.call(root.name, root.path, "org.a11y.atspi.Collection", "GetMatches",
               g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule,
                             static_cast<guint32>(sort_order_canonical), focused_match_limit, TRUE),
               "(a(so))");
  if (!reply) {
    return std::nullopt;
  }
  return object_refs(reply.get());
}

// Without Collection: the focus chain found by walking the showing
// children, bounded so a huge tree costs a few hundred calls at most.
void focused_by_walk(AtspiBus& bus, const ObjectRef& root, int& budget,
                     std::vector<ObjectRef>& chain) {
  for (const ObjectRef& child : children_of(bus, root)) {
    if (budget-- <= 0) {
      return;
    }
    const VariantPtr states = states_of(bus, child);
    if (!state_set_has(states.get(), state_showing)) {
      continue;
    }
    const std::size_t before = chain.size();
    if (state_set_has(states.get(), state_focused)) {
      chain.push_back(child);
    }
    focused_by_walk(bus, child, budget, chain);
    if (chain.size() > before) {
      return;
    }
  }
}

// The application whose window is active: by the X11 window's process, or
// else the one with an active top-level window. Never this program.
struct ActiveApplication {
  ObjectRef root;
  // Found through an X11 window: its extents are on the screen (then this
  // turns them into device pixels). A native Wayland application's are
  // relative to its own window.
  std::optional<double> extents_scale;
};

// GTK 3 gives screen extents in its own logical pixels (device pixels
// divided by its GDK_SCALE); others give device pixels. The application's
// active window, measured both ways, tells which: its X11 width in device
// pixels over its accessible width, to the nearest quarter (the accessible
// frame may hold the window manager's border), 1 when either is unknown.
double extents_scale(AtspiBus& bus, const ObjectRef& app, Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0) {
    return 1;
  }
  for (const ObjectRef& child : children_of(bus, app)) {
    const VariantPtr states = states_of(bus, child);
    if (!state_set_has(states.get(), state_active)) {
      continue;
    }
    const VariantPtr reply =
        bus.call(child.name, child.path, "org.a11y.atspi.Component", "GetExtents",
                 g_variant_new("(u)", coord_type_screen), "((iiii))");
    if (!reply) {
      return 1;
    }
    const VariantPtr inner(g_variant_get_child_value(reply.get(), 0));
    const auto frame = rect_of(inner.get());
    if (!frame || frame->width <= 0) {
      return 1;
    }
    const double quarters = std::round(4 * attributes.width / frame->width);
    return std::max(quarters / 4, 1.0);
  }
  return 1;
}

std::optional<ActiveApplication> active_application(AtspiBus& bus) {
  // Where the X11 active window is ours or stale, the bus says which
  // application's window is active.
  std::optional<pid_t> pid;
  const x11::DisplayPtr display = x11::open_display();
  Window active = None;
  if (display) {
    if (const auto window = x11::foreign_active_window(display.get())) {
      pid = window->pid;
      active = window->id;
    }
  }
  for (ObjectRef& app : children_of(bus, ObjectRef{"org.a11y.atspi.Registry", root_path})) {
    const std::optional<pid_t> app_pid = bus.process_of(app.name);
    if (!app_pid || *app_pid == getpid()) {
      continue;
    }
    if (pid) {
      if (*app_pid == *pid) {
        const double scale = extents_scale(bus, app, display.get(), active);
        return ActiveApplication{std::move(app), scale};
      }
      continue;
    }
    for (const ObjectRef& window : children_of(bus, app)) {
      const VariantPtr states = states_of(bus, window);
      if (state_set_has(states.get(), state_active)) {
        return ActiveApplication{std::move(app), std::nullopt};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

void AtspiDesktop::set_messaging_timeout(std::chrono::milliseconds timeout) {
  bus_.set_timeout(timeout);
}

std::vector<std::unique_ptr<ports::AccessibleNode>> AtspiDesktop::focused_nodes() {
  std::vector<std::unique_ptr<ports::AccessibleNode>> nodes;
  if (!bus_.connect()) {
    return nodes;
  }
  first_contact_ = false;
  const std::optional<ActiveApplication> active = active_application(bus_);
  if (!active) {
    return nodes;
  }
  const ObjectRef* app = &active->root;
  constexpr std::size_t names_kept = 256;
  if (met_.size() >= names_kept) {
    met_.clear();
  }
  first_contact_ = met_.insert(app->name).second;
  std::optional<std::vector<ObjectRef>> focused = focused_by_collection(bus_, *app);
  if (!focused || focused->empty()) {
    // Applications without Collection on their root: try each window.
    focused.emplace();
    for (const ObjectRef& window : children_of(bus_, *app)) {
      if (auto found = focused_by_collection(bus_, window); found && !found->empty()) {
        focused = std::move(found);
        break;
      }
      const VariantPtr states = states_of(bus_, window);
      if (state_set_has(states.get(), state_active)) {
        int budget = focus_walk_budget;
        focused_by_walk(bus_, window, budget, *focused);
        if (!focused->empty()) {
          break;
        }
      }
    }
  }
  for (ObjectRef& ref : *focused) {
    nodes.push_back(std::make_unique<DbusNode>(bus_, std::move(ref), active->extents_scale));
  }
  return nodes;
}

AtspiAccessibilityReader::AtspiAccessibilityReader() = default;

std::optional<AccessibleApplication> AtspiAccessibilityReader::active_application() {
  if (!bus_.connect()) {
    return std::nullopt;
  }
  const std::optional<ActiveApplication> active = platform::active_application(bus_);
  if (!active) {
    return std::nullopt;
  }
  const ObjectRef* app = &active->root;
  AccessibleApplication found{.name = {}, .pid = bus_.process_of(app->name)};
  const VariantPtr reply = bus_.call(app->name, app->path, "org.freedesktop.DBus.Properties", "Get",
                                     g_variant_new("(ss)", accessible_iface, "Name"), "(v)");
  if (reply) {
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    const VariantPtr value(inner);
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
      found.name = g_variant_get_string(value.get(), nullptr);
    }
  }
  return found;
}

}  // namespace tobrin::platform
