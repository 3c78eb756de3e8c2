// Whose attempts a wrong code counts against: the peer's address, or behind
// Cloud Run the hop the platform added to X-Forwarded-For.

#include <gtest/gtest.h>

#include "relay/server/relay_service.h"

namespace serindo::relay {
namespace {

TEST(ClientAddress, ThePeerWithoutItsPortOrTheHopThePlatformAdded) {
  struct Case {
    const char* peer;
    std::vector<std::string> forwarded_for;
    bool behind_cloud_run;
    const char* address;
  } cases[] = {
      {"ipv4:203.0.113.7:54321", {}, false, "203.0.113.7"},
      {"ipv6:[2001:db8::1]:443", {}, false, "2001:db8::1"},
      // Not behind Cloud Run: a client's own header changes nothing.
      {"ipv4:203.0.113.7:1", {"198.51.100.1"}, false, "203.0.113.7"},
      {"ipv4:169.254.1.1:1", {"198.51.100.1"}, true, "198.51.100.1"},
      // A client that sends its own header cannot pick the address: the last hop counts.
      {"ipv4:169.254.1.1:1", {"1.2.3.4, 5.6.7.8 , 198.51.100.1"}, true, "198.51.100.1"},
      {"ipv4:169.254.1.1:1", {"1.2.3.4", "198.51.100.9"}, true, "198.51.100.9"},
      {"ipv4:169.254.1.1:1", {" , "}, true, "169.254.1.1"},
      {"ipv4:169.254.1.1:1", {}, true, "169.254.1.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(client_address(c.peer, c.forwarded_for, c.behind_cloud_run), c.address) << c.peer;
}

}  // namespace
}  // namespace serindo::relay
