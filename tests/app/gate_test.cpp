// The environment gate: checks in order, the first failure's warning only.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <optional>
#include <string>
#include <vector>

#include "app/gate.h"
#include "shared/const_data.h"
#include "ui/modal.h"

using namespace serindo;

namespace {

// One call of the message hook as the fixture recorded it; the order of entries is the order of
// the warnings.
struct Shown {
  std::string text, title;
  long style;
};

// One run of the gate: the three probe answers, the verdict expected, and the warning and probe
// calls that must come with it.
struct GateCase {
  const char* what;
  bool admin;
  const char* res_type;
  std::optional<double> scale;
  bool passes;
  const char* message;             // nullptr: none
  std::vector<std::string> asked;  // the probes asked, in order
};

// The hook collects warnings in place of a person answering them. Its lambda holds this fixture's
// address, so TearDown must clear it before the fixture is destroyed, or a later warning would
// write through a dead pointer.
class Gate : public testing::TestWithParam<GateCase> {
 protected:
  void SetUp() override {
    set_message_hook([this](const std::string& text, const std::string& title, long style) {
      shown.push_back({text, title, style});
      return wxOK;
    });
  }
  void TearDown() override { set_message_hook(nullptr); }
  std::vector<Shown> shown;
};

TEST_P(Gate, ShowsOnlyTheFirstFailure) {
  const GateCase c = GetParam();
  std::vector<std::string> asked;
  // The lambdas are given by position: admin, resolution class, scale. Each notes its name before
  // answering, so the list shows both the order and where the gate stopped.
  GateProbes probes{
      [&] {
        asked.push_back("admin");
        return c.admin;
      },
      [&] {
        asked.push_back("res");
        return std::string(c.res_type);
      },
      [&] {
        asked.push_back("scale");
        return c.scale;
      },
  };
  EXPECT_EQ(pass_environment_gate(probes), c.passes);
  EXPECT_EQ(asked, c.asked);
  if (c.message) {
    // An assertion rather than an expectation, because the next lines index the first entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(shown[0].title, "경고");
    EXPECT_EQ(shown[0].style, wxOK | wxICON_WARNING);
  } else {
    EXPECT_TRUE(shown.empty());
  }
}

const std::vector<std::string> kAll = {"admin", "res", "scale"};

// The rows with two faults prove the order: without admin rights on an unsupported size, the admin
// warning appears and the resolution is not asked. AlmostOne differs from 1.0 by 1e-12, which a
// double can hold, so a comparison with a tolerance would fail here.
INSTANTIATE_TEST_SUITE_P(
    Order, Gate,
    testing::Values(
        GateCase{"NonAdminOnUnsupportedSize", false, "n", 1.25, false, cMSG_NEED_ADMIN, {"admin"}},
        GateCase{"NonAdminOnSupportedSize", false, "s", 1.0, false, cMSG_NEED_ADMIN, {"admin"}},
        GateCase{"AdminOnUnsupportedSize", true, "n", 1.25, false, cMSG_UNSUPPORTED_RESOLUTION, {"admin", "res"}},
        GateCase{"Scale125", true, "s", 1.25, false, cMSG_SCALE_NOT_100, kAll},
        GateCase{"UnequalDensities", true, "l", std::nullopt, false, cMSG_SCALE_NOT_100, kAll},
        GateCase{"AlmostOne", true, "s", 1.0 + 1e-12, false, cMSG_SCALE_NOT_100, kAll},
        GateCase{"SmallAt100", true, "s", 1.0, true, nullptr, kAll},
        GateCase{"LargeAt100", true, "l", 1.0, true, nullptr, kAll}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.what); });

// The comparison is byte for byte, including the small x in the first four sizes and the capital X
// in the last two.
TEST(GateTexts, ResolutionMessageListsTheSixSizes) {
  EXPECT_STREQ(cMSG_UNSUPPORTED_RESOLUTION,
               "윈도우즈 해상도는 다음과 같이 6가지만 지원합니다.\n- 1920 x 1200\n- 1920 x 1080\n- 2560 x 1440\n"
               "- 2560 x 1600\n- 5120 X 1440\n- 3840 X 1600");
  EXPECT_STREQ(cMSG_NEED_ADMIN, "관리자권한으로 실행되어야 합니다.. 애플리케이션을 종료합니다.");
  EXPECT_STREQ(cMSG_SCALE_NOT_100, "디스플레이설정 배율이 100%가 이나거나 측정이 안됩니다..");
}

}  // namespace
