// The URL map: which responder answers a path (exact, index, any-document and longest-prefix keys, case ignored),
// what registration refuses, that the first registration of a key stays, that a freed responder is gone from the
// map, that form classes given a URL land in it, and the redirect responder's reply outside a callback.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "Lib/core/KVException.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/server/KVURLMap.h"
#include "Lib/server/KVURLResponder.h"
#include "platform/web/MemoryWeb.h"

namespace korvella::test {
namespace {

class TNamedResponder : public TKVURLResponderRawBase {
 public:
  KV_CLASS(TNamedResponder, TKVURLResponderRawBase)
  bool DoRequest(TKVApplication*, TWebRequest&, TWebResponse&) override { return true; }
};

class TMapForm : public TKVAppForm {
 public:
  KV_CLASS(TMapForm, TKVAppForm)
};

class KVURLMapTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKVURLResponder(); }
  void TearDown() override {
    Owner.reset();
    FinalizeKVURLResponder();
  }
  TNamedResponder* Register(const std::string& AName, const std::string& APath, const std::string& ADocument) {
    auto* responder = TComponent::Create<TNamedResponder>(Owner.get());
    responder->SetName(AName);
    TKVURLMap::Add(APath, ADocument, responder);
    return responder;
  }
  std::string Found(const std::string& APath) {
    TKVURLResponderBase* found = TKVURLMap::FindMatch(APath);
    return found == nullptr ? std::string("-") : found->Name();
  }
  TOwned<TComponent> Owner = TComponent::Create<TComponent>();
};

TEST_F(KVURLMapTest, FindsTheResponderOfAPath) {
  Register("PayAny", "/pay/", "*");
  Register("PayTree", "/pay/", "");
  Register("A", "/A/", "");
  Register("AB", " /a/b/ ", "");
  Register("ShopIndex", "/A/SHOP/", "index.html");
  Register("RootShopIndex", "/SHOP/", "index.html");
  Register("Exact", "/docs/", "Read.me");
  const struct {
    const char* Path;
    const char* Responder;
  } cases[] = {
      {"/pay/x.html", "PayAny"},        // any document of the path
      {"/pay/y", "PayAny"},
      {"/PAY/a/b/c", "PayTree"},        // below the path: the prefix key
      {"/pay", "PayTree"},              // the path without its slash
      {"/a/b/c", "AB"},                 // the longest prefix wins
      {"/a/c", "A"},
      {"/a/shop/", "ShopIndex"},        // the trailing slash goes, then the index document is probed
      {"/a/shop", "ShopIndex"},
      {"/shop/", "-"},                  // two slashes only: no index probe
      {"/docs/READ.ME", "Exact"},       // documents compared ignoring case
      {"/docs/other", "-"},
      {"/nothing/here", "-"},
      {"/", "-"},
      {"", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(Found(c.Path), c.Responder) << c.Path;
}

TEST_F(KVURLMapTest, TheAnyDocumentKeyAnswersARootPathThatKeepsItsSlash) {
  Register("ShopAny", "/SHOP/", "*");
  EXPECT_EQ(Found("/shop/"), "ShopAny");
  EXPECT_EQ(Found("/shop/cart.html"), "ShopAny");
}

TEST_F(KVURLMapTest, RegistrationRefusesPathsWithoutSlashesAtBothEnds) {
  const struct {
    const char* Path;
    const char* Message;
  } cases[] = {
      {"", "RegisterURL: You cannot map an empty URL."},
      {"   ", "RegisterURL: You cannot map an empty URL."},
      {"shop/", "RegisterURL: URL mappings SHOP/ must contain a slash(/) at the begin and the end."},
      {"/shop", "RegisterURL: URL mappings /SHOP must contain a slash(/) at the begin and the end."},
  };
  for (const auto& c : cases) {
    auto* responder = TComponent::Create<TNamedResponder>(Owner.get());
    try {
      TKVURLMap::Add(c.Path, "", responder);
      ADD_FAILURE() << "no error for '" << c.Path << "'";
    } catch (const EKVException& E) {
      EXPECT_EQ(E.Message, c.Message);
    }
  }
}

TEST_F(KVURLMapTest, TheFirstResponderOfAKeyKeepsIt) {
  Register("First", "/same/", "page.html");
  Register("Second", "/SAME/", "PAGE.HTML");
  EXPECT_EQ(Found("/same/page.html"), "First");
}

TEST_F(KVURLMapTest, AFreedResponderIsGoneFromTheMap) {
  TNamedResponder* gone = Register("Gone", "/gone/", "");
  Register("Stays", "/stays/", "*");
  ASSERT_EQ(Found("/gone/x"), "Gone");
  Free(gone);
  EXPECT_EQ(Found("/gone/x"), "-");
  EXPECT_EQ(Found("/stays/x"), "Stays");
  // The key is free again.
  Register("Again", "/gone/", "");
  EXPECT_EQ(Found("/gone/x"), "Again");
}

TEST_F(KVURLMapTest, ASelfRegisteringResponderRegistersOnceLoaded) {
  auto* responder = TComponent::Create<TNamedResponder>(Owner.get());
  responder->SetName("Loaded");
  responder->Path = "/loaded/";
  responder->Loaded();
  EXPECT_EQ(Found("/loaded/a"), "Loaded");
  auto* quiet = TComponent::Create<TNamedResponder>(Owner.get());
  quiet->Path = "/quiet/";
  quiet->SelfRegister = false;
  quiet->Loaded();
  EXPECT_EQ(Found("/quiet/a"), "-");
}

TEST_F(KVURLMapTest, AFormClassGivenAURLIsAnApplicationFormResponder) {
  TKVAppForm::SetURL(&TMapForm::StaticClass(), "/forms/", "map.html");
  auto* responder = dynamic_cast<TKVURLResponderAppForm*>(TKVURLMap::FindMatch("/FORMS/MAP.HTML"));
  ASSERT_NE(responder, nullptr);
  EXPECT_EQ(responder->FormClass(), &TMapForm::StaticClass());
  EXPECT_EQ(TKVAppForm::GetURL(&TMapForm::StaticClass()), "/forms/map.html");
  EXPECT_THROW(TKVAppForm::SetURL(&TMapForm::StaticClass(), "/other/", ""), EKVException);
  FinalizeKVAppForm();
}

// A form class given a refused path, or a key another responder holds, leaves no responder behind for the life of
// the map: registering so many times does not grow the heap.
TEST_F(KVURLMapTest, AFormClassThatGetsNoKeyLeavesNoResponderBehind) {
  TKVURLMap::Add("/taken/", "", &TMapForm::StaticClass());
  TKVURLResponderBase* first = TKVURLMap::FindMatch("/taken/x");
  const auto heapInUse = [] { return static_cast<long long>(::mallinfo2().uordblks); };
  const long long before = heapInUse();
  for (int i = 0; i < 20000; ++i) {
    EXPECT_THROW(TKVURLMap::Add("taken/", "", &TMapForm::StaticClass()), EKVException);
    TKVURLMap::Add("/TAKEN/", "", &TMapForm::StaticClass());
  }
  EXPECT_LT(heapInUse() - before, 1LL << 20) << "a responder kept for each registration that got no key";
  EXPECT_EQ(TKVURLMap::FindMatch("/taken/x"), first) << "the first registration keeps the key";
}

TEST_F(KVURLMapTest, ARedirectOutsideACallbackIsTheRepliesOwnRedirect) {
  auto* redirect = TComponent::Create<TKVURLResponderRedirect>(Owner.get());
  redirect->URL = "/next/page.html";
  TMemoryWebRequest request(TWebRequestInfo{});
  TMemoryWebResponse response(request);
  EXPECT_TRUE(redirect->DoRequest(nullptr, request, response));
  EXPECT_EQ(response.Captured().StatusCode, 302);
  EXPECT_EQ(response.Captured().Header("Location"), "/next/page.html");
}

}  // namespace
}  // namespace korvella::test
