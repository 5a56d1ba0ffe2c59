// A self-signed loopback certificate made for the TLS tests with OpenSSL's API, written as PEM files into a
// temporary folder that is removed again with the object.
#pragma once

#include <string>

namespace korvella::test {

class TTestCertificate {
 public:
  // KeyPassword non-empty: the private key file is encrypted with it.
  explicit TTestCertificate(const std::string& KeyPassword = "");
  ~TTestCertificate();
  TTestCertificate(const TTestCertificate&) = delete;
  TTestCertificate& operator=(const TTestCertificate&) = delete;

  const std::string& CertFile() const { return FCertFile; }
  const std::string& KeyFile() const { return FKeyFile; }
  const std::string& Folder() const { return FFolder; }
  // The certificate DER-encoded, as a TLS client sees it (TTestClient::PeerCertificate).
  const std::string& Der() const { return FDer; }

 private:
  std::string FFolder;
  std::string FCertFile;
  std::string FKeyFile;
  std::string FDer;
};

}  // namespace korvella::test
