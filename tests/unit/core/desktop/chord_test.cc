#include "core/desktop/chord.h"

#include <gtest/gtest.h>

namespace tobrin::desktop {
namespace {

// The clipboard fallback posts Control+C (Control+Shift+C to terminals); as
// the shortcut either would fire at every copy, the program's own included.
TEST(CopyChord, TellsTheChordsTheCopyPostsFromEveryOther) {
  struct Case {
    const char* accelerator;
    bool copy;
  };
  for (const auto& [accelerator, copy] : {
           Case{"CommandOrControl+C", true},
           Case{"Control+C", true},
           Case{"CommandOrControl+Shift+C", true},
           Case{"Control+Shift+C", true},
           Case{"Shift+Control+C", true},
           Case{"Shift+CommandOrControl+C", true},
           Case{"CommandOrControl+Alt+C", false},
           Case{"Control+Shift+Alt+C", false},
           Case{"Super+C", false},
           Case{"Alt+C", false},
           Case{"CommandOrControl+V", false},
           Case{"CommandOrControl+Shift+L", false},
           Case{"Control+Control+C", false},
           Case{"Control+c", false},
       }) {
    EXPECT_EQ(is_copy_chord(accelerator), copy) << accelerator;
  }
}

}  // namespace
}  // namespace tobrin::desktop
