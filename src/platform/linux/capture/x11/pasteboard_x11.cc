/*
 * Presents the CLIPBOARD selection as at most one item, reading through a SelectionReader and
 * writing through a ClipboardOwner. Reading a type also records the type name and format the owner
 * answered with. write_items looks these up, so a target has to be read through the same object
 * first to be served back as it was typed. Owner changes are counted from XFixes events queued on
 * the shared display connection.
 */
#include "platform/linux/capture/x11/pasteboard_x11.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <array>
#include <set>

#include "platform/linux/x11/display_x11.h"

namespace tobrin::platform::x11 {
namespace {

// Targets that describe or act on the selection rather than hold data.
bool is_meta_target(const std::string& name) {
  static const std::set<std::string> meta = {
      "TARGETS",         "MULTIPLE",     "TIMESTAMP",         "DELETE", "INSERT_SELECTION",
      "INSERT_PROPERTY", "SAVE_TARGETS", "_GTK_SELECTION_ID", "INCR",
  };
  return meta.contains(name);
}

}  // namespace

X11Pasteboard::X11Pasteboard(Display* display, ClipboardOwner& owner)
    : display_(display), owner_(owner), reader_(display), clipboard_(intern(display, "CLIPBOARD")) {
  int error_base = 0;
  if (XFixesQueryExtension(display_, &fixes_event_base_, &error_base) != 0) {
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard_,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // The subscription is in force at the server before the constructor returns, so a change made
    // right afterwards is counted.
    XSync(display_, False);
  } else {
    // A negative base marks XFixes as absent: change_count then stays at 0 and the destructor has
    // nothing to cancel.
    fixes_event_base_ = -1;
  }
}

X11Pasteboard::~X11Pasteboard() {
  if (fixes_event_base_ >= 0) {
    XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard_, 0);
    XFlush(display_);
  }
}

std::vector<std::vector<std::string>> X11Pasteboard::item_types() {
  // No owner gives no items, while an owner without usable targets gives one item with an empty
  // type list.
  if (XGetSelectionOwner(display_, clipboard_) == None) {
    return {};
  }
  const std::optional<std::vector<Atom>> targets = reader_.targets(clipboard_);
  std::vector<std::string> types;
  if (targets) {
    for (const Atom atom : *targets) {
      std::string name = atom_name(display_, atom);
      if (!name.empty() && !is_meta_target(name) &&
          std::find(types.begin(), types.end(), name) == types.end()) {
        types.push_back(std::move(name));
      }
    }
  }
  // X11 has one item; an owner that lists nothing still counts as one.
  return {types};
}

std::optional<std::string> X11Pasteboard::data_for_type(std::size_t item, const std::string& type) {
  // After one timeout the remaining types fail at once, so a hung owner does not cost a further
  // wait for each of them.
  if (item != 0 || reader_.owner_timed_out()) {
    return std::nullopt;
  }
  std::optional<SelectionData> data = reader_.convert(clipboard_, intern(display_, type.c_str()));
  if (!data) {
    return std::nullopt;
  }
  // The answer's type can differ from the target asked for, as when TEXT comes back as STRING, so
  // both are kept.
  saved_types_[type] = {atom_name(display_, data->type), data->format};
  return std::move(data->bytes);
}

std::uint64_t X11Pasteboard::change_count() {
  if (fixes_event_base_ < 0) {
    return changes_;
  }
  XEvent event;
  // Takes just the notices that have already arrived and never blocks. Each is removed from the
  // queue, so it is counted once; those for other selections are dropped uncounted.
  while (XCheckTypedEvent(display_, fixes_event_base_ + XFixesSelectionNotify, &event) != 0) {
    const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);  // NOLINT
    if (notice.selection == clipboard_) {
      ++changes_;
    }
  }
  return changes_;
}

std::optional<std::string> X11Pasteboard::plain_text() {
  return reader_.text(clipboard_);
}

void X11Pasteboard::clear_contents() {
  XSetSelectionOwner(display_, clipboard_, None, CurrentTime);
  XSync(display_, False);
}

void X11Pasteboard::write_items(const std::vector<ports::PasteboardItem>& items) {
  // One X11 selection holds one item: later items add only the types the
  // earlier ones lack.
  std::vector<ServedTarget> targets;
  for (const ports::PasteboardItem& item : items) {
    for (const ports::PasteboardPair& pair : item) {
      const bool seen = std::any_of(targets.begin(), targets.end(),
                                    [&](const ServedTarget& t) { return t.target == pair.type; });
      if (seen) {
        continue;
      }
      const auto typed = saved_types_.find(pair.type);
      // A type that was not read through this object goes out under its own name as 8-bit data.
      ServedTarget target{.target = pair.type, .type = pair.type, .format = 8, .bytes = pair.data};
      if (typed != saved_types_.end()) {
        target.type = typed->second.first;
        target.format = typed->second.second;
      }
      targets.push_back(std::move(target));
    }
  }
  owner_.serve(std::move(targets));
}

}  // namespace tobrin::platform::x11
