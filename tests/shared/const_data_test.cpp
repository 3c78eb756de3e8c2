// The composed message texts name the bot and the app title where they should.
#include <gtest/gtest.h>

#include <string>

#include "shared/const_data.h"

using namespace serindo;

TEST(ConstData, ComposedTextsUseTheirParts) {
  const std::string bot = cDISCORD_BOT_NAME;
  EXPECT_EQ(std::string(cMSG_REGISTER_GUILD_IN_DISCORD),
            "디스코드 서버에 \"" + bot + "\" 봇을 초대하고 길드등록을 한 후에 사용이 가능합니다.");
  EXPECT_EQ(std::string(cMSG_GET_APPROVAL_CODE_IN_DISCORD), "디스코드에서 " + bot + "에게 승인코드를 받아야 합니다.");
  EXPECT_EQ(std::string(cMSG_SENT_TO_DISCORD_BOT), "보스시간표를 " + bot + "에게 보냈습니다.");
  EXPECT_EQ(std::string(cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION),
            std::string("지원되지 않는 해상도로 변경하였습니다.\n'") + cAPP_TITLE + "'가 제대로 작동하지 않습니다.");
}
