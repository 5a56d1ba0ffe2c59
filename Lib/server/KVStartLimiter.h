// How often one client may start a session: a token bucket per client address, refilled at the allowed number of
// starts per second and holding as many (so a burst of that size passes at once). An IPv6 client counts by its /64
// network, since one host commonly owns a whole such network; an IPv4-mapped IPv6 address counts as its IPv4
// address.
//
// Thread-safe: the buckets are spread over independently locked shards. Buckets that have filled up again are
// forgotten as new clients arrive, so the memory stays bounded by the clients of the last second or so.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvella {

class TKVStartLimiter {
 public:
  using TClock = std::chrono::steady_clock;

  TKVStartLimiter() = default;
  TKVStartLimiter(const TKVStartLimiter&) = delete;
  TKVStartLimiter& operator=(const TKVStartLimiter&) = delete;

  // Whether the client at AAddress may start a session now (and counts the start); always with APerSecond 0 or less.
  bool Admit(std::string_view AAddress, int APerSecond) { return Admit(AAddress, APerSecond, TClock::now()); }
  bool Admit(std::string_view AAddress, int APerSecond, TClock::time_point ANow);

  // The key a client address counts under: the address itself, an IPv6 address's /64 network, the IPv4 form of an
  // IPv4-mapped address or of an address a NAT64 gateway translates (64:ff9b::/96).
  static std::string ClientKey(std::string_view AAddress);

 private:
  struct TBucket {
    double Tokens = 0;
    TClock::time_point Updated;
  };
  static constexpr std::size_t kShards = 16;
  // A shard that grows beyond this many clients forgets those whose bucket is full again; the next pass waits until
  // it holds twice as many as it kept, so that pruning stays cheap per start.
  static constexpr std::size_t kPruneAbove = 4096;
  struct TShard {
    std::mutex Lock;
    std::unordered_map<std::string, TBucket> Buckets;
    std::size_t PruneAt = kPruneAbove;
  };

  static void Prune(TShard& AShard, int APerSecond, TClock::time_point ANow);

  std::array<TShard, kShards> FShards;
};

}  // namespace korvella
