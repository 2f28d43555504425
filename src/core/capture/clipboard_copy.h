// Making the frontmost application copy its selection, reading it from the
// clipboard and putting the previous clipboard back.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/wait_clock.h"
#include "core/ports/pasteboard.h"

namespace tobrin::capture {

struct ClipboardTimings {
  std::chrono::milliseconds modifier_wait{500};
  std::chrono::milliseconds modifier_poll{15};
  std::chrono::milliseconds change_wait{400};
  std::chrono::milliseconds change_poll{20};
  std::chrono::milliseconds settle{30};
};

// Every item of the clipboard with each type that gives data, in order.
std::vector<ports::PasteboardItem> save_pasteboard(ports::Pasteboard& pasteboard);

// The copied text, normalized, or nullopt. The clipboard is rewritten only
// when the copy changed it. One attempt runs at a time in the process: a
// second caller waits until the first has put the clipboard back.
std::optional<std::string> copy_selection_via_clipboard(ports::Pasteboard& pasteboard,
                                                        ports::CopyKeyboard& keyboard,
                                                        WaitClock& clock,
                                                        const ClipboardTimings& timings = {});

}  // namespace tobrin::capture
