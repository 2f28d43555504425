/*
 * Checks how x11_keystring turns accelerator text into an X11 key string: exact results for what
 * it must translate, and no result for what it must refuse.
 */
#include "platform/linux/x11/accelerator_x11.h"

#include <gtest/gtest.h>

namespace tobrin::platform {
namespace {

TEST(X11Keystring, TranslatesTheAcceleratorGrammar) {
  struct Case {
    const char* accelerator;
    const char* keystring;
  };
  // The order of the modifiers in the input does not matter, a letter comes out in lower case, and
  // F1 needs no modifier.
  for (const auto& [accelerator, keystring] : {
           Case{"CommandOrControl+Shift+L", "<Shift><Control>l"},
           Case{"Control+Shift+L", "<Shift><Control>l"},
           Case{"Shift+CommandOrControl+L", "<Shift><Control>l"},
           Case{"Super+Alt+Z", "<Alt><Super>z"},
           Case{"Alt+0", "<Alt>0"},
           Case{"Control+9", "<Control>9"},
           Case{"F1", "F1"},
           Case{"Control+F", "<Control>f"},
           Case{"Control+F24", "<Control>F24"},
           Case{"Control+F10", "<Control>F10"},
           Case{"CommandOrControl+Space", "<Control>space"},
       }) {
    EXPECT_EQ(x11_keystring(accelerator), keystring) << accelerator;
  }
}

TEST(X11Keystring, RefusesWhatItCannotRead) {
  // Near misses of the grammar: F0 and F25 lie just outside F1 to F24, Control+CommandOrControl
  // names one modifier twice, and L+Shift puts the key first.
  for (const char* accelerator :
       {"", "+", "Control+", "+L", "Control++L", "Control+l", "Control+F0", "Control+F25",
        "Control+F01", "Control+F1x", "Meta+L", "CmdOrCtrl+L", "Control+CommandOrControl+L",
        "Shift+Shift+L", "L+Shift", "Control+Shift", "Control+Tab", "Control+LL", "Control+é"}) {
    EXPECT_FALSE(x11_keystring(accelerator)) << accelerator;
  }
}

}  // namespace
}  // namespace tobrin::platform
