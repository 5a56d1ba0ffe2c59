// Self-signed test certificate (see TestCertificate.h).
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace korvella::test {

namespace {

// Turns an OpenSSL free function into a unique_ptr deleter, so a key or certificate is released on
// every path, even when Require throws partway through.
template <class T, void (*Free)(T*)>
struct TOpenSslDeleter {
  void operator()(T* Object) const { Free(Object); }
};
using TKey = std::unique_ptr<EVP_PKEY, TOpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TOpenSslDeleter<X509, X509_free>>;

// Closes a PEM output file at scope exit, which also flushes what PEM_write_* buffered.
struct TFileCloser {
  void operator()(FILE* File) const { std::fclose(File); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

// Turns any failed OpenSSL step into an exception that names the step, e.g. "test certificate:
// sign".
void Require(bool Ok, const char* Step) {
  if (!Ok) throw std::runtime_error(std::string("test certificate: ") + Step);
}

// Builds the extension from its text form with the certificate as both subject and issuer and
// appends it last (-1). The local copy is freed because X509_add_ext stores a copy of its own.
void AddExtension(X509* Cert, int Nid, const char* Value) {
  X509V3_CTX Context;
  X509V3_set_ctx_nodb(&Context);
  X509V3_set_ctx(&Context, Cert, Cert, nullptr, nullptr, 0);
  X509_EXTENSION* Extension = X509V3_EXT_conf_nid(nullptr, &Context, Nid, Value);
  Require(Extension != nullptr, "extension");
  X509_add_ext(Cert, Extension, -1);
  X509_EXTENSION_free(Extension);
}

// Version value 2 is X.509 v3, which the extension needs. Validity starts an hour in the past and
// ends 24 hours ahead.
TCert MakeCertificate(EVP_PKEY* Key) {
  TCert Cert(X509_new());
  Require(Cert != nullptr, "X509_new");
  X509_set_version(Cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(Cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(Cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(Cert.get()), 24 * 3600);
  X509_set_pubkey(Cert.get(), Key);
  X509_NAME* Name = X509_get_subject_name(Cert.get());
  X509_NAME_add_entry_by_txt(Name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  // Subject and issuer are the same name, which makes the certificate self-signed. The IP
  // subjectAltName lets a client that checks addresses match 127.0.0.1.
  X509_set_issuer_name(Cert.get(), Name);
  AddExtension(Cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
  Require(X509_sign(Cert.get(), Key, EVP_sha256()) > 0, "sign");
  return Cert;
}

}  // namespace

// mkdtemp replaces the trailing XXXXXX in place, so Pattern becomes the created folder's path. Key
// generation, DER encoding and both PEM files follow, and any failing step throws.
TTestCertificate::TTestCertificate(const std::string& KeyPassword) {
  std::string Pattern = (std::filesystem::temp_directory_path() / "korvella-tls-XXXXXX").string();
  Require(::mkdtemp(Pattern.data()) != nullptr, "mkdtemp");
  FFolder = Pattern;
  FCertFile = FFolder + "/cert.pem";
  FKeyFile = FFolder + "/key.pem";

  TKey Key(EVP_EC_gen("P-256"));
  Require(Key != nullptr, "key");
  TCert Cert = MakeCertificate(Key.get());

  unsigned char* Der = nullptr;
  const int DerLength = i2d_X509(Cert.get(), &Der);
  Require(DerLength > 0, "encode certificate");
  // The DER bytes are kept so a test can compare them with what the client received. The buffer
  // that i2d_X509 allocated is freed once it has been copied.
  FDer.assign(reinterpret_cast<const char*>(Der), static_cast<std::size_t>(DerLength));
  OPENSSL_free(Der);

  TFile CertOut(std::fopen(FCertFile.c_str(), "wb"));
  Require(CertOut && PEM_write_X509(CertOut.get(), Cert.get()) == 1, "write certificate");
  TFile KeyOut(std::fopen(FKeyFile.c_str(), "wb"));
  Require(KeyOut != nullptr, "open key file");
  // An empty password writes the key unencrypted. Otherwise the key is encrypted with AES-256-CBC,
  // using the password as the passphrase.
  const bool Encrypt = !KeyPassword.empty();
  Require(PEM_write_PrivateKey(KeyOut.get(), Key.get(), Encrypt ? EVP_aes_256_cbc() : nullptr,
                               Encrypt ? reinterpret_cast<const unsigned char*>(KeyPassword.data()) : nullptr,
                               static_cast<int>(KeyPassword.size()), nullptr, nullptr) == 1,
          "write key");
}

// Folder keeps a trailing slash here, and no files exist until Install copies them in.
TInstalledCertificate::TInstalledCertificate() {
  std::string Pattern = (std::filesystem::temp_directory_path() / "korvella-tls-XXXXXX").string();
  Require(::mkdtemp(Pattern.data()) != nullptr, "mkdtemp");
  FFolder = Pattern + "/";
  FCertFile = FFolder + "cert.pem";
  FKeyFile = FFolder + "key.pem";
}

// remove_all also deletes the files Install copied in. Errors are ignored, so destruction does not
// throw.
TInstalledCertificate::~TInstalledCertificate() {
  std::error_code Ignored;
  std::filesystem::remove_all(FFolder, Ignored);
}

// The certificate and the key may come from different test certificates, which gives a mismatched
// pair. overwrite_existing lets a second Install replace the files in place, and copy_file throws
// on failure.
void TInstalledCertificate::Install(const TTestCertificate& ACertificateOf, const TTestCertificate& AKeyOf) const {
  const auto Overwrite = std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy_file(ACertificateOf.CertFile(), FCertFile, Overwrite);
  std::filesystem::copy_file(AKeyOf.KeyFile(), FKeyFile, Overwrite);
}

// Removes the two files first, so the folder is empty when it is removed. Errors are ignored.
TTestCertificate::~TTestCertificate() {
  std::error_code Ignored;
  std::filesystem::remove(FCertFile, Ignored);
  std::filesystem::remove(FKeyFile, Ignored);
  std::filesystem::remove(FFolder, Ignored);
}

}  // namespace korvella::test
