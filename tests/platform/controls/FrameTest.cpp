// Controls in form resources: the layout waits until loading ends, frames read their own resource and follow the
// size an enclosing form gives them, and the writer nests what a root owns.
#include <gtest/gtest.h>

#include <string>

#include "TestControls.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"

namespace korvella::test {
namespace {

class TTestFrame : public TFrame {
 public:
  KV_CLASS(TTestFrame, TFrame)
  TTestPanel* Region = nullptr;
  TTestBox* Corner = nullptr;
  KV_PUBLISHED_FIELD(Region)
  KV_PUBLISHED_FIELD(Corner)
};

// A frame class without any form resource.
class TBareFrame : public TFrame {
 public:
  // Nothing in kBlobs is named TBareFrame, so creating it throws EResNotFound; the test at the end
  // of the frame tests checks this.
  KV_CLASS(TBareFrame, TFrame)
};

// A control whose size defaults to something other than 0.
class TSizedBox : public TTestBox {
 public:
  KV_CLASS(TSizedBox, TTestBox)

 protected:
  // The base initialisation runs first, then the size becomes 24 by 24. A width of 0 then differs
  // from the class default, so the writer has to store it for a copy to come back at 0.
  void InitControl() override {
    inherited::InitControl();
    SetBounds(Left(), Top(), 24, 24);
  }
};

// SetUp registers kBlobs under this module name and adds the module to the form resource modules;
// TearDown removes it again.
constexpr const char* kModule = "controlstest";
// The blob is keyed by the frame's class name. Region is alClient, so its 50 by 50 gives way to
// the whole 200 by 100 frame. Corner is anchored right and bottom, so it keeps 200-150-40 = 10 to
// the right edge and 100-70-20 = 10 to the bottom edge.
const TResourceBlob kBlobs[] = {
    {"TTestFrame",
     "object TestFrame: TTestFrame\n"
     "  Left = 0\n"
     "  Top = 0\n"
     "  Width = 200\n"
     "  Height = 100\n"
     "  TabOrder = 0\n"
     "  VertScrollBar.Visible = False\n"
     "  object Region: TTestPanel\n"
     "    Left = 0\n"
     "    Top = 0\n"
     "    Width = 50\n"
     "    Height = 50\n"
     "    Align = alClient\n"
     "  end\n"
     "  object Corner: TTestBox\n"
     "    Left = 150\n"
     "    Top = 70\n"
     "    Width = 40\n"
     "    Height = 20\n"
     "    Anchors = [akRight, akBottom]\n"
     "  end\n"
     "end\n"},
};

std::initializer_list<TClass> TestClasses() {
  // A single static list lets SetUp register and TearDown unregister the same classes. TComponent
  // is included because the write test's Helper is read back as one.
  static const std::initializer_list<TClass> classes = {
      &TComponent::StaticClass(), &TTestBox::StaticClass(),   &TSizedBox::StaticClass(), &TTestPanel::StaticClass(),
      &TFrame::StaticClass(),     &TTestFrame::StaticClass(), &TBareFrame::StaticClass()};
  return classes;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClasses(TestClasses());
    RegisterResourceModule(kModule, kBlobs);
    AddFormResourceModule(kModule);
  }
  void TearDown() override {
    RemoveFormResourceModule(kModule);
    for (TClass c : TestClasses()) UnRegisterClass(c);
  }
};

// "Late" comes first in z-order but lies lower: a layout run between the two objects would stack it on top.
TEST_F(FrameTest, AFormIsLaidOutOnceItsLoadingEnds) {
  // In the final layout Early's Top 5 places it above Late's Top 60. Early takes 0..20 and Late
  // takes 20..30, so Fill gets the rest: 100-30 = 70.
  TOwned<TComponent> root(ReadComponentFromText(
      "object Host: TTestPanel\n"
      "  Width = 200\n"
      "  Height = 100\n"
      "  object Late: TTestBox\n"
      "    Top = 60\n"
      "    Height = 10\n"
      "    Align = alTop\n"
      "  end\n"
      "  object Early: TTestBox\n"
      "    Top = 5\n"
      "    Height = 20\n"
      "    Align = alTop\n"
      "  end\n"
      "  object Fill: TTestPanel\n"
      "    Width = 200\n"
      "    Height = 70\n"
      "    Align = alClient\n"
      "    object Corner: TTestBox\n"
      "      Left = 10\n"
      "      Top = 10\n"
      "      Width = 20\n"
      "      Height = 20\n"
      "      Anchors = [akRight, akBottom]\n"
      "    end\n"
      "  end\n"
      "end\n"));
  auto* host = static_cast<TTestPanel*>(root.get());
  auto* fill = static_cast<TTestPanel*>(Child(host, "Fill"));
  auto* early = static_cast<TTestBox*>(Child(host, "Early"));
  EXPECT_EQ(early->BoundsRect(), Bounds(0, 0, 200, 20));
  EXPECT_EQ(Child(host, "Late")->BoundsRect(), Bounds(0, 20, 200, 10));
  EXPECT_EQ(fill->BoundsRect(), Bounds(0, 30, 200, 70));
  // AlignControls sets this flag only while csLoading is set, so false means no layout ran before
  // loading ended.
  EXPECT_FALSE(host->LaidOutWhileLoading);
  EXPECT_FALSE(fill->LaidOutWhileLoading);
  EXPECT_EQ(early->Resizes, 1) << "sizes read from the resource fire nothing; the layout's does";

  // Before the resize, Fill is 200 by 70 and Corner's gaps are 200-30 = 170 on the right and 70-30
  // = 40 at the bottom. Fill becomes 300 by 100, which puts Corner at 300-170-20 = 110 and
  // 100-40-20 = 40.
  host->SetBounds(0, 0, 300, 130);
  EXPECT_EQ(Child(host, "Corner")->BoundsRect(), Bounds(110, 40, 20, 20));
}

TEST_F(FrameTest, AFrameReadsItsOwnResource) {
  // With no owner given, creation still reads the TTestFrame blob; the frame's name comes from the
  // resource's object line.
  auto frame = TComponent::Create<TTestFrame>();
  EXPECT_EQ(frame->Name(), "TestFrame");
  ASSERT_NE(frame->Region, nullptr);
  ASSERT_NE(frame->Corner, nullptr);
  EXPECT_EQ(frame->Region->Parent(), frame.get());
  EXPECT_EQ(frame->Region->BoundsRect(), Bounds(0, 0, 200, 100));
  EXPECT_EQ(frame->Corner->BoundsRect(), Bounds(150, 70, 40, 20));
  EXPECT_EQ(frame->TabOrder, 0);
  // The nested VertScrollBar.Visible line in the blob turns only that bar off; the horizontal bar
  // keeps its default.
  EXPECT_FALSE(frame->VertScrollBar()->Visible);
  EXPECT_TRUE(frame->HorzScrollBar()->Visible);

  // Corner keeps its gaps of 10: left = 260-10-40 = 210, top = 130-10-20 = 100.
  frame->SetBounds(0, 0, 260, 130);
  EXPECT_EQ(frame->Region->BoundsRect(), Bounds(0, 0, 260, 130));
  EXPECT_EQ(frame->Corner->BoundsRect(), Bounds(210, 100, 40, 20));
}

// The enclosing form's size for the frame comes after the frame's own resource; its children follow it.
TEST_F(FrameTest, AnInlineFrameFollowsTheSizeItsFormGivesIt) {
  // The frame's blob is read first at 200 by 100, then the form's 300 by 150 applies. Region fills
  // it, and Corner lands at 300-10-40 = 250 and 150-10-20 = 120.
  TOwned<TComponent> root(ReadComponentFromText(
      "object Host: TTestPanel\n"
      "  Width = 400\n"
      "  Height = 300\n"
      "  inline Frame: TTestFrame\n"
      "    Left = 10\n"
      "    Top = 10\n"
      "    Width = 300\n"
      "    Height = 150\n"
      "    Anchors = [akLeft, akTop, akRight]\n"
      "  end\n"
      "end\n"));
  auto* frame = static_cast<TTestFrame*>(root->FindComponent("Frame"));
  ASSERT_NE(frame, nullptr);
  // The "inline" keyword in the text marks the frame with csInline.
  EXPECT_TRUE(frame->ComponentState().Contains(csInline));
  EXPECT_EQ(frame->Parent(), root.get());
  EXPECT_EQ(frame->BoundsRect(), Bounds(10, 10, 300, 150));
  EXPECT_EQ(frame->Region->BoundsRect(), Bounds(0, 0, 300, 150));
  EXPECT_EQ(frame->Corner->BoundsRect(), Bounds(250, 120, 40, 20));

  // The frame has no akBottom, so only its width follows the host: 300 + 100 = 400. Its height
  // stays 150, and Corner moves to 400-10-40 = 350.
  static_cast<TTestPanel*>(root.get())->SetBounds(0, 0, 500, 300);
  EXPECT_EQ(frame->BoundsRect(), Bounds(10, 10, 400, 150));
  EXPECT_EQ(frame->Corner->BoundsRect(), Bounds(350, 120, 40, 20));
}

TEST_F(FrameTest, AFrameClassWithoutAResourceCannotBeCreated) {
  try {
    // The exception must come from the missing blob; if creation returns, the test fails.
    TComponent::Create<TBareFrame>(nullptr);
    ADD_FAILURE() << "created";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message, "Resource TBareFrame not found");
  }
}

TEST_F(FrameTest, APlainFrameNeedsNoResource) {
  // TFrame itself reads no resource: it gets a 320 by 240 default and no controls.
  auto frame = TComponent::Create<TFrame>();
  EXPECT_EQ(frame->BoundsRect(), Bounds(0, 0, 320, 240));
  EXPECT_EQ(frame->ControlCount(), 0);
}

// Written and read back: the frame's own controls and components come back with sizes that differ from their
// class defaults; a control parented to the frame but owned elsewhere is not the frame's to write.
TEST_F(FrameTest, AFrameIsWrittenWithWhatItOwns) {
  auto frame = TComponent::Create<TFrame>();
  frame->SetName("Panel");
  auto* box = TComponent::Create<TSizedBox>(frame.get());
  box->SetName("Box");
  box->SetParent(frame.get());
  // A width of 0 and a height of 24: only the width differs from TSizedBox's 24 by 24 default, so
  // only a written Width can bring it back as 0.
  box->SetBounds(0, 0, 0, 24);
  auto* helper = TComponent::Create<TComponent>(frame.get());
  helper->SetName("Helper");
  // Stranger has no owner, only a parent, so the frame must not write it.
  auto stranger = TComponent::Create<TTestBox>();
  stranger->SetName("Stranger");
  stranger->SetParent(frame.get());

  const std::string text = WriteComponentToText(frame.get());
  EXPECT_EQ(text.find("Stranger"), std::string::npos) << text;
  // The copy is read back as a plain TFrame, which needs no resource, with TSizedBox and
  // TComponent resolved from the registered classes.
  TOwned<TComponent> copy(ReadComponentFromText(text));
  auto* copiedBox = Child(copy.get(), "Box");
  ASSERT_NE(copiedBox, nullptr) << text;
  EXPECT_EQ(copiedBox->Parent(), copy.get());
  EXPECT_EQ(copiedBox->BoundsRect(), Bounds(0, 0, 0, 24));
  EXPECT_NE(copy->FindComponent("Helper"), nullptr) << text;
  // Box is the only control in the copy because Stranger was never written.
  EXPECT_EQ(static_cast<TFrame*>(copy.get())->ControlCount(), 1);
}

}  // namespace
}  // namespace korvella::test
