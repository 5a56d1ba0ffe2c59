// Session starts per client address (see KVStartLimiter.h).
#include "Lib/server/KVStartLimiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <functional>

namespace korvella {

namespace {

constexpr std::size_t kIPv6Bytes = 16;
constexpr std::size_t kNetworkBytes = 8;  // the /64 an IPv6 client counts by
// IPv6 forms that carry an IPv4 client's address in their last four bytes: an IPv4-mapped address, and the
// well-known prefix a NAT64 gateway gives every IPv4 host it translates for (64:ff9b::/96), behind which each IPv4
// client is a client of its own, not one /64 with all the others.
constexpr unsigned char kMappedPrefix[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
constexpr unsigned char kNAT64Prefix[] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
static_assert(sizeof(kMappedPrefix) == sizeof(kNAT64Prefix));

bool HasPrefix(const unsigned char (&AAddress)[kIPv6Bytes], const unsigned char (&APrefix)[sizeof(kMappedPrefix)]) {
  return std::equal(std::begin(APrefix), std::end(APrefix), AAddress);
}

double SecondsBetween(std::chrono::steady_clock::time_point AFrom, std::chrono::steady_clock::time_point ATo) {
  return std::chrono::duration<double>(ATo - AFrom).count();
}

}  // namespace

std::string TKVStartLimiter::ClientKey(std::string_view AAddress) {
  std::string address(AAddress);
  // A bracketed literal or one with a zone ("fe80::1%eth0") as the host may report it.
  if (address.size() > 1 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  address = address.substr(0, address.find('%'));
  unsigned char bytes[kIPv6Bytes];
  if (::inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
  if (HasPrefix(bytes, kMappedPrefix) || HasPrefix(bytes, kNAT64Prefix)) {
    char text[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, bytes + sizeof(kMappedPrefix), text, sizeof(text)) != nullptr ? std::string(text)
                                                                                               : address;
  }
  std::fill(bytes + kNetworkBytes, bytes + kIPv6Bytes, 0);
  char text[INET6_ADDRSTRLEN];
  if (::inet_ntop(AF_INET6, bytes, text, sizeof(text)) == nullptr) return address;
  return std::string(text) + "/64";
}

bool TKVStartLimiter::Admit(std::string_view AAddress, int APerSecond, TClock::time_point ANow) {
  if (APerSecond <= 0) return true;
  const std::string key = ClientKey(AAddress);
  TShard& shard = FShards[std::hash<std::string>{}(key) % kShards];
  const double capacity = APerSecond;
  std::lock_guard guard(shard.Lock);
  const auto [at, added] = shard.Buckets.try_emplace(key, TBucket{capacity, ANow});
  TBucket& bucket = at->second;
  if (!added) {
    bucket.Tokens = std::min(capacity, bucket.Tokens + SecondsBetween(bucket.Updated, ANow) * APerSecond);
    bucket.Updated = ANow;
  }
  const bool admitted = bucket.Tokens >= 1;
  if (admitted) bucket.Tokens -= 1;
  if (added && shard.Buckets.size() > shard.PruneAt) Prune(shard, APerSecond, ANow);
  return admitted;
}

void TKVStartLimiter::Prune(TShard& AShard, int APerSecond, TClock::time_point ANow) {
  std::erase_if(AShard.Buckets, [&](const auto& AItem) {
    const TBucket& bucket = AItem.second;
    return bucket.Tokens + SecondsBetween(bucket.Updated, ANow) * APerSecond >= APerSecond;
  });
  AShard.PruneAt = std::max(kPruneAbove, 2 * AShard.Buckets.size());
}

}  // namespace korvella
