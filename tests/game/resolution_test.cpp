// The resolution class of the primary display and its debug record; the
// scale factor as the monitor's current setting gives it, and its fallback.
#include "game/resolution.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "support/log_capture.h"
#include "platform/monitor_density.h"
#include "shared/const_data.h"
#include "support/fake_desktop.h"

using namespace serindo;

namespace {

struct SizeCase {
  int width;
  int height;
  const char* expected;
};

class ResolutionClass : public ::testing::TestWithParam<SizeCase> {};

// The class depends on both numbers matching exactly: 1920 x 1200 is "s", but one more row makes
// it "n", and so does swapping the axes. Zero and negative sizes also give "n" and do not fail.
TEST_P(ResolutionClass, FollowsTheExactPixelSize) {
  const SizeCase c = GetParam();
  testsupport::FakeDesktop desktop({c.width, c.height});
  EXPECT_EQ(get_win_res_type(desktop), c.expected) << c.width << " x " << c.height;
}

INSTANTIATE_TEST_SUITE_P(Table, ResolutionClass,
                         ::testing::Values(SizeCase{1920, 1080, "s"}, SizeCase{1920, 1200, "s"},
                                           SizeCase{2560, 1440, "l"}, SizeCase{2560, 1600, "l"},
                                           SizeCase{5120, 1440, "l"}, SizeCase{3840, 1600, "l"},
                                           // near misses, other common sizes, swapped axes
                                           SizeCase{1920, 1201, "n"}, SizeCase{2560, 1080, "n"},
                                           SizeCase{3840, 2160, "n"}, SizeCase{1600, 900, "n"},
                                           SizeCase{1080, 1920, "n"}, SizeCase{1200, 1920, "n"},
                                           SizeCase{1440, 2560, "n"}, SizeCase{0, 0, "n"}, SizeCase{-1920, -1080, "n"}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           // GoogleTest does not accept a minus sign in a parameter name, so -1920
                           // becomes "Minus1920". Names must also be unique, so a size can appear
                           // only once in the table.
                           auto side = [](int n) { return (n < 0 ? "Minus" : "") + std::to_string(n < 0 ? -n : n); };
                           return side(info.param.width) + "x" + side(info.param.height);
                         });

TEST(ResolutionClassRecord, NamesTheSizeAsked) {
  configure_logging();
  testsupport::FakeDesktop desktop({1920, 1080});
  ::testing::internal::CaptureStderr();
  // The result is ignored because only the debug record matters here. The comparison below is
  // exact, so any other output to stderr during this call would fail the test.
  get_win_res_type(desktop);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DEBUG:root:get_win_res_type - 1920 x 1080\n");
}

// The screen device context (the density of the session's start), and the
// monitor's current density, both recording what they are asked.
struct Calls {
  std::vector<std::string> list;
};

class StandInContext : public platform::ScreenDensity {
 public:
  StandInContext(Calls& calls, bool obtainable, int dpi) : calls_(calls), obtainable_(obtainable), dpi_(dpi) {}
  bool get_dc() override {
    // Recorded even when the context is refused, so a failed attempt still appears in the list.
    calls_.list.push_back("get");
    return obtainable_;
  }
  int get_device_caps(int index) override {
    // Records the index but returns the same density for each one, so the list is the only way to
    // tell which value was asked for.
    calls_.list.push_back("caps " + std::to_string(index));
    return dpi_;
  }
  void release_dc() override { calls_.list.push_back("release"); }

 private:
  Calls& calls_;
  bool obtainable_;
  int dpi_;
};

class StandInMonitor : public platform::MonitorDpiSource {
 public:
  StandInMonitor(Calls& calls, std::optional<Dpi> dpi, std::string why = {})
      : calls_(calls), dpi_(dpi), why_(std::move(why)) {}
  std::optional<Dpi> effective_dpi(std::string& why) override {
    calls_.list.push_back("monitor");
    // The reason is written only on failure. It may be empty, which lets a test check the default
    // text used in that case.
    if (!dpi_) why = why_;
    return dpi_;
  }

 private:
  Calls& calls_;
  std::optional<Dpi> dpi_;
  std::string why_;
};

struct MonitorCase {
  const char* name;
  bool context_obtainable;
  int context_dpi;  // what the session started with
  std::optional<platform::MonitorDpiSource::Dpi> monitor;
  const char* monitor_failure;
  // An empty value means that no scale factor could be determined, which is different from a
  // factor of 1.0.
  std::optional<double> scale;
  std::vector<std::string> calls;
  const char* logged;  // the info record's reason, or nullptr for none
};

TEST(ScaleFactor, IsTheMonitorsCurrentSettingAndFallsBackToTheSessionsStart) {
  using Dpi = platform::MonitorDpiSource::Dpi;
  // The monitor supplies both axes in one call, so the context is opened and released but never
  // asked for a density.
  const std::vector<std::string> from_monitor = {"get", "monitor", "release"};
  // In the fallback the monitor is still tried first, then the context is asked for the horizontal
  // density (88) and the vertical one (90).
  const std::vector<std::string> from_context = {"get", "monitor", "caps 88", "caps 90", "release"};
  // The factor is the density divided by 96, so 120 gives 1.25. The two sources mostly disagree in
  // the first rows, so the result shows which one was used. Unequal axes give no factor and no
  // fallback, since the monitor did answer; a density of 0 counts as no answer. If the context
  // then reports 0 as well, there is no factor, but the fallback is still logged.
  const MonitorCase cases[] = {
      // Switched from 125 % to 100 % since signing in: the current setting counts.
      {"now 100 %", true, 120, Dpi{96, 96}, "", 1.0, from_monitor, nullptr},
      {"now 125 %", true, 96, Dpi{120, 120}, "", 1.25, from_monitor, nullptr},
      {"axes differ", true, 96, Dpi{96, 120}, "", std::nullopt, from_monitor, nullptr},
      {"monitor fails", true, 120, std::nullopt, "GetDpiForMonitor failed: bad (HRESULT 0x80070057)", 1.25,
       from_context, "GetDpiForMonitor failed: bad (HRESULT 0x80070057)"},
      {"no shcore", true, 96, std::nullopt, "shcore.dll has no GetDpiForMonitor", 1.0, from_context,
       "shcore.dll has no GetDpiForMonitor"},
      {"monitor says 0", true, 96, Dpi{0, 96}, "", 1.0, from_context, "the monitor reported 0 x 96 dpi"},
      {"no reason given", true, 96, std::nullopt, "", 1.0, from_context, "the monitor's density is unknown"},
      {"context fails too", true, 0, std::nullopt, "shcore.dll has no GetDpiForMonitor", std::nullopt, from_context,
       "shcore.dll has no GetDpiForMonitor"},
      // No device context: absent, as ever; the monitor is not asked.
      {"no device context", false, 96, Dpi{96, 96}, "", std::nullopt, {"get"}, nullptr},
  };
  for (const MonitorCase& c : cases) {
    // Adds the case name to each failure in this pass, since all cases share the same
    // expectations.
    SCOPED_TRACE(c.name);
    Calls calls;
    platform::CurrentScreenDensity screen(std::make_unique<StandInContext>(calls, c.context_obtainable, c.context_dpi),
                                          std::make_unique<StandInMonitor>(calls, c.monitor, c.monitor_failure));
    // A fresh capture for each case, installed just before the call, so records from an earlier
    // case cannot leak in.
    serindo::testsupport::LogCapture log;
    std::optional<double> scale = get_scale_factor(screen);
    EXPECT_EQ(scale, c.scale);
    // Compares order as well as content, so a context that is not released, or is released before
    // the density is read, fails here.
    EXPECT_EQ(calls.list, c.calls);
    std::vector<std::string> expected_log;
    // At most one record is expected, and only when the context had to step in; it ends with the
    // reason the monitor gave no usable density.
    if (c.logged) expected_log.push_back(std::string(cLOG_SCALE_AT_SESSION_START) + c.logged);
    EXPECT_EQ(log.messages(), expected_log);
  }
}

// The context would answer 120 and the monitor 96, so each returned number shows who supplied it.
TEST(ScaleFactor, OtherIndexesAndAReleasedProbeGoToTheDeviceContext) {
  Calls calls;
  platform::CurrentScreenDensity screen(
      std::make_unique<StandInContext>(calls, true, 120),
      std::make_unique<StandInMonitor>(calls, platform::MonitorDpiSource::Dpi{96, 96}));
  ASSERT_TRUE(screen.get_dc());
  EXPECT_EQ(screen.get_device_caps(platform::cLOGPIXELSX), 96);
  EXPECT_EQ(screen.get_device_caps(8), 120);  // HORZRES, say: not a density
  screen.release_dc();
  EXPECT_EQ(screen.get_device_caps(platform::cLOGPIXELSY), 120);  // the context answers (0 once really released)
  // The monitor appears once and "caps 88" not at all, because the monitor supplied the horizontal
  // density. After the release the vertical density goes straight to the context, without asking
  // the monitor again or reusing its earlier answer.
  EXPECT_EQ(calls.list, (std::vector<std::string>{"get", "monitor", "caps 8", "release", "caps 90"}));
}

}  // namespace
