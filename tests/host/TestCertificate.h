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

// A certificate file and a key file under fixed names in a folder of their own, which a test fills from test
// certificates as a renewal replaces them: the certificate of one with the key of another makes a pair that does
// not match.
class TInstalledCertificate {
 public:
  TInstalledCertificate();
  ~TInstalledCertificate();
  TInstalledCertificate(const TInstalledCertificate&) = delete;
  TInstalledCertificate& operator=(const TInstalledCertificate&) = delete;

  void Install(const TTestCertificate& ACertificateOf, const TTestCertificate& AKeyOf) const;
  const std::string& Folder() const { return FFolder; }
  const std::string& CertFile() const { return FCertFile; }
  const std::string& KeyFile() const { return FKeyFile; }

 private:
  std::string FFolder;  // ends with "/"
  std::string FCertFile;
  std::string FKeyFile;
};

}  // namespace korvella::test
