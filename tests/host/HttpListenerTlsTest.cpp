// The listener over TLS with a certificate made by the test: handshakes with TLS 1.2 and 1.3, refusal of older
// protocols whatever the client offers, encrypted keys, and files that cannot be loaded.
#include "TestCertificate.h"
#include "TestClient.h"
#include "TestServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

namespace korvella::test {
namespace {

THttpListenerOptions TlsOptions(const TTestCertificate& Certificate) {
  THttpListenerOptions Options;
  Options.CertFile = Certificate.CertFile();
  Options.KeyFile = Certificate.KeyFile();
  return Options;
}

void Answer(TWebRequest& Request, TWebResponse& Response) {
  Response.Content = std::string(Request.IsSecure() ? "secure " : "plain ") + Request.Content();
}

TEST(HttpListenerTls, ServesRequestsOverTls12And13) {
  TTestCertificate Certificate;
  TTestServer Server(Answer, TlsOptions(Certificate));
  EXPECT_TRUE(Server.Listener.Secure());
  const struct {
    int Version;
    const char* Name;
  } Cases[] = {{TLS1_2_VERSION, "TLSv1.2"}, {TLS1_3_VERSION, "TLSv1.3"}};
  for (const auto& Case : Cases) {
    TTestClient Client(Server.Port);
    ASSERT_EQ(Client.StartTls({Case.Version, Case.Version}), "") << Case.Name;
    EXPECT_EQ(Client.TlsVersion(), Case.Name);
    for (int Round = 0; Round < 2; ++Round) {  // keep-alive over TLS
      auto Reply = Client.Exchange(Post("/", "data"));
      ASSERT_TRUE(Reply) << Case.Name;
      EXPECT_EQ(Reply->body(), "secure data");
    }
  }
}

TEST(HttpListenerTls, RefusesClientsOfferingOnlyOlderProtocols) {
  TTestCertificate Certificate;
  TTestServer Server(Answer, TlsOptions(Certificate));
  for (const int Version : {TLS1_VERSION, TLS1_1_VERSION}) {
    TTestClient Client(Server.Port);
    // Security level 0 lets this client really offer the old protocol, so the refusal is the server's.
    const std::string Failure = Client.StartTls({Version, Version, 0});
    EXPECT_NE(Failure, "") << Version;
    EXPECT_EQ(Client.TlsFailureReason(), SSL_R_TLSV1_ALERT_PROTOCOL_VERSION) << Failure;
  }
  EXPECT_EQ(Server.Calls, 0);
  TTestClient Modern(Server.Port);
  ASSERT_EQ(Modern.StartTls(), "");
  EXPECT_TRUE(Modern.Exchange(Get("/")));
}

TEST(HttpListenerTls, DropsPlainHttpAndHalfDoneHandshakesOnATlsPort) {
  TTestCertificate Certificate;
  THttpListenerOptions Options = TlsOptions(Certificate);
  Options.ReadTimeout = 300ms;
  TTestServer Server(Answer, Options);
  TTestClient Plain(Server.Port);
  ASSERT_TRUE(Plain.Send(Get("/")));
  EXPECT_TRUE(Plain.WaitClosed());
  TTestClient Silent(Server.Port);  // connects and never starts the handshake
  EXPECT_TRUE(Silent.WaitClosed());
  EXPECT_EQ(Server.Calls, 0);
}

// A connection that never starts its handshake has sent nothing: a client that does gets its place.
TEST(HttpListenerTls, AConnectionThatNeverStartsItsHandshakeGivesItsPlace) {
  TTestCertificate Certificate;
  THttpListenerOptions Options = TlsOptions(Certificate);
  Options.MaxConnectionsPerAddress = 1;
  TTestServer Server(Answer, Options);
  TTestClient Silent(Server.Port);
  TTestClient Client(Server.Port);
  ASSERT_EQ(Client.StartTls(), "");
  auto Reply = Client.Exchange(Post("/", "data"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "secure data");
  EXPECT_TRUE(Silent.WaitClosed());
}

TEST(HttpListenerTls, AnswersASlowRequest408OverTls) {
  TTestCertificate Certificate;
  THttpListenerOptions Options = TlsOptions(Certificate);
  Options.ReadTimeout = 300ms;
  TTestServer Server(Answer, Options);
  TTestClient Client(Server.Port);
  ASSERT_EQ(Client.StartTls(), "");
  ASSERT_TRUE(Client.Send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc"));
  auto Reply = Client.Read();
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result_int(), 408);
  EXPECT_TRUE(Client.WaitClosed());
  EXPECT_EQ(Server.Calls, 0);
}

TEST(HttpListenerTls, ReadsAnEncryptedKeyThroughThePasswordCallback) {
  TTestCertificate Certificate("s3cret");
  THttpListenerOptions Options = TlsOptions(Certificate);
  Options.PasswordCallback = [] { return std::string("s3cret"); };
  TTestServer Server(Answer, Options);
  TTestClient Client(Server.Port);
  ASSERT_EQ(Client.StartTls(), "");
  auto Reply = Client.Exchange(Post("/", "x"));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "secure x");
}

TEST(HttpListenerTls, RefusesToStartWithFilesItCannotUse) {
  TTestCertificate Certificate("s3cret");
  TTestCertificate Other;
  struct TCase {
    const char* Name;
    std::string Cert;
    std::string Key;
    const char* Password;
  };
  const TCase Cases[] = {
      {"missing certificate", Certificate.Folder() + "/none.pem", Certificate.KeyFile(), "s3cret"},
      {"missing key", Certificate.CertFile(), Certificate.Folder() + "/none.pem", "s3cret"},
      {"wrong password", Certificate.CertFile(), Certificate.KeyFile(), "guess"},
      {"key of another certificate", Certificate.CertFile(), Other.KeyFile(), nullptr},
      {"key file given as certificate", Other.KeyFile(), Other.KeyFile(), nullptr},
  };
  for (const TCase& Case : Cases) {
    THttpListenerOptions Options;
    Options.CertFile = Case.Cert;
    Options.KeyFile = Case.Key;
    if (Case.Password) Options.PasswordCallback = [Password = std::string(Case.Password)] { return Password; };
    THttpListener Listener(Options, Answer);
    EXPECT_THROW(Listener.Start(), EHttpListenerError) << Case.Name;
    EXPECT_FALSE(Listener.Active()) << Case.Name;
  }
}

}  // namespace
}  // namespace korvella::test
