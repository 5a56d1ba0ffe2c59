// Containers: the component list and its names, look-up by name, the names templates find containers by, the render
// notification, the full-render walk (tab order, invisible controls, frames), the asynchronous walk (a component met
// twice yields one element), client positions, the render's context and temporary layout, and components freed while
// the container or a render lists them.
#include "Lib/forms/KVContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lib/forms/KVHTML40Container.h"
#include "Lib/forms/KVRegion.h"
#include "platform/classes/FormReader.h"
#include "platform/controls/Forms.h"
#include "tests/forms/KVPageTestSupport.h"

namespace korvella::test {
namespace {

struct TContainerFixture : TPageFormFixture {
  // A frame of the form, placed on it.
  TFrame* AddFrame(const std::string& AName) {
    auto* frame = Make<TFrame>(Form, AName);
    frame->SetParent(Form);
    return frame;
  }
  // The names registered by a render of the form, in render order.
  std::vector<std::string> Rendered() {
    Form->RenderPage(Session.get());
    std::vector<std::string> names;
    TKVContainerContext* context = Form->get_ContainerContext();
    for (int i = 0; i < context->GetControlsCount(); ++i) names.push_back(context->GetControlInstanceFromIndex(i)->Name());
    return names;
  }
};

TEST(KVContainerListTest, ComponentsJoinAndLeaveUnderTheirComponentName) {
  TContainerFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  auto* region = f.Add<TTestPageRegion>("Region1");
  auto* inner = f.Add<TTestTextBox>("Label1", region);
  auto* frame = Make<TFrame>(f.Form, "Frame1");
  frame->SetParent(f.Form);
  ASSERT_EQ(f.Form->get_KVComponentsCount(), 3);
  EXPECT_EQ(f.Form->ContainerImplementation()->Key(0), "EDIT1");
  EXPECT_EQ(f.Form->ContainerImplementation()->Key(2), "Frame1") << "anything else under its Name";
  EXPECT_EQ(region->KVFindComponent(inner), 0);
  EXPECT_EQ(f.Form->FindComponentByName("edit1"), edit);
  EXPECT_EQ(f.Form->FindComponentByName("LABEL1"), nullptr) << "not listed here, and no render yet";
  f.Rendered();
  EXPECT_EQ(f.Form->FindComponentByName("label1"), nullptr) << "found in the region's context only";
  EXPECT_EQ(f.Form->FindComponentByName("Region1.Label1"), inner) << "a dotted name through the render's context";

  inner->SetParent(f.Form);
  EXPECT_EQ(region->KVFindComponent(inner), -1);
  EXPECT_GE(f.Form->KVFindComponent(inner), 0);
  Free(frame);
  EXPECT_EQ(f.Form->KVFindComponent(frame), -1);
  Free(edit);
  EXPECT_EQ(f.Form->KVFindComponent(edit), -1);
  EXPECT_EQ(std::count(f.Form->TabList().begin(), f.Form->TabList().end(), edit), 0);
}

// A form of many controls keeps its component list and tab list another way than a form of a few; both must answer
// alike when controls move in the tab order, leave for a region and are freed.
TEST(KVContainerListTest, FormsOfFewAndOfManyControlsKeepTheirListsAlike) {
  for (const int count : {4, 300}) {
    SCOPED_TRACE(count);
    TContainerFixture f;
    std::vector<TTestEditBox*> edits;
    for (int i = 0; i < count; ++i) edits.push_back(f.Add<TTestEditBox>("Edit" + std::to_string(i)));
    auto* region = f.Add<TTestPageRegion>("Region1");
    TTestEditBox* second = edits[1];
    TTestEditBox* last = edits.back();

    second->set_TabOrder(0);
    EXPECT_EQ(f.Form->TabList().front(), second);
    EXPECT_EQ(edits[0]->get_TabOrder(), 1);
    EXPECT_EQ(last->get_TabOrder(), count - 1);

    last->SetParent(region);
    EXPECT_EQ(f.Form->KVFindComponent(last), -1);
    EXPECT_EQ(region->KVFindComponent(last), 0);
    EXPECT_EQ(f.Form->FindComponentByName("Edit" + std::to_string(count - 1)), nullptr);

    Free(second);
    EXPECT_EQ(f.Form->KVFindComponent(second), -1);
    EXPECT_EQ(std::count(f.Form->TabList().begin(), f.Form->TabList().end(), second), 0);
    EXPECT_EQ(edits[0]->get_TabOrder(), 0);
    EXPECT_EQ(f.Form->FindComponentByName("edit2"), edits[2]);
    EXPECT_EQ(f.Form->KVFindComponent(edits[2]), 1);
  }
}

// A container finds what it lists by name (a post names its fields so): a component renamed after it joined is found
// under its new name only, in a form of few controls and of many, and it still renders and leaves when freed.
TEST(KVContainerListTest, ARenamedComponentIsFoundUnderItsNewNameOnly) {
  for (const int count : {2, 300}) {
    SCOPED_TRACE(count);
    TContainerFixture f;
    for (int i = 0; i < count; ++i) f.Add<TTestEditBox>("Edit" + std::to_string(i));
    auto* region = f.Add<TTestPageRegion>("Region1");
    auto* text = f.Add<TTestTextBox>("Text1");
    auto* inner = f.Add<TTestTextBox>("Inner1", region);
    struct TRename {
      TComponent* Component;
      TKVContainer* Listing;
      const char* OldName;
      const char* NewName;
    };
    const TRename renames[] = {{text, f.Form, "Text1", "Caption1"},
                               {region, f.Form, "Region1", "Panel1"},
                               {inner, region, "Inner1", "Inner2"}};
    for (const TRename& rename : renames) {
      SCOPED_TRACE(rename.NewName);
      rename.Component->SetName(rename.NewName);
      EXPECT_EQ(rename.Listing->FindComponentByName(rename.NewName), rename.Component);
      EXPECT_EQ(rename.Listing->FindComponentByName(rename.OldName), nullptr);
    }
    const std::vector<std::string> rendered = f.Rendered();
    EXPECT_EQ(std::count(rendered.begin(), rendered.end(), "Caption1"), 1);

    Free(text);
    EXPECT_EQ(f.Form->KVFindComponent(text), -1);
    EXPECT_EQ(f.Form->FindComponentByName("Caption1"), nullptr);
  }
}

// A control's name depends on where it is placed (a region of a frame appends the frame's name; a control owned by a
// frame but placed elsewhere does not take the frame's name): the container finds it by the name it has in its new
// place, whether it was placed there first or moved there from another parent.
TEST(KVContainerListTest, AControlIsFoundByTheNameItHasInItsNewPlace) {
  TContainerFixture f;
  auto* frame = f.AddFrame("Frame1");
  auto* frameRegion = Make<TKVRegion>(frame, "Region1");
  frameRegion->SetParent(frame);
  auto* formRegion = f.Add<TKVRegion>("Region2");
  struct TPlaceCase {
    TComponent* Owner;
    TWinControl* FirstParent;  // null: placed straight into the listing container
    TKVContainer* Listing;
    const char* Name;
    const char* Expected;
  };
  const TPlaceCase cases[] = {
      {frame, nullptr, frameRegion, "Edit1", "EDIT1FRAME1"},
      {f.Form, f.Form, frameRegion, "Edit2", "EDIT2FRAME1"},
      {frame, nullptr, formRegion, "Edit3", "EDIT3"},
      {frame, formRegion, frameRegion, "Edit4", "EDIT4FRAME1"},
  };
  for (const TPlaceCase& place : cases) {
    SCOPED_TRACE(place.Name);
    auto* edit = Make<TTestEditBox>(place.Owner, place.Name);
    if (place.FirstParent != nullptr) edit->SetParent(place.FirstParent);
    edit->SetParent(place.Listing);
    ASSERT_EQ(edit->get_ComponentName(), place.Expected);
    EXPECT_EQ(place.Listing->FindComponentByName(place.Expected), edit);
    const int index = place.Listing->KVFindComponent(edit);
    ASSERT_GE(index, 0);
    EXPECT_EQ(place.Listing->ContainerImplementation()->Key(index), place.Expected);
  }
}

TEST(KVContainerListTest, ComponentsFreedWithTheirContainerLeaveItFirst) {
  // Form, frame and region share one owner that frees them all at once, last made first: no one is told through
  // the owner, and the form frees what it still lists.
  TFreeList keep;
  auto* owner = keep.Keep(Make<TComponent>(nullptr));
  auto* form = TComponent::Create<TTestPageForm>(owner);
  auto* frame = Make<TFrame>(owner, "Frame1");
  frame->SetParent(form);
  auto* region = Make<TTestPageRegion>(owner, "Region1");
  region->SetParent(form);
  auto* edit = Make<TTestEditBox>(owner, "Edit1");
  edit->SetParent(region);
  EXPECT_EQ(form->get_KVComponentsCount(), 2);
}

// However a listed control ends (freed or deleted without being freed, by the form that owns it and lists it, by a
// region's owner, or after it went to another owner while it stayed placed), it leaves the list of its container, and
// the container renders the others on.
TEST(KVContainerListTest, AListedControlLeavesItsContainerHoweverItEnds) {
  struct TCase {
    const char* Name;
    bool OnRegion;        // placed on a region of the form instead of the form itself
    bool ToOtherOwner;    // given to another owner before it ends
    bool WithoutFree;     // deleted without being freed
  };
  const TCase cases[] = {
      {"freed", false, false, false},
      {"deleted", false, false, true},
      {"deleted on a region", true, false, true},
      {"freed after changing owner", false, true, false},
      {"deleted after changing owner", false, true, true},
      {"deleted on a region after changing owner", true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TContainerFixture f;
    auto* region = f.Add<TTestPageRegion>("Region1");
    TKVContainer* listing = c.OnRegion ? static_cast<TKVContainer*>(region) : f.Form;
    f.Add<TTestEditBox>("Before", listing);
    auto* ending = f.Add<TTestEditBox>("Ending", listing);
    f.Add<TTestEditBox>("After", listing);
    const int listed = listing->get_KVComponentsCount();
    ASSERT_GE(listing->KVFindComponent(ending), 0);
    TOwned<TComponent> other = TComponent::Create<TComponent>();
    if (c.ToOtherOwner) other->InsertComponent(ending);
    ASSERT_GE(listing->KVFindComponent(ending), 0) << "still placed, so still listed";
    if (c.WithoutFree)
      std::unique_ptr<TTestEditBox>(ending).reset();
    else
      Free(ending);
    EXPECT_EQ(listing->get_KVComponentsCount(), listed - 1);
    EXPECT_EQ(listing->FindComponentByName("ENDING"), nullptr);
    const std::vector<std::string> rendered = f.Rendered();
    EXPECT_EQ(std::count(rendered.begin(), rendered.end(), "Ending"), 0);
    EXPECT_EQ(std::count(rendered.begin(), rendered.end(), c.OnRegion ? "Region1" : "After"), 1);
  }
}

class TNamingForm : public TTestPageForm {
 public:
  KV_CLASS(TNamingForm, TTestPageForm)
};

std::vector<TComponent*> gGlobals;
TComponent* FindGlobal(std::string_view AName) {
  for (TComponent* component : gGlobals)
    if (SameText(component->Name(), AName)) return component;
  return nullptr;
}

TEST(KVContainerNamesTest, ContainerNamesAndClassNamesFollowTheParents) {
  TContainerFixture f;
  auto* original = TComponent::Create<TNamingForm>(f.Session.get());
  original->SetName("MainForm");
  auto* copy = TComponent::Create<TNamingForm>(f.Session.get());
  copy->SetName("MainForm_2");
  auto* other = TComponent::Create<TTestPageForm>(f.Session.get());
  other->SetName("MainForm_3");
  auto* region = Make<TTestPageRegion>(copy, "Panel1");
  region->SetParent(copy);
  auto* nested = Make<TTestPageRegion>(copy, "Inner");
  nested->SetParent(region);
  gGlobals = {original, copy, other};
  RegisterFindGlobalComponentProc(&FindGlobal);
  EXPECT_EQ(copy->ContainerName(), "MainForm") << "a numbered copy of a global form of its class";
  EXPECT_EQ(other->ContainerName(), "MainForm_3") << "another class";
  EXPECT_EQ(region->ContainerName(), "MainForm.Panel1");
  EXPECT_EQ(nested->ContainerName(), "MainForm.Panel1.Inner");
  EXPECT_EQ(copy->ContainerClassname(), "TNamingForm");
  EXPECT_EQ(nested->ContainerClassname(), "TNamingForm.TTestPageRegion.TTestPageRegion");
  UnregisterFindGlobalComponentProc(&FindGlobal);
  gGlobals.clear();
  EXPECT_EQ(copy->ContainerName(), "MainForm_2") << "without the global form";
  auto* loose = Make<TTestPageRegion>(nullptr, "Loose");
  EXPECT_EQ(loose->ContainerClassname(), "Loose");
  Free(loose);
}

TEST(KVContainerRenderTest, DoRenderTellsTheFormAndEveryNestedContainer) {
  TContainerFixture f;
  std::vector<std::string> told;
  auto* region = f.Add<TTestPageRegion>("Region1");
  auto* frame = Make<TFrame>(f.Form, "Frame1");
  frame->SetParent(f.Form);
  auto* onFrame = Make<TTestPageRegion>(frame, "Region2");
  onFrame->SetParent(frame);
  for (TKVContainer* container : std::vector<TKVContainer*>{f.Form, region, onFrame})
    container->OnRender = [&told](TObject* ASender) { told.push_back(static_cast<TComponent*>(ASender)->Name()); };
  f.Form->DoRender();
  EXPECT_EQ(told, (std::vector<std::string>{"Form1", "Region1", "Region2"}));
}

TEST(KVContainerRenderTest, ComponentsRenderInTabOrderAndEqualOrdersKeepTheirPlace) {
  TContainerFixture f;
  auto* first = f.Add<TTestEditBox>("First");
  auto* second = f.Add<TTestTextBox>("Second");
  auto* third = f.Add<TTestEditBox>("Third");
  EXPECT_EQ(f.Rendered(), (std::vector<std::string>{"First", "Second", "Third"}));
  third->set_TabOrder(0);
  EXPECT_EQ(f.Rendered(), (std::vector<std::string>{"Third", "First", "Second"}));
  first->set_TabOrder(2);
  EXPECT_EQ(second->get_TabOrder(), 1);
  EXPECT_EQ(f.Rendered(), (std::vector<std::string>{"Third", "Second", "First"}));
}

TEST(KVContainerRenderTest, InvisibleControlsRenderHiddenOnlyWhenTheContainerAsks) {
  TContainerFixture f;
  auto* edit = f.Add<TTestEditBox>("Edit1");
  edit->set_Visible(false);
  f.Add<TTestTextBox>("Label1");
  EXPECT_EQ(f.Rendered(), std::vector<std::string>{"Label1"});
  f.Form->SetRenderInvisibleControls(true);
  ASSERT_EQ(f.Rendered(), (std::vector<std::string>{"Edit1", "Label1"}));
  const std::string style = f.Form->get_ContainerContext()->GetMarkupLanguageTag("EDIT1")->Params().GetValue("style");
  EXPECT_EQ(style.rfind("visibility: hidden; ", 0), 0u) << style;
}

TEST(KVContainerRenderTest, AFrameContributesItsRegionElseItsOwnControls) {
  TContainerFixture f;
  auto* frame = f.AddFrame("Frame1");
  auto* edit = Make<TTestEditBox>(frame, "Edit1");
  edit->SetParent(frame);
  Make<TTestTextBox>(frame, "Unplaced");
  EXPECT_EQ(f.Rendered(), std::vector<std::string>{"Edit1"});
  auto* region = Make<TTestPageRegion>(frame, "KVFrameRegion");
  region->SetParent(frame);
  edit->SetParent(region);
  EXPECT_EQ(f.Rendered(), std::vector<std::string>{"KVFrameRegion"});
  EXPECT_EQ(f.Form->get_ContainerContext()->GetControlInstance("Form1.Frame1"), region) << "under the frame's path";
  EXPECT_EQ(f.Form->get_ContainerContext()->GetControlInstance("KVFrameRegion.Edit1"), edit);
  frame->SetVisible(false);
  EXPECT_TRUE(f.Rendered().empty()) << "a hidden frame renders nothing";
}

TEST(KVContainerAsyncTest, OnlyChangedComponentsAreSentAndAComponentMetTwiceOnce) {
  TContainerFixture f;
  auto* region = f.Add<TTestPageRegion>("Region1");
  auto* inner = f.Add<TTestTextBox>("Inner1", region);
  auto* outer = f.Add<TTestEditBox>("Outer1");
  auto* still = f.Add<TTestTextBox>("Still1");
  f.Form->RenderPage(f.Session.get());
  SetDoRefreshControl(f.Form, false);
  EXPECT_EQ(ParseReply(f.Form->RenderReply(f.Session.get())).child("response").child("update").first_child(),
            pugi::xml_node()) << "nothing changed";

  inner->SetText("new");
  outer->SetText("typed");
  ASSERT_FALSE(still->get_DoRefreshControl());
  const pugi::xml_document document = ParseReply(f.Form->RenderReply(f.Session.get()));
  std::vector<std::string> ids;
  for (const pugi::xml_node& control : document.child("response").child("update").children("control"))
    ids.push_back(control.attribute("id").value());
  EXPECT_EQ(ids, (std::vector<std::string>{"INNER1", "OUTER1"})) << "the region's child once, in tab order";

  region->set_DoRefreshControl(true);
  const pugi::xml_document again = ParseReply(f.Form->RenderReply(f.Session.get()));
  EXPECT_STREQ(again.child("response").child("update").child("control").next_sibling("control").attribute("type").value(),
               "KVREGION");
}

// A hidden frame is not on the page, so a changed control on it is not in the asynchronous reply either; a changed
// control of the form beside it is.
TEST(KVContainerAsyncTest, AChangedControlOnAHiddenFrameIsLeftOutLikeOnThePage) {
  TContainerFixture f;
  auto* outer = f.Add<TTestEditBox>("Outer1");
  auto* frame = Make<TFrame>(f.Form, "Frame1");
  frame->SetParent(f.Form);
  auto* edit = Make<TTestEditBox>(frame, "Edit1");
  edit->SetParent(frame);
  frame->SetVisible(false);
  EXPECT_EQ(f.Rendered(), std::vector<std::string>{"Outer1"});
  SetDoRefreshControl(f.Form, false);
  edit->SetText("typed");
  outer->SetText("typed");
  const pugi::xml_document reply = ParseReply(f.Form->RenderReply(f.Session.get()));
  std::vector<std::string> ids;
  for (const pugi::xml_node& control : reply.child("response").child("update").children("control"))
    ids.push_back(control.attribute("id").value());
  EXPECT_EQ(ids, std::vector<std::string>{"OUTER1"});
}

TEST(KVContainerAsyncTest, ClientPositionsOfAChangedContainer) {
  TContainerFixture f;
  auto* region = f.Add<TTestPageRegion>("Region1");
  region->SetBounds(0, 0, 300, 200);
  auto* edit = f.Add<TTestEditBox>("Edit1", region);
  edit->SetBounds(12, 14, 50, 20);
  f.Add<TTestTextBox>("Hidden1", region)->set_Visible(false);
  EXPECT_EQ(region->GenerateControlPositions(), "");
  region->set_DoRefreshControl(true);
  EXPECT_EQ(region->GenerateControlPositions(), "\r\nKVTop().EDIT1KVCL.SetRect(new parent.Rect(10, 12, 50, 20));\r\n");
}

TEST(KVContainerContextTest, ANewRenderFreesTheLastContextAndItsTemporaryLayout) {
  TContainerFixture f;
  f.Add<TTestEditBox>("Edit1");
  f.Form->RenderPage(f.Session.get());
  TKVContainerLayout* temporary = f.Form->get_ContainerContext()->LayoutMgr;
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(temporary->Owner(), f.Form);
  const int owned = f.Form->ComponentCount();
  f.Form->RenderPage(f.Session.get());
  EXPECT_EQ(f.Form->ComponentCount(), owned) << "the first temporary layout is gone, a new one took its place";

  auto* own = TComponent::Create<TKVLayoutMgrForm>(f.Form);
  f.Form->set_LayoutMgr(own);
  f.Form->RenderPage(f.Session.get());
  EXPECT_EQ(f.Form->get_ContainerContext()->LayoutMgr, own);
  f.Form->set_ContainerContext(nullptr);
  EXPECT_EQ(f.Form->LayoutMgr(), own) << "the form's own layout stays";
  own->Enabled = false;
  f.Form->RenderPage(f.Session.get());
  EXPECT_NE(f.Form->get_ContainerContext()->LayoutMgr, own) << "a layout that is not able is not used";
  Free(own);
  EXPECT_EQ(f.Form->LayoutMgr(), nullptr);
}

TEST(KVContainerContextTest, AControlFreedWhileARenderListsItIsForgotten) {
  TContainerFixture f;
  auto* region = f.Add<TTestPageRegion>("Region1");
  auto* edit = f.Add<TTestEditBox>("Edit1", region);
  f.Form->RenderPage(f.Session.get());
  ASSERT_EQ(f.Form->get_ContainerContext()->GetControlInstance("REGION1.EDIT1"), edit);
  Free(edit);
  EXPECT_EQ(f.Form->get_ContainerContext()->GetControlInstance("REGION1.EDIT1"), nullptr);
  EXPECT_EQ(f.Form->FindComponentByName("Region1.Edit1"), nullptr);
  EXPECT_EQ(ParseReply(f.Form->RenderReply(f.Session.get())).child("response").child("update").first_child(),
            pugi::xml_node());
  Free(region);
  EXPECT_EQ(f.Form->get_ContainerContext()->GetControlInstance("REGION1"), nullptr);
  EXPECT_EQ(f.Form->get_KVComponentsCount(), 0);
}

// Each reply renders in the context the last one used, made ready again: it must answer byte for byte as a new
// context does, also after the controls it listed were freed, renamed or made anew.
TEST(KVContainerContextTest, AReplyInTheLastRepliesContextIsTheReplyOfANewContext) {
  TContainerFixture f;
  auto* region = f.Add<TTestPageRegion>("Region1");
  auto* inner = f.Add<TTestTextBox>("Inner1", region);
  auto* edit = f.Add<TTestEditBox>("Edit1");
  auto* text = f.Add<TTestTextBox>("Text1");
  f.Form->RenderPage(f.Session.get());
  SetDoRefreshControl(f.Form, false);
  struct TStep {
    const char* Name;
    std::function<void()> Change;
    std::vector<std::string> Found;
    std::vector<std::string> NotFound;
  };
  const std::vector<TStep> steps = {
      {"two changed", [&] { edit->SetText("a"); inner->SetText("b"); }, {"EDIT1", "INNER1"}, {"TEXT1"}},
      {"others changed", [&] { text->SetText("c"); }, {"TEXT1"}, {"EDIT1", "INNER1"}},
      {"a listed control freed, one made",
       [&] {
         Free(text);
         text = f.Add<TTestTextBox>("Text2");
         text->SetText("d");
       },
       {"TEXT2"}, {"TEXT1"}},
      {"a listed control renamed", [&] { text->SetName("Text3"); text->SetText("e"); }, {"TEXT3"}, {"TEXT2"}},
      {"nothing changed", [] {}, {}, {"TEXT3", "EDIT1"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Change();
    const std::string kept = f.Form->RenderReply(f.Session.get());
    TKVContainerContext* context = f.Form->get_ContainerContext();
    for (const std::string& name : step.Found) EXPECT_NE(context->GetControlInstance(name), nullptr) << name;
    for (const std::string& name : step.NotFound) EXPECT_EQ(context->GetControlInstance(name), nullptr) << name;
    f.Form->set_ContainerContext(nullptr);
    EXPECT_EQ(kept, f.Form->RenderReply(f.Session.get()));
    SetDoRefreshControl(f.Form, false);
  }
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

// A control whose tab order is stored with the form.
class TTabbedEdit : public TTestEditBox {
 public:
  KV_CLASS(TTabbedEdit, TTestEditBox)
  KV_PUBLISHED_PROP(TabOrder, get_TabOrder, set_TabOrder)
};

class TTabbedForm : public TTestPageForm {
 public:
  KV_CLASS(TTabbedForm, TTestPageForm)
};

TEST(KVContainerTabOrderTest, StoredTabOrdersOrderTheFormAfterLoading) {
  RegisterClasses({&TTabbedEdit::StaticClass(), &TTabbedForm::StaticClass(), &TTestPageRegion::StaticClass()});
  const std::string resource =
      "object TabbedForm: TTabbedForm\n"
      "  object A: TTabbedEdit\n    TabOrder = 2\n  end\n"
      "  object B: TTabbedEdit\n    TabOrder = 0\n  end\n"
      "  object Panel: TTestPageRegion\n"
      "    object C: TTabbedEdit\n      TabOrder = 1\n    end\n"
      "  end\n"
      "  object D: TTabbedEdit\n    TabOrder = 1\n  end\n"
      "end\n";
  const TOwned<TKVApplication> session = PageSession();
  TCurrentSession current(session.get());
  auto* form = static_cast<TTabbedForm*>(TKVBaseForm::CreateBare(&TTabbedForm::StaticClass(), session.get()));
  ReadComponentFromText(resource, form);
  std::vector<std::string> tabs;
  for (TComponent* component : form->TabList()) tabs.push_back(component->Name());
  EXPECT_EQ(tabs, (std::vector<std::string>{"B", "C", "D", "A", "Panel"}))
      << "ascending by the stored orders; equal ones keep their place; the region has none stored";
  auto* panel = static_cast<TTestPageRegion*>(form->FindComponent("Panel"));
  EXPECT_EQ(panel->get_TabOrder(), 4);
  panel->set_TabOrder(0);
  EXPECT_EQ(form->TabList().front(), panel);
  EXPECT_EQ(panel->StoredTabOrder(), 0);
  panel->set_TabOrder(40);
  EXPECT_EQ(form->TabList().back(), panel) << "beyond the end: appended";
  EXPECT_EQ(panel->StoredTabOrder(), 40);
  EXPECT_EQ(panel->OwnerForm(), form);
}

// A control or HTML container moved to a container of another form leaves the old form's tab list for the new one's
// (the new container lists it while the old parent is still its parent); moved back, it leaves the new one again.
TEST(KVContainerTabOrderTest, AComponentMovedToAnotherFormTakesItsPlaceInThatFormsTabListOnly) {
  struct TCase {
    const char* Name;
    TComponent* (*Place)(TPageFormFixture& Fixture, TWinControl* AParent);
  };
  const TCase cases[] = {
      {"a control", [](TPageFormFixture& F, TWinControl* P) -> TComponent* { return F.Add<TTestEditBox>("Moved", P); }},
      {"an HTML container",
       [](TPageFormFixture& F, TWinControl* P) -> TComponent* { return F.Add<TTestPageRegion>("Moved", P); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPageFormFixture f;
    auto* other = TComponent::Create<TTestPageForm>(f.Session.get());
    other->SetName("Form2");
    auto* region = Make<TTestPageRegion>(other, "Region1");
    region->SetParent(other);
    f.Add<TTestEditBox>("Before");
    auto* moved = static_cast<TControl*>(c.Place(f, f.Form));
    const auto holds = [](TKVContainer* AForm, TComponent* AComponent) {
      return AForm->TabList().IndexOf(AComponent) >= 0;
    };
    ASSERT_TRUE(holds(f.Form, moved));
    for (TWinControl* parent : {static_cast<TWinControl*>(other), static_cast<TWinControl*>(region)}) {
      moved->SetParent(f.Form);
      moved->SetParent(parent);
      EXPECT_FALSE(holds(f.Form, moved)) << parent->Name();
      EXPECT_TRUE(holds(other, moved)) << parent->Name();
      EXPECT_EQ(KVInterface<IKVTabOrder>(moved)->get_TabOrder(), other->TabList().IndexOf(moved)) << parent->Name();
      moved->SetParent(f.Form);
      EXPECT_FALSE(holds(other, moved)) << parent->Name();
      EXPECT_TRUE(holds(f.Form, moved)) << parent->Name();
    }
    Free(other);
  }
}

}  // namespace
}  // namespace korvella::test

namespace korvella::test {
namespace {

TEST(KVContainerFocusTest, AFocusRequestInsideARegionReachesTheForm) {
  TContainerFixture f;
  auto* region = f.Add<TTestPageRegion>("Region1");
  auto* edit = f.Add<TTestEditBox>("Edit1", region);
  edit->SetFocus();
  EXPECT_EQ(f.Form->ActiveControl, static_cast<IKVHTML40Control*>(edit));
}

}  // namespace
}  // namespace korvella::test
