#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/capture/accessibility_reading.h"
#include "desktop_fixture.h"
#include "platform/linux/capture/atspi_reader.h"

namespace tobrin::testing {
namespace {

using namespace std::chrono_literals;
using platform::AtspiAccessibilityReader;
using ports::AccessibilitySelection;

// The application registers with the accessibility bus shortly after its
// window appears: read until something comes or the limit passes.
std::optional<AccessibilitySelection> read_within(AtspiAccessibilityReader& reader,
                                                  std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto selection = capture::read_selection(reader.desktop()).selection) {
      return selection;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(100ms);
  }
}

using AccessibilityReaderTest = DesktopTest;

TEST_F(AccessibilityReaderTest, ReadsTheTextViewSelectionWithContextAndBounds) {
  SelectionAppProcess app(
      {"--text-file", paragraph_.file(), "--select",
       std::to_string(paragraph_.start) + ":" + std::to_string(paragraph_.end)});
  const unsigned long xid = app.wait_ready();
  ASSERT_NE(xid, 0U);
  AtspiAccessibilityReader reader;
  const auto selection = read_within(reader, 10s);
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->text, paragraph_.word);
  EXPECT_EQ(selection->context, paragraph_.chars(paragraph_.start - 600, paragraph_.end + 600));

  ASSERT_TRUE(selection->bounds);
  const auto window = window_rect(xid);
  ASSERT_TRUE(window);
  const geometry::PixelRect& b = *selection->bounds;
  EXPECT_GT(b.width, 0);
  EXPECT_GT(b.height, 0);
  EXPECT_GE(b.x, window->x);
  EXPECT_GE(b.y, window->y);
  EXPECT_LE(b.x + b.width, window->x + window->width);
  EXPECT_LE(b.y + b.height, window->y + window->height);
}

// GTK 3 at GDK_SCALE=2 gives its extents in its own logical pixels: the
// reader turns them into device pixels, the X11 window's unit, so the same
// word measures twice as much as at scale 1 and lies inside the window.
TEST_F(AccessibilityReaderTest, BoundsAreDevicePixelsAtApplicationScaleTwo) {
  std::vector<geometry::PixelRect> measured;
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    setenv("GDK_SCALE", scale, 1);
    SelectionAppProcess app(
        {"--text-file", paragraph_.file(), "--select",
         std::to_string(paragraph_.start) + ":" + std::to_string(paragraph_.end)});
    unsetenv("GDK_SCALE");
    const unsigned long xid = app.wait_ready();
    ASSERT_NE(xid, 0U);
    AtspiAccessibilityReader reader;
    const auto selection = read_within(reader, 10s);
    ASSERT_TRUE(selection && selection->bounds);
    const auto window = window_rect(xid);
    ASSERT_TRUE(window);
    const geometry::PixelRect& b = *selection->bounds;
    EXPECT_GE(b.x, window->x);
    EXPECT_GE(b.y, window->y);
    EXPECT_LE(b.x + b.width, window->x + window->width);
    EXPECT_LE(b.y + b.height, window->y + window->height);
    measured.push_back(b);
  }
  ASSERT_EQ(measured.size(), 2U);
  EXPECT_EQ(measured[1].width, 2 * measured[0].width);
  EXPECT_EQ(measured[1].height, 2 * measured[0].height);
}

// A text view sits in widgets that hold no links. Asking one of them for
// links fails a check in the application, which here ends it, so a second
// reading would find nothing.
TEST_F(AccessibilityReaderTest, AsksOnlyHypertextsForLinks) {
  setenv("G_DEBUG", "fatal-criticals", 1);
  SelectionAppProcess app(
      {"--text-file", paragraph_.file(), "--select",
       std::to_string(paragraph_.start) + ":" + std::to_string(paragraph_.end)});
  unsetenv("G_DEBUG");
  ASSERT_NE(app.wait_ready(), 0U);
  AtspiAccessibilityReader reader;
  const auto first = read_within(reader, 10s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, paragraph_.word);
  const auto second = capture::read_selection(reader.desktop()).selection;
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, paragraph_.word);
  EXPECT_EQ(second->context, first->context);
}

TEST_F(AccessibilityReaderTest, PasswordEntrySelectionIsNeverRead) {
  SelectionAppProcess app({"--focus", "password", "--password", "hunter2"});
  ASSERT_NE(app.wait_ready(), 0U);
  AtspiAccessibilityReader reader;
  // The entry must really be found as the focused password field, so the
  // refusal is not just an application that is not there yet.
  ports::AccessibilityReading reading;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!reading.password_field && std::chrono::steady_clock::now() < deadline) {
    reading = capture::read_selection(reader.desktop());
    if (!reading.password_field) {
      std::this_thread::sleep_for(100ms);
    }
  }
  EXPECT_TRUE(reading.password_field);
  EXPECT_FALSE(reading.selection);
}

TEST_F(AccessibilityReaderTest, ApplicationWithoutAccessibilityGivesNothing) {
  SelectionAppProcess app({"--text-file", paragraph_.file(), "--select",
                           std::to_string(paragraph_.start) + ":" + std::to_string(paragraph_.end)},
                          false);
  ASSERT_NE(app.wait_ready(), 0U);
  AtspiAccessibilityReader reader;
  EXPECT_FALSE(read_within(reader, 1s));
}

}  // namespace
}  // namespace tobrin::testing

namespace tobrin::testing {
namespace {

// The desktop's accessibility switch is a lasting setting of the user's:
// turned on only while the reader lives, and only when it was off.
TEST(AccessibilitySwitchTest, OnWhileTheReaderLivesThenAsTheUserHadIt) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "was on" : "was off");
    ASSERT_TRUE(platform::AccessibilitySwitch::write(before));
    ASSERT_EQ(platform::AccessibilitySwitch::read(), before);
    {
      platform::AtspiAccessibilityReader reader;
      EXPECT_EQ(platform::AccessibilitySwitch::read(), true);
    }
    EXPECT_EQ(platform::AccessibilitySwitch::read(), before);
  }
  platform::AccessibilitySwitch::write(true);
}

}  // namespace
}  // namespace tobrin::testing
