// The client's address behind a balancer or reverse proxy: the PROXY protocol header (versions 1 and 2) read from
// the balancers the listener is told of, the X-Forwarded-For header read from the trusted proxies, neither believed
// from anyone else, and the per-address caps counting each client by its own address.
#include "TestCertificate.h"
#include "TestClient.h"
#include "TestServer.h"

#include "host/ClientAddress.h"
#include "host/HttpListener.h"
#include "host/ProxyProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella::test {
namespace {

// The address the handler was told the request came from.
void TellAddress(TWebRequest& Request, TWebResponse& Response) { Response.Content = Request.RemoteAddr(); }

// A version 2 header: the signature, version 2 with Command, Family, and Addresses (with their ports).
std::string BinaryHeader(unsigned char Command, unsigned char Family, const std::string& Addresses) {
  // The explicit length of 12 is needed because the signature holds a NUL byte, at which a plain
  // C-string constructor would stop.
  std::string Header("\r\n\r\n\0\r\nQUIT\n", 12);
  // The high nibble carries the version (2) and the low nibble the command, so Command 0x0 gives
  // the balancer's own connection and 0x1 a proxied one.
  Header += static_cast<char>(0x20 | Command);
  Header += static_cast<char>(Family);
  // The address block length goes out as two bytes, high byte first; with the 12-byte signature
  // and the two bytes before it, the fixed part comes to 16 bytes.
  Header += static_cast<char>(Addresses.size() >> 8);
  Header += static_cast<char>(Addresses.size() & 0xFF);
  return Header + Addresses;
}

// 192.0.2.7:4711 to 198.51.100.1:80.
const std::string kIPv4Addresses("\xC0\x00\x02\x07\xC6\x33\x64\x01\x12\x67\x00\x50", 12);
// 2001:db8::7:4711 to 2001:db8::1:443.
const std::string kIPv6Addresses = std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x07" +
                                   std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01" +
                                   std::string("\x12\x67\x01\xbb", 4);

// Each case feeds raw bytes to ParseProxyHeader and, when a header is complete, checks the
// address, the Local flag and how many bytes the header itself took.
TEST(ProxyHeader, ReadsBothVersionsAndRefusesWhatIsNoHeader) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    TProxyParse Result;
    std::string Address;  // "" for the connection's own (Local)
    std::size_t Length;
  };
  const std::string Text4 = "PROXY TCP4 192.0.2.7 198.51.100.1 4711 80\r\n";
  const std::string Text6 = "PROXY TCP6 2001:db8::7 2001:db8::1 4711 443\r\n";
  const std::string Binary4 = BinaryHeader(0x1, 0x11, kIPv4Addresses);
  // Expected lengths are 16 plus the address block: Binary4 is 16 + 12 = 28, IPv6 is 16 + 36 = 52,
  // the 4-byte extension makes 32, and 216 bytes of another family make 232. The last two invalid
  // cases overwrite the version byte (offset 12) or the length field (offsets 14 and 15) of a good
  // header.
  const TCase Cases[] = {
      {"version 1 over IPv4, a request after it", Text4 + "GET / HTTP/1.1\r\n", TProxyParse::Done, "192.0.2.7",
       Text4.size()},
      {"version 1 over IPv6", Text6, TProxyParse::Done, "2001:db8::7", Text6.size()},
      {"version 1 for the balancer itself", "PROXY UNKNOWN\r\n", TProxyParse::Done, "", 15},
      {"version 1 cut short", "PROXY TCP4 192.0.2.7 ", TProxyParse::NeedMore, "", 0},
      {"the first bytes of version 1", "PRO", TProxyParse::NeedMore, "", 0},
      {"version 1 naming no address", "PROXY TCP4 proxy.example 198.51.100.1 4711 80\r\n", TProxyParse::Invalid, "",
       0},
      {"version 1 with an IPv6 address as IPv4", "PROXY TCP4 2001:db8::7 198.51.100.1 4711 80\r\n",
       TProxyParse::Invalid, "", 0},
      {"version 1 with a port out of range", "PROXY TCP4 192.0.2.7 198.51.100.1 65536 80\r\n", TProxyParse::Invalid,
       "", 0},
      {"version 1 with another protocol", "PROXY UDP4 192.0.2.7 198.51.100.1 4711 80\r\n", TProxyParse::Invalid, "",
       0},
      {"version 1 longer than its limit", "PROXY UNKNOWN " + std::string(120, 'x') + "\r\n", TProxyParse::Invalid,
       "", 0},
      {"version 2 over IPv4", Binary4 + "GET", TProxyParse::Done, "192.0.2.7", Binary4.size()},
      {"version 2 over IPv6", BinaryHeader(0x1, 0x21, kIPv6Addresses), TProxyParse::Done, "2001:db8::7", 52},
      {"version 2 with extensions after the addresses", BinaryHeader(0x1, 0x11, kIPv4Addresses + std::string("\x04\x00\x01x", 4)),
       TProxyParse::Done, "192.0.2.7", 32},
      {"version 2 for the balancer itself", BinaryHeader(0x0, 0x00, ""), TProxyParse::Done, "", 16},
      {"version 2 of another family", BinaryHeader(0x1, 0x31, std::string(216, '\0')), TProxyParse::Done, "", 232},
      {"version 2 cut short", Binary4.substr(0, 20), TProxyParse::NeedMore, "", 0},
      {"version 2 with too short an address block", BinaryHeader(0x1, 0x11, kIPv4Addresses.substr(0, 8)),
       TProxyParse::Invalid, "", 0},
      {"another version", BinaryHeader(0x1, 0x11, kIPv4Addresses).replace(12, 1, "\x31"), TProxyParse::Invalid, "",
       0},
      {"version 2 longer than its limit", BinaryHeader(0x1, 0x11, kIPv4Addresses).replace(14, 2, "\x20\x00"),
       TProxyParse::Invalid, "", 0},
      {"a request instead", "GET / HTTP/1.1\r\n", TProxyParse::Invalid, "", 0},
  };
  for (const TCase& Case : Cases) {
    TProxyHeader Header;
    EXPECT_EQ(ParseProxyHeader(Case.Bytes, Header), Case.Result) << Case.Name;
    if (Case.Result != TProxyParse::Done) continue;
    // An empty expected address marks a header for the balancer's own connection, which must come
    // back with Local set and no address.
    EXPECT_EQ(Header.Local, Case.Address.empty()) << Case.Name;
    EXPECT_EQ(Header.Address, Case.Address) << Case.Name;
    // Length covers the header alone, so the request bytes that follow it in the first and
    // eleventh cases are left for the HTTP reader.
    EXPECT_EQ(Header.Length, Case.Length) << Case.Name;
    if (!Header.Local) {
      // Every case that names a client gives 4711 as its source port, in text and binary alike.
      EXPECT_EQ(Header.Port, 4711) << Case.Name;
    }
  }
}

// ForwardedClient walks the list from the right, skipping addresses inside the trusted networks,
// and ports, brackets and IPv4-mapped forms are reduced to the bare address.
TEST(ForwardedClient, TakesTheRightmostAddressThatIsNoTrustedProxy) {
  const TNetworkList Trusted = TNetworkList::Parse("127.0.0.1, 10.0.0.0/8, fd00::/8", "TrustedProxies");
  const struct {
    const char* Forwarded;
    const char* Client;
  } Cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"192.0.2.7, 10.1.2.3", "192.0.2.7"},
      {"203.0.113.9, 192.0.2.7, 10.1.2.3", "192.0.2.7"},  // the leftmost is the client's own claim
      {"10.1.2.3, 127.0.0.1", "10.1.2.3"},                 // every one trusted: the leftmost
      {"192.0.2.7:4711", "192.0.2.7"},
      {"[2001:db8::7]:4711, fd00::1", "2001:db8::7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"", "127.0.0.1"},
      {"unknown", "127.0.0.1"},
      {"192.0.2.7, unknown, 10.1.2.3", "10.1.2.3"},  // nothing left of a name that is no address is believed
  };
  // The third argument is the connection's own address, which comes back when the header is empty
  // or names nothing usable.
  for (const auto& Case : Cases) EXPECT_EQ(ForwardedClient(Case.Forwarded, Trusted, "127.0.0.1"), Case.Client);
  // Each bad entry fails to parse: a prefix beyond 32 or 128 bits, a host name, an empty prefix or
  // a prefix that is no number.
  for (const char* Bad : {"10.0.0.0/33", "proxy.example", "10.0.0.1/", "fd00::/129", "10.0.0.0/x"})
    EXPECT_THROW(TNetworkList::Parse(Bad, "TrustedProxies"), EHttpListenerError) << Bad;
  // Spaces around entries and a trailing comma are accepted, and IPv4 and IPv6 networks may share
  // one list.
  const TNetworkList Mixed = TNetworkList::Parse(" 192.0.2.0/25 ,2001:db8::/32,", "ProxyProtocolFrom");
  EXPECT_TRUE(Mixed.Contains(boost::asio::ip::make_address("192.0.2.127")));
  EXPECT_FALSE(Mixed.Contains(boost::asio::ip::make_address("192.0.2.128")));
  // An IPv4-mapped IPv6 address is matched against the IPv4 networks.
  EXPECT_TRUE(Mixed.Contains(boost::asio::ip::make_address("::ffff:192.0.2.1")));
  EXPECT_TRUE(Mixed.Contains(boost::asio::ip::make_address("2001:db8:ffff::1")));
  EXPECT_FALSE(Mixed.Contains(boost::asio::ip::make_address("2001:db9::1")));
  EXPECT_TRUE(TNetworkList::Parse("", "ProxyProtocolFrom").Empty());
}

// From a balancer the listener is told of, each connection names its client; from anyone else a header names
// nobody, and a balancer's connection without one is not served.
TEST(HttpListenerClientAddress, ABalancersHeaderNamesTheClientAndNobodyElsesDoes) {
  THttpListenerOptions Options;
  Options.ProxyProtocolFrom = "127.0.0.2, 127.0.0.3";
  TTestServer Server(TellAddress, Options);
  struct TCase {
    const char* Name;
    const char* From;
    std::string Header;
    const char* Address;  // "" when nothing is served
    unsigned Status;
  };
  const TCase Cases[] = {
      {"version 1 from a balancer", "127.0.0.2", "PROXY TCP4 192.0.2.7 127.0.0.1 4711 80\r\n", "192.0.2.7", 200},
      {"version 2 from a balancer", "127.0.0.3", BinaryHeader(0x1, 0x21, kIPv6Addresses), "2001:db8::7", 200},
      {"a health check of a balancer", "127.0.0.2", BinaryHeader(0x0, 0x00, ""), "127.0.0.2", 200},
      {"a balancer's connection without a header", "127.0.0.2", "", "", 0},
      {"a header from anyone else", "127.0.0.4", "PROXY TCP4 192.0.2.7 127.0.0.1 4711 80\r\n", "", 400},
  };
  for (const TCase& Case : Cases) {
    TTestClient Client(Server.Port, Case.From);
    ASSERT_TRUE(Client.Send(Case.Header)) << Case.Name;
    // Two requests per connection show that the address from the header holds for every request on
    // the connection, not only the first.
    for (int Round = 0; Round < 2; ++Round) {  // every request of the connection
      auto Reply = Client.Exchange(Get("/"));
      // Status 0 marks a case where no reply comes at all: the request bytes are no PROXY header,
      // so the connection is closed unanswered.
      if (Case.Status == 0) {
        EXPECT_FALSE(Reply) << Case.Name;
        EXPECT_TRUE(Client.WaitClosed()) << Case.Name;
        break;
      }
      ASSERT_TRUE(Reply) << Case.Name;
      EXPECT_EQ(Reply->result_int(), Case.Status) << Case.Name;
      // A 400 ends the case after one reply; the header from an unlisted address is read as a
      // malformed request.
      if (Case.Status != 200) break;
      EXPECT_EQ(Reply->body(), Case.Address) << Case.Name;
    }
  }
  // Only the first three cases reach the handler, twice each; the closed connection and the 400
  // never call it.
  EXPECT_EQ(Server.Calls, 6);
}

// Over TLS the balancer's header comes before the handshake.
TEST(HttpListenerClientAddress, ABalancersHeaderComesBeforeTheHandshake) {
  TTestCertificate Certificate;
  THttpListenerOptions Options;
  Options.CertFile = Certificate.CertFile();
  Options.KeyFile = Certificate.KeyFile();
  Options.ProxyProtocolFrom = "127.0.0.1";
  TTestServer Server(TellAddress, Options);
  TTestClient Client(Server.Port);
  // The PROXY line goes out in plain text before StartTls, whose empty result the test takes as a
  // completed handshake.
  ASSERT_TRUE(Client.Send("PROXY TCP4 192.0.2.7 127.0.0.1 4711 443\r\n"));
  ASSERT_EQ(Client.StartTls(), "");
  auto Reply = Client.Exchange(Get("/"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "192.0.2.7");
}

// A trusted proxy's X-Forwarded-For names the client; anyone else's names nobody.
TEST(HttpListenerClientAddress, ATrustedProxysForwardedForNamesTheClientAndNobodyElsesDoes) {
  THttpListenerOptions Options;
  Options.TrustedProxies = "127.0.0.2, 10.0.0.0/8";
  TTestServer Server(TellAddress, Options);
  const struct {
    const char* Name;
    const char* From;
    const char* Headers;
    const char* Address;
  } Cases[] = {
      {"from a trusted proxy", "127.0.0.2", "X-Forwarded-For: 192.0.2.7\r\n", "192.0.2.7"},
      {"through two trusted proxies", "127.0.0.2",
       "X-Forwarded-For: 203.0.113.9, 192.0.2.7\r\nX-Forwarded-For: 10.1.2.3\r\n", "192.0.2.7"},
      {"from a trusted proxy without the header", "127.0.0.2", "", "127.0.0.2"},
      {"from anyone else", "127.0.0.3", "X-Forwarded-For: 192.0.2.7\r\n", "127.0.0.3"},
  };
  // Each case opens its own connection from its own source address, so trust is judged per
  // connection.
  for (const auto& Case : Cases) {
    TTestClient Client(Server.Port, Case.From);
    auto Reply = Client.Exchange(Get("/", Case.Headers));
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->body(), Case.Address) << Case.Name;
  }
}

// Behind a balancer each client has its own share of the connections: the balancer's address is no client.
TEST(HttpListenerClientAddress, TheCapPerAddressCountsEachClientBehindTheBalancer) {
  THttpListenerOptions Options;
  Options.MaxConnectionsPerAddress = 2;
  Options.ProxyProtocolFrom = "127.0.0.1";
  TTestServer Server(Echo, Options);
  const auto From = [&Server](const char* Client) {
    auto Connection = std::make_unique<TTestClient>(Server.Port);
    // The result of Send is not checked here; HoldPlace afterwards fails if the connection was
    // dropped.
    Connection->Send("PROXY TCP4 " + std::string(Client) + " 127.0.0.1 4711 80\r\n");
    return Connection;
  };
  std::vector<std::unique_ptr<TTestClient>> Held;
  for (const char* Client : {"192.0.2.7", "192.0.2.7", "192.0.2.8", "192.0.2.8", "192.0.2.9"}) {
    Held.push_back(From(Client));
    ASSERT_TRUE(HoldPlace(*Held.back(), "/held", "x")) << Client;
  }
  auto Refused = From("192.0.2.7");
  auto Reply = Refused->Read();
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result_int(), 503);
  auto Served = From("192.0.2.9");
  Reply = Served->Exchange(Get("/other"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "GET /other|");
}

}  // namespace
}  // namespace korvella::test
