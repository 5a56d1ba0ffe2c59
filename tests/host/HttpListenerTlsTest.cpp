// The listener over TLS with a certificate made by the test: handshakes with TLS 1.2 and 1.3, refusal of older
// protocols and of weaker suites whatever the client offers, plain HTTP on a TLS port, encrypted keys, files that
// cannot be loaded, and a certificate read again while the listener serves.
#include "TestCertificate.h"
#include "TestClient.h"
#include "TestServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// TLS 1.2 suites are those with an ephemeral key exchange and authenticated encryption: a client that offers only
// CBC suites (whose padding checks leak timing) finds none it can use.
TEST(HttpListenerTls, OffersOnlyTls12SuitesWithForwardSecrecyAndAuthenticatedEncryption) {
  TTestCertificate Certificate;  // an ECDSA key
  TTestServer Server(Answer, TlsOptions(Certificate));
  const struct {
    const char* Ciphers;
    bool Served;
  } Cases[] = {
      {"ECDHE-ECDSA-AES128-SHA", false},
      {"ECDHE-ECDSA-AES256-SHA", false},
      {"ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384", false},
      {"ECDHE-ECDSA-AES128-GCM-SHA256", true},
      {"ECDHE-ECDSA-AES256-GCM-SHA384", true},
      {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
  };
  for (const auto& Case : Cases) {
    TTestClient Client(Server.Port);
    const std::string Failure = Client.StartTls({TLS1_2_VERSION, TLS1_2_VERSION, -1, Case.Ciphers});
    if (!Case.Served) {
      EXPECT_EQ(Client.TlsFailureReason(), SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE) << Case.Ciphers << ": " << Failure;
      continue;
    }
    ASSERT_EQ(Failure, "") << Case.Ciphers;
    EXPECT_EQ(Client.TlsCipher(), Case.Ciphers);
    EXPECT_TRUE(Client.Exchange(Get("/"))) << Case.Ciphers;
  }
  EXPECT_EQ(Server.Calls, 3);
}

// A browser sent to the TLS port by a plain http:// address is told what to use instead of being dropped without a
// word; a client that connects and never starts the handshake is dropped at its read time-out.
TEST(HttpListenerTls, AnswersPlainHttp400AndDropsHalfDoneHandshakesOnATlsPort) {
  TTestCertificate Certificate;
  THttpListenerOptions Options = TlsOptions(Certificate);
  Options.ReadTimeout = 300ms;
  TTestServer Server(Answer, Options);
  for (const std::string& Request : {Get("/"), Post("/$/", "x=1")}) {
    TTestClient Plain(Server.Port);
    auto Reply = Plain.Exchange(Request);
    ASSERT_TRUE(Reply) << Request;
    EXPECT_EQ(Reply->result_int(), 400);
    EXPECT_EQ(Reply->body(), "This port takes HTTPS only: use an https:// address.\n");
    EXPECT_EQ((*Reply)["Connection"], "close");
    EXPECT_TRUE(Plain.WaitClosed());
  }
  TTestClient Silent(Server.Port);  // connects and never starts the handshake
  EXPECT_TRUE(Silent.WaitClosed());
  EXPECT_EQ(Server.Calls, 0);
  TTestClient Secure(Server.Port);
  ASSERT_EQ(Secure.StartTls(), "");
  EXPECT_TRUE(Secure.Exchange(Get("/")));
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

// A renewed certificate is read again while the listener serves: new handshakes get it, a connection made before
// goes on with the one it began with, and a new pair that cannot be used is refused with the reason while the pair
// in use stays.
TEST(HttpListenerTls, ReloadsItsCertificateForNewHandshakesAndKeepsItWhenTheNewPairIsBad) {
  TTestCertificate First;
  TTestCertificate Second;
  TInstalledCertificate Installed;
  const std::string& KeyFile = Installed.KeyFile();
  Installed.Install(First, First);
  THttpListenerOptions Options;
  Options.CertFile = Installed.CertFile();
  Options.KeyFile = KeyFile;
  TTestServer Server(Answer, Options);
  const auto Shown = [&Server] {
    TTestClient Client(Server.Port);
    return Client.StartTls() == "" && Client.Exchange(Get("/")) ? Client.PeerCertificate() : std::string("failed");
  };
  TTestClient Earlier(Server.Port);
  ASSERT_EQ(Earlier.StartTls(), "");
  EXPECT_EQ(Earlier.PeerCertificate(), First.Der());

  Installed.Install(Second, Second);
  Server.Listener.ReloadCertificate();
  EXPECT_EQ(Shown(), Second.Der());
  EXPECT_TRUE(Earlier.Exchange(Get("/"))) << "a connection made before the reload goes on";

  Installed.Install(First, Second);  // a key that is not the certificate's
  try {
    Server.Listener.ReloadCertificate();
    ADD_FAILURE() << "a certificate with another's key was taken";
  } catch (const EHttpListenerError& E) {
    EXPECT_NE(E.Message.find(KeyFile), std::string::npos) << E.Message;
    EXPECT_NE(E.Message.find("mismatch"), std::string::npos) << E.Message;
  }
  EXPECT_EQ(Shown(), Second.Der());
  std::filesystem::remove(KeyFile);
  try {
    Server.Listener.ReloadCertificate();
    ADD_FAILURE() << "a missing key was taken";
  } catch (const EHttpListenerError& E) {
    EXPECT_EQ(E.Message, "Cannot load TLS private key '" + KeyFile + "': No such file or directory");
  }
  EXPECT_EQ(Shown(), Second.Der());

  TTestServer Plain(Answer);
  EXPECT_THROW(Plain.Listener.ReloadCertificate(), EHttpListenerError);
}

}  // namespace
}  // namespace korvella::test
