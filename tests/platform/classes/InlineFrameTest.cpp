// Inline frames in form resources: the block of an `inline` object overrides the frame's own components and adds
// components the frame owns, while its events bind to the form being read; failures leave neither behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestComponents.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"

namespace korvella::test {
namespace {

// Builds its components from its class's resource when constructed, as frames and data modules do.
class TTestFrame : public TComponent {
 public:
  KV_CLASS(TTestFrame, TComponent)
  TTestControl* Title = nullptr;
  // Title and Body are filled from the frame's own resource while the frame is constructed, before
  // any inline block is applied to them.
  TTestControl* Body = nullptr;
  // The frame's resource declares no Extra, so this stays null unless an inline block adds an
  // object with this name.
  TTestControl* Extra = nullptr;
  KV_PUBLISHED_FIELD(Title)
  KV_PUBLISHED_FIELD(Body)
  KV_PUBLISHED_FIELD(Extra)

 protected:
  // Calls inherited::Construct first so the base component is ready before the frame's resource
  // creates Title and Body under it.
  void Construct() override {
    inherited::Construct();
    InitInheritedComponent(this, &TComponent::StaticClass());
  }
};

constexpr std::string_view kFrameModule = "h15-inline-frame-test";

// The blob's key matches the frame's class name; the test reads Title's Caption 'frame title' from
// here even though the block in kForm overrides its Width from 10 to 20.
const TResourceBlob kFrameBlobs[] = {
    {"TTestFrame",
     "object TestFrame: TTestFrame\n"
     "  object Title: TTestControl\n"
     "    Caption = 'frame title'\n"
     "    Width = 10\n"
     "  end\n"
     "  object Body: TTestControl\n"
     "    Width = 30\n"
     "  end\n"
     "end\n"},
};

// The form has components named like the frame's (Body, Extra), of another class: a look-up in the wrong owner
// shows as a wrong class, a name clash or a missing ancestor.
constexpr const char* kForm =
    "object MainForm: TTestForm\n"
    "  object Body: TTestLabel\n"
    "  end\n"
    "  object Extra: TTestLabel\n"
    "  end\n"
    "  inline Panel: TTestFrame\n"
    "    Tag = 3\n"
    "    inherited Title: TTestControl\n"
    "      Width = 20\n"
    "      Buddy = Body\n"
    "      OnClick = OkButtonClick\n"
    "    end\n"
    "    object Extra: TTestControl\n"
    "      Caption = 'added'\n"
    "      Buddy = Title\n"
    "      OnClick = OkButtonClick\n"
    "    end\n"
    "  end\n"
    "end\n";

class InlineFrameTest : public ::testing::Test {
 protected:
  // Classes are registered before the resource module is added, and FLive is taken last so that
  // TearDown's count compares only what the test itself created.
  void SetUp() override {
    RegisterClasses(TestClasses());
    RegisterClass(&TTestFrame::StaticClass());
    RegisterResourceModule(kFrameModule, kFrameBlobs);
    AddFormResourceModule(kFrameModule);
    FLive = gLiveControls;
  }
  // Undoes SetUp in reverse order, then fails the test if any test control created since SetUp is
  // still alive.
  void TearDown() override {
    RemoveFormResourceModule(kFrameModule);
    UnRegisterClass(&TTestFrame::StaticClass());
    for (TClass c : TestClasses()) UnRegisterClass(c);
    EXPECT_EQ(gLiveControls, FLive) << "a test control outlived its test";
  }
  // The static_cast assumes the text's root object is a TTestForm; TOwned frees the form and
  // everything it owns when the test ends.
  static TOwned<TTestForm> Read(std::string_view Text) {
    return TOwned<TTestForm>(static_cast<TTestForm*>(ReadComponentFromText(Text)));
  }
  int FLive = 0;
};

TEST_F(InlineFrameTest, TheBlockOverridesTheFramesComponentsAndAddsOnesTheFrameOwns) {
  auto form = Read(kForm);
  auto* frame = dynamic_cast<TTestFrame*>(form->FindComponent("Panel"));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Tag, 3);
  ASSERT_NE(frame->Title, nullptr);
  ASSERT_NE(frame->Body, nullptr);
  ASSERT_NE(frame->Extra, nullptr) << "the new object is named in the frame";

  TTestControl& title = *frame->Title;
  EXPECT_EQ(title.Width, 20);
  EXPECT_EQ(title.GetCaption(), "frame title") << "the rest comes from the frame's resource";
  // Body here is the frame's TTestControl and not the form's TTestLabel of the same name, so names
  // in the block resolve in the frame first.
  EXPECT_EQ(title.Buddy, frame->Body) << "a plain name means the frame's component";
  EXPECT_EQ(frame->Extra->Owner(), frame);
  EXPECT_EQ(frame->Extra->GetCaption(), "added");
  EXPECT_EQ(frame->Extra->Buddy, &title);
  // Title, Body and Extra; the form's count of 3 below is its own Body, Extra and Panel.
  EXPECT_EQ(frame->ComponentCount(), 3);
  // The form's Extra is still a TTestLabel, so the block's new Extra went to the frame and did not
  // replace or clash with the form's.
  EXPECT_NE(dynamic_cast<TTestLabel*>(form->FindComponent("Extra")), nullptr);
  EXPECT_EQ(form->ComponentCount(), 3);

  // Handlers named in the block are the form's.
  title.OnClick(&title);
  frame->Extra->OnClick(frame->Extra);
  // TTestForm records each sender in call order, so this vector also proves that both handlers are
  // bound to this form.
  EXPECT_EQ(form->Clicks, (std::vector<TObject*>{&title, frame->Extra}));

  // Reading sets these flags while it works; each component the block touched must have them
  // cleared once the read is done.
  for (TComponent* c : {static_cast<TComponent*>(frame), static_cast<TComponent*>(&title),
                        static_cast<TComponent*>(frame->Extra)}) {
    EXPECT_FALSE(c->ComponentState().Contains(csLoading)) << c->Name();
    EXPECT_FALSE(c->ComponentState().Contains(csReading)) << c->Name();
  }
}

// A form with one component of its own (OkButton) and an inline frame whose block holds Lines.
std::string FormWithBlock(const std::string& Lines) {
  return "object MainForm: TTestForm\n"
         "  object OkButton: TTestControl\n"
         "  end\n"
         "  inline Panel: TTestFrame\n" +
         Lines +
         "  end\n"
         "end\n";
}

TEST_F(InlineFrameTest, RefusedBlocksNameThePlaceAndLeaveNothingBehind) {
  struct TCase {
    const char* Title;
    std::string Text;
    const char* Message;
  };
  const TCase cases[] = {
      {"the form's component is no ancestor in the frame",
       FormWithBlock("    inherited OkButton: TTestControl\n    end\n"),
       "Ancestor for 'OkButton' not found at line 5, column 5"},
      {"a new name the frame already holds", FormWithBlock("    object body: TTestControl\n    end\n"),
       "A component named body already exists at line 5, column 5"},
      {"a later failure after an override and a new object",
       FormWithBlock("    inherited Title: TTestControl\n      Width = 1\n    end\n"
                     "    object Late: TTestControl\n    end\n"
                     "    object Bad: TNope\n    end\n"),
       "Class TNope of Bad is not registered at line 10, column 5; register it with "
       "RegisterClass(&TNope::StaticClass()) in the application's init function, before the form is read"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    try {
      // Frees the result in case the read is accepted, so an unexpected success does not leak
      // controls into the count checked below.
      Free(ReadComponentFromText(c.Text));
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message, c.Message);
    }
    // An unchanged count means the half-built frame, along with any override or new object made
    // before the failure, was destroyed.
    EXPECT_EQ(gLiveControls, FLive);

    auto form = TComponent::Create<TTestForm>();
    // The second pass reads into an existing empty form; after the failure it must own nothing
    // again.
    EXPECT_THROW(ReadComponentFromText(c.Text, form.get()), EReadError);
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_EQ(gLiveControls, FLive);
  }
}

// An inherited resource reaches the frame through `inherited`; what it adds there goes again when it fails.
TEST_F(InlineFrameTest, AFailedInheritedReadTakesBackWhatItAddedToAnExistingFrame) {
  auto form = Read(kForm);
  auto* frame = static_cast<TTestFrame*>(form->FindComponent("Panel"));
  // Reads an inherited resource into the form made above: Body is overridden and Late is added
  // before Bad's unregistered class makes the read fail.
  EXPECT_THROW(ReadComponentFromText("inherited MainForm: TTestForm\n"
                                     "  inherited Panel: TTestFrame\n"
                                     "    inherited Body: TTestControl\n"
                                     "    end\n"
                                     "    object Late: TTestControl\n"
                                     "    end\n"
                                     "    object Bad: TNope\n"
                                     "    end\n"
                                     "  end\n"
                                     "end\n",
                                     form.get()),
               EReadError);
  EXPECT_EQ(frame->FindComponent("Late"), nullptr);
  // Late is gone, and Title, Body and Extra from the first read remain.
  EXPECT_EQ(frame->ComponentCount(), 3);
  for (TComponent* c : {static_cast<TComponent*>(form.get()), static_cast<TComponent*>(frame),
                        static_cast<TComponent*>(frame->Body)}) {
    EXPECT_FALSE(c->ComponentState().Contains(csLoading)) << c->Name();
    EXPECT_FALSE(c->ComponentState().Contains(csReading)) << c->Name();
  }
}

}  // namespace
}  // namespace korvella::test
