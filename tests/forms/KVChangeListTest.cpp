// The list of changed components a form keeps: the asynchronous reply made from it is the reply the walk of the
// whole tree makes (which components, in which order, byte for byte), after the changes that could set the two
// apart; the list is not used where it cannot follow the tree; clearing the flags through it clears what the walk
// of the whole tree clears.
#include "Lib/forms/KVChangeList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Lib/forms/KVHTML40Container.h"
#include "platform/controls/Forms.h"
#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {
namespace {

// A form of texts and inputs, a shown region and a hidden one, each with two controls, a hidden region inside the
// shown one, and a hidden control of the form's own.
struct TChangeFixture : TPageFormFixture {
  TChangeFixture() {
    Edit = Add<TTestEditBox>("Edit1");
    Region = Add<TTestPageRegion>("Region1");
    Inner = Add<TTestTextBox>("Inner1", Region);
    InnerEdit = Add<TTestEditBox>("InnerEdit1", Region);
    Nested = Add<TTestPageRegion>("Nested1", Region);
    Deep = Add<TTestTextBox>("Deep1", Nested);
    Nested->SetVisible(false);
    Text = Add<TTestTextBox>("Text1");
    Hidden = Add<TTestPageRegion>("Hidden1");
    Covered = Add<TTestTextBox>("Covered1", Hidden);
    Add<TTestEditBox>("Covered2", Hidden);
    Hidden->SetVisible(false);
    Unshown = Add<TTestEditBox>("Unshown1");
    Unshown->set_Visible(false);
    Form->RenderPage(Session.get());
    SetDoRefreshControl(Form, false);
  }

  TKVChangeList& List() { return *ChangeListOf(Form); }

  static std::vector<std::string> Ids(const std::string& AReply) {
    std::vector<std::string> ids;
    const pugi::xml_document reply = ParseReply(AReply);
    for (const pugi::xml_node& control : reply.child("response").child("update").children("control"))
      ids.push_back(control.attribute("id").value());
    return ids;
  }

  TTestEditBox* Edit = nullptr;
  TTestPageRegion* Region = nullptr;
  TTestTextBox* Inner = nullptr;
  TTestEditBox* InnerEdit = nullptr;
  TTestPageRegion* Nested = nullptr;
  TTestTextBox* Deep = nullptr;
  TTestTextBox* Text = nullptr;
  TTestPageRegion* Hidden = nullptr;
  TTestTextBox* Covered = nullptr;
  TTestEditBox* Unshown = nullptr;
};

struct TChangeCase {
  const char* Name;
  std::function<void(TChangeFixture&)> Change;
  std::vector<std::string> Sent;
  // Whether the reply can come from the list (nothing joined the tree since the flags were cleared).
  bool FromList;
};

const std::vector<TChangeCase>& ChangeCases() {
  static const std::vector<TChangeCase> cases = {
      {"nothing changed", [](TChangeFixture&) {}, {}, true},
      {"one control", [](TChangeFixture& F) { F.Text->SetText("a"); }, {"TEXT1"}, true},
      {"changed twice, cleared between",
       [](TChangeFixture& F) {
         F.Edit->SetText("a");
         F.Edit->set_DoRefreshControl(false);
         F.Edit->SetText("b");
         F.Edit->Invalidate();
       },
       {"EDIT1"}, true},
      {"changed, then cleared alone", [](TChangeFixture& F) {
         F.Edit->SetText("a");
         F.Edit->set_DoRefreshControl(false);
       }, {}, true},
      {"changed, then freed", [](TChangeFixture& F) {
         F.Text->SetText("a");
         F.Edit->SetText("b");
         Free(F.Text);
       }, {"EDIT1"}, true},
      {"a region freed with its changed controls", [](TChangeFixture& F) {
         F.Inner->SetText("a");
         F.Region->set_DoRefreshControl(true);
         Free(F.Region);
         F.Text->SetText("b");
       }, {"TEXT1"}, true},
      {"inside a region, in the region's tab order",
       [](TChangeFixture& F) {
         F.InnerEdit->SetText("a");
         F.Inner->SetText("b");
         F.Text->SetText("c");
       },
       {"INNER1", "INNEREDIT1", "TEXT1"}, true},
      {"the region and a control inside it",
       [](TChangeFixture& F) {
         F.Inner->SetText("a");
         F.Region->set_DoRefreshControl(true);
       },
       {"INNER1", "REGION1"}, true},
      {"the region after the form's controls in tab order",
       [](TChangeFixture& F) {
         F.Region->set_TabOrder(3);
         F.InnerEdit->SetText("a");
         F.Edit->SetText("b");
         F.Text->SetText("c");
       },
       {"EDIT1", "INNEREDIT1", "TEXT1"}, true},
      // A region sends what changed in it, shown or not.
      {"inside a hidden region", [](TChangeFixture& F) { F.Covered->SetText("a"); }, {"COVERED1"}, true},
      {"inside a hidden region of a region", [](TChangeFixture& F) { F.Deep->SetText("a"); }, {"DEEP1"}, true},
      {"a hidden region of a region shown again",
       [](TChangeFixture& F) {
         F.Deep->SetText("a");
         F.Nested->SetVisible(true);
       },
       {"DEEP1"}, true},
      {"a hidden region shown again",
       [](TChangeFixture& F) {
         F.Covered->SetText("a");
         F.Hidden->SetVisible(true);
       },
       {"COVERED1"}, true},
      {"a region hidden", [](TChangeFixture& F) {
         F.Inner->SetText("a");
         F.Region->SetVisible(false);
       }, {"INNER1"}, true},
      {"a hidden control of the form's own", [](TChangeFixture& F) { F.Unshown->SetText("a"); }, {"UNSHOWN1"}, true},
      {"a hidden control inside a shown region",
       [](TChangeFixture& F) {
         F.Inner->set_Visible(false);
         F.Edit->SetText("b");
       },
       {"EDIT1", "INNER1"}, true},
      {"hidden controls rendered when the form asks",
       [](TChangeFixture& F) {
         F.Form->SetRenderInvisibleControls(true);
         F.Inner->set_Visible(false);
         F.Covered->SetText("a");
       },
       {"INNER1", "COVERED1"}, true},
      {"changed, then taken out of the tree", [](TChangeFixture& F) {
         F.Text->SetText("a");
         F.Text->SetParent(nullptr);
       }, {}, true},
      {"changed, then moved into a region",
       [](TChangeFixture& F) {
         F.Text->SetText("a");
         F.Text->SetParent(F.Region);
       },
       {"TEXT1"}, false},
      {"made and changed after the clearing",
       [](TChangeFixture& F) {
         auto* made = Make<TTestTextBox>(F.Form, "Made1");
         made->SetText("a");
         made->SetParent(F.Region);
       },
       {"MADE1"}, false},
  };
  return cases;
}

TEST(KVChangeListTest, TheReplyFromTheListIsTheReplyOfTheWholeTree) {
  for (const TChangeCase& row : ChangeCases()) {
    SCOPED_TRACE(row.Name);
    TChangeFixture f;
    ASSERT_TRUE(f.List().Exact());
    row.Change(f);
    EXPECT_EQ(f.List().Exact(), row.FromList);
    const std::string fromList = f.Form->RenderReply(f.Session.get());
    EXPECT_EQ(TChangeFixture::Ids(fromList), row.Sent);
    f.List().Forget();
    EXPECT_EQ(fromList, f.Form->RenderReply(f.Session.get())) << "the walk of the whole tree";
  }
}

// Clearing through the list leaves every flag as clearing the whole tree does: all cleared in the tree, and that
// of a control taken out of it kept (it is sent when it comes back).
TEST(KVChangeListTest, ClearingThroughTheListClearsWhatTheWholeTreeClears) {
  for (const TChangeCase& row : ChangeCases()) {
    SCOPED_TRACE(row.Name);
    TChangeFixture f;
    TChangeFixture whole;
    row.Change(f);
    row.Change(whole);
    SetDoRefreshControl(f.Form, false);
    whole.List().Forget();
    SetDoRefreshControl(whole.Form, false);
    EXPECT_TRUE(f.List().Exact()) << "exact again after any clearing";
    EXPECT_EQ(TChangeFixture::Ids(f.Form->RenderReply(f.Session.get())),
              TChangeFixture::Ids(whole.Form->RenderReply(whole.Session.get())));
    for (TChangeFixture* fixture : {&f, &whole}) {
      for (int i = 0; i < fixture->Form->ComponentCount(); ++i) {
        auto* control = ObjectAs<TKVCustomControl>(fixture->Form->Components(i));
        if (control == nullptr || control->Parent() != nullptr) continue;
        EXPECT_TRUE(control->get_DoRefreshControl()) << control->Name() << " is out of the tree and keeps its flag";
      }
    }
  }
}

// Where the list cannot follow the tree it is not used, and the reply still has every changed component.
TEST(KVChangeListTest, TreesTheListCannotFollowAreWalkedWhole) {
  const std::vector<std::pair<const char*, std::function<TComponent*(TChangeFixture&)>>> trees = {
      {"a frame", [](TChangeFixture& F) -> TComponent* {
         auto* frame = Make<TFrame>(F.Form, "Frame1");
         frame->SetParent(F.Form);
         auto* edit = Make<TTestEditBox>(frame, "FrameEdit1");
         edit->SetParent(frame);
         return edit;
       }},
      {"a component that keeps its flag its own way", [](TChangeFixture& F) -> TComponent* {
         auto* region = F.Add<TTestRegion>("Own1");
         return F.Add<TTestEditBox>("OwnEdit1", region);
       }},
  };
  for (const auto& [name, make] : trees) {
    SCOPED_TRACE(name);
    TChangeFixture f;
    auto* changed = static_cast<TKVCustomControl*>(make(f));
    SetDoRefreshControl(f.Form, false);
    EXPECT_FALSE(f.List().Exact());
    changed->Invalidate();
    f.Text->SetText("a");
    std::vector<std::string> ids = TChangeFixture::Ids(f.Form->RenderReply(f.Session.get()));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{changed->get_HTMLName(), "TEXT1"}));
  }
}

}  // namespace
}  // namespace korvella::test
