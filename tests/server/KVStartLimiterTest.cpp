// The key a client address counts under for every per-address limit (session starts, uploads on disk, sign-in
// lock-outs): one client one key, whatever form of its address the host reports.
#include <gtest/gtest.h>

#include "Lib/server/KVStartLimiter.h"

namespace korvella::test {
namespace {

TEST(KVStartLimiterTest, EachClientCountsUnderOneKeyOfItsOwn) {
  const struct {
    const char* Address;
    const char* Key;
  } cases[] = {
      {"10.0.0.1", "10.0.0.1"},
      {"::ffff:10.0.0.1", "10.0.0.1"},
      // Behind a NAT64 gateway every IPv4 client has an address of 64:ff9b::/96: each is still a client of its own.
      {"64:ff9b::10.0.0.1", "10.0.0.1"},
      {"64:ff9b::a00:2", "10.0.0.2"},
      {"[64:ff9b::c000:201]", "192.0.2.1"},
      // An IPv6 client counts by its /64 network, which is one subscriber's.
      {"2001:db8::1", "2001:db8::/64"},
      {"2001:db8::ffff:1", "2001:db8::/64"},
      {"[2001:db8:0:1::5]", "2001:db8:0:1::/64"},
      {"fe80::1%eth0", "fe80::/64"},
      // Another prefix that merely resembles the gateway's is an IPv6 network like any other.
      {"64:ff9b:1::10.0.0.1", "64:ff9b:1::/64"},
  };
  for (const auto& c : cases) EXPECT_EQ(TKVStartLimiter::ClientKey(c.Address), c.Key) << c.Address;
}

}  // namespace
}  // namespace korvella::test
