// Form resources: published-member descriptors, reading (values, references, events, Loaded), writing and
// round trips, other roots, and refusal of malformed or hostile resources without leftovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestComponents.h"
#include "platform/classes/FormParser.h"
#include "platform/classes/FormReader.h"
#include "platform/classes/FormWriter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella::test {
namespace {

// Registers the test classes for the duration of a test.
class TRegisteredClasses : public ::testing::Test {
 protected:
  // Each class from TestClasses() is registered for one test only, and TearDown unregisters every
  // one of them again, so later tests start without these registrations.
  void SetUp() override { RegisterClasses(TestClasses()); }
  void TearDown() override {
    for (TClass c : TestClasses()) UnRegisterClass(c);
  }
};

// Written exactly as the writer writes it, so that it also shows the writer's format.
constexpr const char* kMainForm =
    "object MainForm: TTestForm\n"
    "  Tag = 7\n"
    "  object OkButton: TTestControl\n"
    "    Caption = 'It''s OK'#13#10'second line'\n"
    "    Width = 120\n"
    "    Visible = False\n"
    "    Align = taClient\n"
    "    Ratio = 1.5\n"
    "    Stamp = 45000.25\n"
    "    Font.Size = 10\n"
    "    Font.Style = [tsBold, tsUnderline]\n"
    "    Buddy = NameEdit\n"
    "    Data = {\n"
    "      00FF10}\n"
    "    Lines.Strings = (\n"
    "      'first'\n"
    "      'second')\n"
    "    Items = <\n"
    "      item\n"
    "        Caption = 'one'\n"
    "        Width = 5\n"
    "      end\n"
    "      item\n"
    "        Caption = 'two'\n"
    "      end>\n"
    "    OnClick = OkButtonClick\n"
    "    OnChange = ValueChanged\n"
    "    Left = 8\n"
    "    Top = 16\n"
    "  end\n"
    "  object NameEdit: TTestControl\n"
    "    Caption = 'caf\xC3\xA9'\n"
    "  end\n"
    "end\n";

class FormResourceTest : public TRegisteredClasses {
 protected:
  // The order of steps matters. Clearing gLoaded first means each test sees only its own Loaded
  // records. FLive is taken last, after the prototypes exist, so those prototypes are not counted.
  // TearDown compares the live control count with FLive, so any control a test leaves alive shows
  // up as a difference.
  void SetUp() override {
    TRegisteredClasses::SetUp();
    gLoaded.clear();
    // The writer's prototypes live for the process: made before counting, they are not the test's.
    for (TClass c : TestClasses()) ClassPrototype(c);
    FLive = gLiveControls;
  }
  void TearDown() override {
    TRegisteredClasses::TearDown();
    EXPECT_EQ(gLiveControls, FLive) << "a test control outlived its test";
  }
  // Reads the text into a new root, since no existing root is passed. A non-fatal check confirms
  // the root really is a TTestForm before the downcast. The TOwned then takes the root, so it goes
  // away with its components at the end of the test.
  static TOwned<TTestForm> Read(std::string_view Text) {
    TComponent* root = ReadComponentFromText(Text);
    EXPECT_EQ(root->ClassType(), &TTestForm::StaticClass());
    return TOwned<TTestForm>(static_cast<TTestForm*>(root));
  }
  // The live test-control count taken after the prototypes were made, and compared again in
  // TearDown.
  int FLive = 0;
};

// ---- descriptors ------------------------------------------------------------------------------------------------------

TEST_F(FormResourceTest, PropertiesKeepDeclarationOrderWithInheritedOnesFirstAndTheirKinds) {
  // One expected descriptor per published property of TTestControl, in the order AllProps must
  // list them. The test's name requires inherited properties first, then the class's own in
  // declaration order, each with its kind.
  struct TCase {
    const char* Name;
    TPropKind Kind;
  };
  const TCase expected[] = {{"Tag", pkInteger},      {"Caption", pkString},   {"Width", pkInteger},
                            {"Visible", pkBoolean},  {"Align", pkEnumeration}, {"Ratio", pkFloat},
                            {"Stamp", pkDateTime},   {"Font", pkPersistent},   {"Buddy", pkComponent},
                            {"Data", pkBinary},      {"Lines", pkStrings},     {"Items", pkCollection},
                            {"OnClick", pkEvent},    {"OnChange", pkEvent}};
  const auto& props = TTestControl::StaticClass().AllProps;
  ASSERT_EQ(props.size(), std::size(expected));
  for (std::size_t i = 0; i < props.size(); ++i) {
    EXPECT_EQ(props[i]->Name, expected[i].Name);
    EXPECT_EQ(props[i]->Kind, expected[i].Kind) << expected[i].Name;
  }
  // Look-ups ignore case. "ALIGN" finds Align, and "okbuttonclick" finds the form's published
  // method. IndexOf("TACLIENT") gives 3 because taClient is the fourth of the four names.
  const TPropInfo* align = FindPropInfo(&TTestControl::StaticClass(), "ALIGN");
  ASSERT_NE(align, nullptr);
  EXPECT_EQ(align->TypeName, "TTestAlign");
  EXPECT_EQ(align->EnumInfo->Names, (std::vector<std::string>{"taNone", "taLeft", "taRight", "taClient"}));
  EXPECT_EQ(align->EnumInfo->IndexOf("TACLIENT"), 3);
  // For the component-valued Buddy, ObjectClass gives the referenced class. For the published
  // field NameEdit, FieldClass gives TTestControl. An unknown property name yields nullptr rather
  // than an exception.
  EXPECT_EQ(FindPropInfo(&TTestControl::StaticClass(), "Buddy")->ObjectClass(), &TTestControl::StaticClass());
  EXPECT_EQ(FindPropInfo(&TTestControl::StaticClass(), "Nope"), nullptr);
  EXPECT_NE(FindMethodInfo(&TTestForm::StaticClass(), "okbuttonclick"), nullptr);
  EXPECT_EQ(FindFieldInfo(&TTestForm::StaticClass(), "NameEdit")->FieldClass(), &TTestControl::StaticClass());
}

// ---- reading ------------------------------------------------------------------------------------------------------------

TEST_F(FormResourceTest, ReadsEveryKindOfValue) {
  // kMainForm sets a value of every property kind on OkButton, so one read checks how each kind is
  // converted.
  auto form = Read(kMainForm);
  EXPECT_EQ(form->Name(), "MainForm");
  EXPECT_EQ(form->Tag, 7);
  ASSERT_NE(form->OkButton, nullptr);
  ASSERT_NE(form->NameEdit, nullptr);
  TTestControl& ok = *form->OkButton;
  // Inside quotes, a doubled quote is one quote. #13#10 inserts CR LF between two quoted parts,
  // which gives "It's OK\r\nsecond line".
  EXPECT_EQ(ok.GetCaption(), "It's OK\r\nsecond line");
  EXPECT_EQ(ok.Width, 120);
  EXPECT_FALSE(ok.Visible);
  EXPECT_EQ(ok.Align, taClient);
  EXPECT_DOUBLE_EQ(ok.Ratio, 1.5);
  EXPECT_DOUBLE_EQ(ok.Stamp, 45000.25);
  EXPECT_EQ(ok.GetFont()->Size, 10);
  // Font.Name does not appear in the resource, so "Arial" is the font's starting value, kept as it
  // was; only Size and Style were read.
  EXPECT_EQ(ok.GetFont()->Name, "Arial");
  EXPECT_TRUE(ok.GetFont()->Style == (TTestStyles{tsBold, tsUnderline}));
  EXPECT_EQ(ok.Buddy, form->NameEdit);
  EXPECT_EQ(ok.Data, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
  // Each string of Lines.Strings ends up followed by CR LF in Text(), the last one included.
  EXPECT_EQ(ok.Lines->Text(), "first\r\nsecond\r\n");
  ASSERT_EQ(ok.Items->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(ok.Items->Items(0))->Caption, "one");
  EXPECT_EQ(static_cast<TTestItem*>(ok.Items->Items(0))->Width, 5);
  EXPECT_EQ(static_cast<TTestItem*>(ok.Items->Items(1))->Caption, "two");
  // Left and Top are not in AllProps. They are read as defined data into DesignInfo, with Top in
  // the upper 16 bits and Left in the lower: (16 << 16) | 8 = 1048584.
  EXPECT_EQ(ok.DesignInfo, (16 << 16) | 8);
  // The bytes of quoted text are kept as they stand, so the two UTF-8 bytes of the last character
  // come through unchanged.
  EXPECT_EQ(form->NameEdit->GetCaption(), "caf\xC3\xA9");
}

// OnClick = OkButtonClick and OnChange = ValueChanged name methods published by the root
// TTestForm. Calling the bound events must run those methods on the form: the click is recorded
// with its sender, and the change handler turns 21 into 42 through its reference parameter.
TEST_F(FormResourceTest, EventsAreBoundToTheRootsPublishedMethods) {
  auto form = Read(kMainForm);
  TTestControl& ok = *form->OkButton;
  ok.OnClick(&ok);
  EXPECT_EQ(form->Clicks, (std::vector<TObject*>{&ok}));
  int value = 21;
  ok.OnChange(&ok, value);
  EXPECT_EQ(value, 42);
}

// The entries come in creation order, root first. OkButton's entry already shows its Buddy as
// NameEdit, even though NameEdit is declared after it. So Loaded runs only after every reference
// in the read is resolved, and once per component. Afterwards neither csLoading nor csReading may
// remain set.
TEST_F(FormResourceTest, LoadedRunsOnceForEveryComponentAfterReferencesAreFixedUp) {
  auto form = Read(kMainForm);
  EXPECT_EQ(gLoaded, (std::vector<std::string>{"MainForm", "OkButton->NameEdit", "NameEdit->nil"}));
  for (TComponent* c : {static_cast<TComponent*>(form.get()), static_cast<TComponent*>(form->OkButton)}) {
    EXPECT_FALSE(c->ComponentState().Contains(csLoading));
    EXPECT_FALSE(c->ComponentState().Contains(csReading));
  }
}

// Records in a static flag whether csLoading was already set while InitControl ran for a component
// the reader is creating.
class TStateAtInit : public TComponent {
 public:
  KV_CLASS(TStateAtInit, TComponent)
  static inline bool LoadingAtInit = false;

 protected:
  void InitControl() override {
    inherited::InitControl();
    // InitControl runs during construction, so this records the state the reader gave the
    // component before any of its properties were read.
    LoadingAtInit = ComponentState().Contains(csLoading);
  }
};

TEST_F(FormResourceTest, ComponentsKnowTheyAreLoadingWhileTheirInitChainRuns) {
  // Registered only around this one read, since TRegisteredClasses only registers and unregisters
  // the classes of TestClasses().
  RegisterClass(&TStateAtInit::StaticClass());
  auto form = Read("object F: TTestForm\n  object S: TStateAtInit\n  end\nend\n");
  UnRegisterClass(&TStateAtInit::StaticClass());
  EXPECT_TRUE(TStateAtInit::LoadingAtInit);
}

TEST_F(FormResourceTest, AnInheritedResourceChangesExistingComponentsAndAddsNewOnes) {
  auto form = Read(kMainForm);
  // The existing form is passed as the root. An inherited header names a component that already
  // exists and changes only the properties it lists; an object header adds a new component. The
  // unchanged Caption shows that unlisted properties keep their values.
  ReadComponentFromText(
      "inherited MainForm: TTestForm\n"
      "  inherited OkButton: TTestControl\n"
      "    Width = 5\n"
      "  end\n"
      "  object Extra: TTestLabel\n"
      "  end\n"
      "end\n",
      form.get());
  EXPECT_EQ(form->OkButton->Width, 5);
  EXPECT_EQ(form->OkButton->GetCaption(), "It's OK\r\nsecond line");
  EXPECT_NE(dynamic_cast<TTestLabel*>(form->FindComponent("Extra")), nullptr);
}

// ---- values the parser accepts ----------------------------------------------------------------------------------------

TEST(FormParserTest, ValueSyntax) {
  struct TCase {
    const char* Source;
    TValueType Type;
    std::int64_t Int;
    double Float;
    std::string Str;
  };
  // Worked cases. "$FFFFFFFFFFFFFFFF" sets all 64 bits and reads as the signed -1. "-$10" is -16.
  // "#$41#66" mixes hex and decimal character codes. A '+' joins string pieces across lines.
  // Binary ignores spaces, line breaks and letter case in its hex digits.
  const TCase cases[] = {
      {"42", vaInt, 42, 0, ""},
      {"-7", vaInt, -7, 0, ""},
      {"$FF", vaInt, 255, 0, ""},
      {"-$10", vaInt, -16, 0, ""},
      {"$FFFFFFFFFFFFFFFF", vaInt, -1, 0, ""},
      {"9223372036854775807", vaInt, INT64_MAX, 0, ""},
      {"1.5E3", vaFloat, 0, 1500, ""},
      {"-0.25", vaFloat, 0, -0.25, ""},
      {"2e-2", vaFloat, 0, 0.02, ""},
      {"'It''s'", vaString, 0, 0, "It's"},
      {"''", vaString, 0, 0, ""},
      {"'a'#13#10'b'", vaString, 0, 0, "a\r\nb"},
      {"#$41#66", vaString, 0, 0, "AB"},
      {"#233", vaString, 0, 0, "\xC3\xA9"},
      {"#0", vaString, 0, 0, std::string(1, '\0')},
      {"'ab' +\n    'cd' + #33", vaString, 0, 0, "abcd!"},
      {"taClient", vaIdent, 0, 0, "taClient"},
      {"Other.Button1", vaIdent, 0, 0, "Other.Button1"},
      {"{ 0a 1B\n  ff }", vaBinary, 0, 0, "\x0A\x1B\xFF"},
      {"{}", vaBinary, 0, 0, ""},
  };
  for (const TCase& c : cases) {
    // Each source becomes the single property V of an object, so the parser meets it in value
    // position. Int, Float and Str are compared for every case, so the fields a value type does
    // not use must stay zero or empty.
    const TFormObject object = ParseFormText(std::string("object A: T\n  V = ") + c.Source + "\nend");
    ASSERT_EQ(object.Props.size(), 1u) << c.Source;
    const TFormValue& v = object.Props[0].Value;
    EXPECT_EQ(v.Type, c.Type) << c.Source;
    EXPECT_EQ(v.Int, c.Int) << c.Source;
    EXPECT_DOUBLE_EQ(v.Float, c.Float) << c.Source;
    EXPECT_EQ(v.Str, c.Str) << c.Source;
  }
}

TEST(FormParserTest, StructuredValuesAndHeaders) {
  const TFormObject object = ParseFormText(
      "OBJECT TUnnamed\n"
      "  S = [a, b]\n"
      "  E = []\n"
      "  L = (1 'x' (2))\n"
      "  C = <item A = 1 end item end>\n"
      "  Inline Child: TC [3]\n"
      "  End\n"
      "end");
  EXPECT_EQ(object.Name, "");
  EXPECT_EQ(object.ClassName, "TUnnamed");
  EXPECT_EQ(object.Props[0].Value.Set, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(object.Props[1].Value.Type, vaSet);
  EXPECT_TRUE(object.Props[1].Value.Set.empty());
  ASSERT_EQ(object.Props[2].Value.List.size(), 3u);
  // List[2] is the nested list (2), so its first element is the integer 2.
  EXPECT_EQ(object.Props[2].Value.List[2].List[0].Int, 2);
  ASSERT_EQ(object.Props[3].Value.Items.size(), 2u);
  EXPECT_EQ(object.Props[3].Value.Items[0].Props[0].Path, "A");
  EXPECT_TRUE(object.Props[3].Value.Items[1].Props.empty());
  ASSERT_EQ(object.Children.size(), 1u);
  EXPECT_EQ(object.Children[0].Kind, okInline);
  EXPECT_EQ(object.Children[0].Name, "Child");
  EXPECT_EQ(object.Children[0].Line, 6);
  EXPECT_EQ(object.Children[0].Column, 3);
}

// ---- writing ------------------------------------------------------------------------------------------------------------

TEST_F(FormResourceTest, WriterReproducesTheResourceAndReadingItBackGivesTheSameComponents) {
  auto form = Read(kMainForm);
  // Writing must reproduce kMainForm byte for byte. That means properties in declaration order,
  // Left and Top last, the same quoting of strings and character codes, and two spaces of indent
  // per level.
  const std::string written = WriteComponentToText(form.get());
  EXPECT_EQ(written, kMainForm);

  // Remove the first root's name so that the copy keeps its own (no other root is known here anyway).
  auto copy = Read(written);
  // Writing the copy gives the same text again. Its Buddy resolves inside the copy rather than to
  // the first form.
  EXPECT_EQ(WriteComponentToText(copy.get()), written);
  EXPECT_EQ(copy->OkButton->Buddy, copy->NameEdit);
}

TEST_F(FormResourceTest, DefaultsAndHandlersSetInCodeAreLeftOut) {
  // Only values that differ from the defaults are written. A handler assigned in code names no
  // published method, so a fresh control with one has an empty body.
  auto form = TComponent::Create<TTestForm>();
  form->SetName("F");
  auto* c = TComponent::Create<TTestControl>(form.get());
  c->SetName("X");
  c->OnClick = [](TObject*) {};
  EXPECT_EQ(WriteComponentToText(form.get()), "object F: TTestForm\n  object X: TTestControl\n  end\nend\n");

  c->Visible = false;
  c->GetFont()->Name = "Courier";
  // The tab and byte 1 are written as #9 and #1 between quoted runs. Font.Name is written as a
  // dotted path because it is the only Font property that now differs from its default.
  c->SetCaption("tab\there \x01");
  EXPECT_EQ(WriteComponentToText(form.get()),
            "object F: TTestForm\n"
            "  object X: TTestControl\n"
            "    Caption = 'tab'#9'here '#1\n"
            "    Visible = False\n"
            "    Font.Name = 'Courier'\n"
            "  end\n"
            "end\n");
}

// ---- other roots ----------------------------------------------------------------------------------------------------

std::vector<TComponent*> gRoots;
// A linear, case-insensitive search through gRoots. Registered as the global component finder, it
// lets "Other.Shared" reach another root, and it lets the reader see which root names are already
// taken.
TComponent* FindRoot(std::string_view Name) {
  for (TComponent* root : gRoots)
    if (SameText(root->Name(), Name)) return root;
  return nullptr;
}

class OtherRootsTest : public FormResourceTest {
 protected:
  void SetUp() override {
    FormResourceTest::SetUp();
    // The finder is registered after the base SetUp and removed before the base TearDown. gRoots
    // is also cleared, so later tests never search roots that were freed here.
    RegisterFindGlobalComponentProc(&FindRoot);
  }
  void TearDown() override {
    UnregisterFindGlobalComponentProc(&FindRoot);
    gRoots.clear();
    FormResourceTest::TearDown();
  }
};

TEST_F(OtherRootsTest, DottedReferencesReachAnotherRootAndAreClearedWhenTheTargetGoes) {
  auto other = Read("object Other: TTestForm\n  object Shared: TTestControl\n  end\nend\n");
  // The other root must be known to FindRoot before the second read, or Buddy = Other.Shared could
  // not be resolved. Writing the form back gives the dotted name again.
  gRoots.push_back(other.get());
  auto form = Read("object F: TTestForm\n  object B: TTestControl\n    Buddy = Other.Shared\n  end\nend\n");
  TTestControl* b = static_cast<TTestControl*>(form->FindComponent("B"));
  ASSERT_EQ(b->Buddy, other->FindComponent("Shared"));
  EXPECT_EQ(WriteComponentToText(form.get()),
            "object F: TTestForm\n  object B: TTestControl\n    Buddy = Other.Shared\n  end\nend\n");

  // Freeing the target in the other root must clear Buddy, so it never points at a freed
  // component.
  Free(other->FindComponent("Shared"));
  EXPECT_EQ(b->Buddy, nullptr);
}

TEST_F(OtherRootsTest, ASecondRootOfTheSameNameGetsAUniqueName) {
  constexpr const char* kText = "object Main: TTestForm\nend\n";
  // A root read with a name FindRoot already knows is renamed. The second read sees Main and
  // becomes Main_2. The third sees both Main and Main_2 and becomes Main_3, even though it is
  // never pushed to gRoots itself.
  auto first = Read(kText);
  gRoots.push_back(first.get());
  auto second = Read(kText);
  gRoots.push_back(second.get());
  auto third = Read(kText);
  EXPECT_EQ(first->Name(), "Main");
  EXPECT_EQ(second->Name(), "Main_2");
  EXPECT_EQ(third->Name(), "Main_3");
}

// ---- refused resources ---------------------------------------------------------------------------------------------

struct TBadCase {
  // Title labels the case through SCOPED_TRACE. Message is the expected text without any file-name
  // prefix.
  const char* Title;
  std::string Text;
  bool Syntax;  // EParserError, else EReadError
  const char* Message;
};

// A control B on form F with one property line (line 3, column 5).
std::string WithProperty(const std::string& Line) {
  return "object F: TTestForm\n  object B: TTestControl\n    " + Line + "\n  end\nend\n";
}

// The columns follow the text. "Font.Style = [" puts the set at column 18. In "{ 0G }" the bad G
// is at column 15, but an odd digit count is reported at the brace, column 12. Left's wrong value
// is reported at the property, column 5. 3000000000 parses but is out of range for Width, while 20
// digits already fail in the parser. #1114112 is one above the largest Unicode code point, and
// #55296 is the first surrogate.
std::vector<TBadCase> BadCases() {
  return {
      {"unknown class", "object F: TTestForm\n  object X: TNope\n  end\nend", false,
       "Class TNope of X is not registered at line 2, column 3; register it with RegisterClass(&TNope::StaticClass()) "
       "in the application's init function, before the form is read"},
      {"unknown root class", "object F: TNope\nend", false,
       "Class TNope of F is not registered at line 1, column 1; register it with RegisterClass(&TNope::StaticClass()) "
       "in the application's init function, before the form is read"},
      {"class that is no component", "object F: TTestForm\n  object X: TTestFont\n  end\nend", false,
       "Class TTestFont cannot be created at line 2, column 3"},
      {"failing constructor", "object F: TTestForm\n  object X: TTestBroken\n  end\nend", false,
       "Error creating X: broken on purpose at line 2, column 3"},
      {"failing constructor of the root", "object R: TTestBroken\nend", false,
       "Error creating R: broken on purpose at line 1, column 1"},
      {"duplicate name", "object F: TTestForm\n  object B: TTestControl\n  end\n  object b: TTestLabel\n  end\nend",
       false, "A component named b already exists at line 4, column 3"},
      {"field of another class", "object F: TTestForm\n  object OkButton: TTestLabel\n  end\nend", false,
       "Field TTestForm.OkButton is not of class TTestLabel at line 2, column 3"},
      {"inherited without ancestor", "object F: TTestForm\n  inherited X: TTestControl\n  end\nend", false,
       "Ancestor for 'X' not found at line 2, column 3"},
      {"unknown property", WithProperty("Nope = 1"), false,
       "Error reading B.Nope: Property does not exist at line 3, column 5"},
      {"unknown nested property", WithProperty("Font.Nope = 1"), false,
       "Error reading B.Font.Nope: Property does not exist at line 3, column 5"},
      {"string for an integer", WithProperty("Width = 'x'"), false,
       "Error reading B.Width: Invalid property value at line 3, column 13"},
      {"integer out of range", WithProperty("Width = 3000000000"), false,
       "Error reading B.Width: Value out of range at line 3, column 13"},
      {"unknown enumeration value", WithProperty("Align = taMiddle"), false,
       "Error reading B.Align: Invalid property value at line 3, column 13"},
      {"unknown set element", WithProperty("Font.Style = [tsBold, tsStrike]"), false,
       "Error reading B.Font.Style: Invalid property value at line 3, column 18"},
      {"boolean of another spelling", WithProperty("Visible = Yes"), false,
       "Error reading B.Visible: Invalid property value at line 3, column 15"},
      {"missing component", WithProperty("Buddy = Nobody"), false,
       "Error reading B.Buddy: Component 'Nobody' not found at line 3, column 13"},
      {"reference to a component of another class", WithProperty("Buddy = F"), false,
       "Error reading B.Buddy: Component 'F' is not a TTestControl at line 3, column 13"},
      {"missing method", WithProperty("OnClick = Nowhere"), false,
       "Error reading B.OnClick: Method 'Nowhere' not found at line 3, column 15"},
      {"method of another signature", WithProperty("OnChange = OkButtonClick"), false,
       "Error reading B.OnChange: Method 'OkButtonClick' does not match the event at line 3, column 16"},
      {"value for a nested object", WithProperty("Font = 1"), false,
       "Error reading B.Font: Invalid property value at line 3, column 12"},
      {"wrong value for defined data", WithProperty("Left = 'x'"), false,
       "Error reading B.Left: Invalid property value at line 3, column 5"},
      {"wrong value in a collection item", WithProperty("Items = <item Width = 'w' end>"), false,
       "Error reading B.Items[0].Width: Invalid property value at line 3, column 27"},
      {"unterminated string", WithProperty("Caption = 'abc"), true, "Unterminated string at line 3, column 15"},
      {"bad hex digit", WithProperty("Data = { 0G }"), true, "Invalid binary value at line 3, column 15"},
      {"odd hex digits", WithProperty("Data = { 0 }"), true, "Invalid binary value at line 3, column 12"},
      {"character code too large", WithProperty("Caption = #1114112"), true,
       "Invalid character code at line 3, column 15"},
      {"surrogate character code", WithProperty("Caption = #55296"), true,
       "Invalid character code at line 3, column 15"},
      {"bad number", WithProperty("Width = 12abc"), true, "Invalid number at line 3, column 13"},
      {"integer beyond 64 bits", WithProperty("Width = 99999999999999999999"), true,
       "Invalid number at line 3, column 13"},
      {"hex beyond 64 bits", WithProperty("Width = $11112222333344445"), true, "Invalid number at line 3, column 13"},
      {"missing equals sign", WithProperty("Width 5"), true, "'=' expected at line 3, column 11"},
      {"unclosed set", WithProperty("Font.Style = [tsBold"), true, "',' expected at line 4, column 3"},
      {"invalid character", WithProperty("Width = ?"), true, "Invalid character at line 3, column 13"},
      {"missing end", "object F: TTestForm\n", true, "Object expected at line 2, column 1"},
      {"text after the end", "object F: TTestForm\nend\nobject", true,
       "Text after the end of the object at line 3, column 1"},
      {"property after a nested object", "object F: TTestForm\n  object B: TTestControl\n  end\n  Tag = 1\nend",
       true, "Property after a nested object at line 4, column 3"},
      {"objects nested too deep",
       [] {
         std::string text;
         for (int i = 0; i < 100; ++i) text += "object A" + std::to_string(i) + ": TTestControl\n";
         for (int i = 0; i < 100; ++i) text += "end\n";
         return text;
       }(),
       true, "Nesting too deep at line 66, column 1"},
      {"lists nested too deep", WithProperty("Lines.Strings = " + std::string(100, '(') + std::string(100, ')')),
       true, "Nesting too deep at line 3, column 84"},
      {"too large", std::string(kMaxFormResourceSize + 1, ' '), true, "Resource too large at line 1, column 1"},
  };
}

// Read refuses Case with the error and the message it names.
template <class TRead>
// AFileName: the name the resource was registered with, which the message names first.
void ExpectRefused(const TBadCase& Case, TRead Read, const std::string& AFileName = {}) {
  // The expected message is the case's message, prefixed by "name: " when a file name is given.
  // The caught type must agree with Syntax. Any other exception leaves this function and fails the
  // test.
  const std::string expected = (AFileName.empty() ? "" : AFileName + ": ") + Case.Message;
  try {
    Read();
    ADD_FAILURE() << "accepted";
  } catch (const EParserError& e) {
    EXPECT_TRUE(Case.Syntax);
    EXPECT_EQ(e.Message, expected);
  } catch (const EReadError& e) {
    EXPECT_FALSE(Case.Syntax);
    EXPECT_EQ(e.Message, expected);
  }
}

TEST_F(FormResourceTest, RefusedResourcesNameThePlaceAndLeaveNothingBehind) {
  for (const TBadCase& c : BadCases()) {
    SCOPED_TRACE(c.Title);
    // Into a new root: the root goes too.
    ExpectRefused(c, [&c] { Free(ReadComponentFromText(c.Text)); });
    EXPECT_EQ(gLiveControls, FLive);

    // Into an existing root: what the read created is gone and the root is out of the loading state.
    auto form = TComponent::Create<TTestForm>();
    EXPECT_ANY_THROW(ReadComponentFromText(c.Text, form.get()));
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    EXPECT_FALSE(form->ComponentState().Contains(csReading));
    EXPECT_EQ(form->OkButton, nullptr);
  }
}

// A class's resource is replayed from its kept tree: a refused one names its file and the same place as the text read
// itself, for every instance, and leaves nothing behind.
TEST_F(FormResourceTest, RefusedClassResourcesNameThePlaceForEveryInstance) {
  const std::vector<TBadCase> cases = BadCases();
  for (const TBadCase& c : cases) {
    // Only resources whose root header is "object F: TTestForm" can be registered for TTestForm;
    // the rest are skipped.
    if (!c.Text.starts_with("object F: TTestForm")) continue;  // read into a form of that class
    SCOPED_TRACE(c.Title);
    // Registered with its file's name, which every message names first.
    RegisterFormResource(&TTestForm::StaticClass(), c.Text, "TestForm.dfm");
    // The second instance replays the tree kept from the first read. It must give the same
    // message, with the file name first, and leave the form just as empty.
    for (int instance = 0; instance < 2; ++instance) {
      auto form = TComponent::Create<TTestForm>();
      ExpectRefused(c, [&form] { InitInheritedComponent(form.get(), &TComponent::StaticClass()); }, "TestForm.dfm");
      EXPECT_EQ(form->ComponentCount(), 0);
      EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    }
    EXPECT_EQ(gLiveControls, FLive);
  }
  // Empty text withdraws the binding, so no later test reads a resource into TTestForm.
  RegisterFormResource(&TTestForm::StaticClass(), {});
}

TEST_F(FormResourceTest, TooManyElementsAreRefused) {
  std::string set = "Font.Style = [tsBold";
  // One tsBold plus kMaxFormNodes more exceeds the node limit. The reported column depends on
  // where the count runs over, so only the message prefix is checked.
  for (std::size_t i = 0; i < kMaxFormNodes; ++i) set += ", tsBold";
  try {
    Free(ReadComponentFromText(WithProperty(set + "]")));
    ADD_FAILURE();
  } catch (const EParserError& e) {
    EXPECT_TRUE(StartsStr("Too many elements at line 3, column ", e.Message)) << e.Message;
  }
}

TEST_F(FormResourceTest, FilesAndStreamsCarryTheSameText) {
  auto form = Read(kMainForm);
  TTempFile temp("", "form-resource-");
  const std::string& file = temp.FileName();
  // Both the file round trip and the stream round trip must give kMainForm back.
  WriteComponentResFile(file, form.get());
  TOwned<TComponent> fromFile(ReadComponentResFile(file));
  EXPECT_EQ(WriteComponentToText(fromFile.get()), kMainForm);

  TStringStream stream("");
  WriteComponentToStream(stream, form.get());
  // The stream is rewound so the read starts at the text just written.
  stream.SetPosition(0);
  TOwned<TComponent> fromStream(ReadComponentFromStream(stream));
  EXPECT_EQ(WriteComponentToText(fromStream.get()), kMainForm);
}

TEST_F(FormResourceTest, AFailedInheritedReadKeepsWhatWasThereBefore) {
  auto form = Read(kMainForm);
  // The new control refers to an existing one and changes another, then the read fails on a later line.
  EXPECT_THROW(ReadComponentFromText("inherited MainForm: TTestForm\n"
                                     "  object Late: TTestControl\n"
                                     "    Buddy = OkButton\n"
                                     "  end\n"
                                     "  object Bad: TNope\n"
                                     "  end\n"
                                     "end\n",
                                     form.get()),
               EReadError);
  EXPECT_EQ(form->FindComponent("Late"), nullptr);
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->OkButton->Buddy, form->NameEdit);
}

}  // namespace
}  // namespace korvella::test

// ---- resources of classes: data modules and inherited resources ------------------------------------------------

namespace korvella::test {
namespace {

// A data module with a published Timer field and a published ModuleCreate method. Created holds
// Timer's Width each time OnCreate ran, or -1 if Timer was still null then.
class TBaseModule : public TDataModule {
 public:
  KV_CLASS(TBaseModule, TDataModule)
  TTestControl* Timer = nullptr;
  KV_PUBLISHED_FIELD(Timer)
  void ModuleCreate(TObject* /*Sender*/) { Created.push_back(Timer != nullptr ? Timer->Width : -1); }
  KV_PUBLISHED_METHOD(ModuleCreate)
  std::vector<int> Created;  // Timer's width each time OnCreate ran
};

class TDerivedModule : public TBaseModule {
 public:
  KV_CLASS(TDerivedModule, TBaseModule)
};

class TBrokenModule : public TDataModule {
 public:
  KV_CLASS(TBrokenModule, TDataModule)
};

// The module name that kBlobs is registered under. Each test also adds it as a source of form
// resources.
constexpr std::string_view kModule = "h5-form-resource-test";

const TResourceBlob kBlobs[] = {
    {"TBaseModule",
     "object BaseModule: TBaseModule\n"
     "  OnCreate = ModuleCreate\n"
     "  Height = 150\n"
     "  Width = 215\n"
     "  object Timer: TTestControl\n"
     "    Width = 10\n"
     "  end\n"
     "end\n"},
    {"tderivedmodule",  // found ignoring case
     "inherited DerivedModule: TDerivedModule\n"
     "  inherited Timer: TTestControl\n"
     "    Width = 20\n"
     "  end\n"
     "  object Extra: TTestLabel\n"
     "  end\n"
     "end\n"},
    {"TBrokenModule",
     "object BrokenModule: TBrokenModule\n"
     "  object Part: TTestControl\n"
     "    Width = 'wide'\n"
     "  end\n"
     "end\n"},
};

class ClassResourceTest : public TRegisteredClasses {
 protected:
  void SetUp() override {
    TRegisteredClasses::SetUp();
    RegisterResourceModule(kModule, kBlobs);
    AddFormResourceModule(kModule);
    // The hooks record, by class name, every data module announced as added or removed. TearDown
    // clears them before the module is withdrawn.
    AddDataModule = [this](TDataModule* m) { Hooks.push_back("add " + m->ClassName()); };
    RemoveDataModule = [this](TDataModule* m) { Hooks.push_back("remove " + m->ClassName()); };
    gLoaded.clear();
    FLive = gLiveControls;
  }
  void TearDown() override {
    AddDataModule = nullptr;
    RemoveDataModule = nullptr;
    RemoveFormResourceModule(kModule);
    TRegisteredClasses::TearDown();
    EXPECT_EQ(gLiveControls, FLive);
  }
  std::vector<std::string> Hooks;
  int FLive = 0;
};

TEST_F(ClassResourceTest, ResourcesAreFoundByClassNameIgnoringCase) {
  // The key is stored as "tderivedmodule" and found with "TDERIVEDMODULE". An unregistered class
  // name gives an empty optional.
  EXPECT_TRUE(FindFormResource("TDERIVEDMODULE").has_value());
  EXPECT_FALSE(FindFormResource("TNothing").has_value());
}

TEST_F(ClassResourceTest, AFormFileBoundToItsClassComesFirstUntilTheBindingIsWithdrawn) {
  static constexpr std::string_view kBound =
      "inherited DerivedModule: TDerivedModule\n"
      "  inherited Timer: TTestControl\n"
      "    Width = 30\n"
      "  end\n"
      "end\n";
  // The bound text takes the place of kBlobs' "tderivedmodule" entry. So the instance gets width
  // 30, and no Extra, which only that blob adds.
  RegisterFormClass<TDerivedModule>(kBound);  // one line: the class is registered and its file bound to it
  EXPECT_EQ(GetClass("TDerivedModule"), &TDerivedModule::StaticClass());
  EXPECT_EQ(FindFormResource("tderivedmodule"), kBound);
  {
    TOwned<TDerivedModule> module = TComponent::Create<TDerivedModule>();
    EXPECT_EQ(module->Timer->Width, 30);
    EXPECT_EQ(module->FindComponent("Extra"), nullptr) << "the module's own resource was not read";
  }
  // Withdrawing the binding with empty text leaves the blob in effect again, so Width returns to
  // 20.
  RegisterFormResource(&TDerivedModule::StaticClass(), {});
  EXPECT_NE(FindFormResource("TDerivedModule"), kBound);
  TOwned<TDerivedModule> module = TComponent::Create<TDerivedModule>();
  EXPECT_EQ(module->Timer->Width, 20);
  // Unregistered here because RegisterFormClass registered the class.
  UnRegisterClass(&TDerivedModule::StaticClass());
}

TEST_F(ClassResourceTest, ADataModuleReadsTheResourcesOfItsClassChainThenFiresOnCreate) {
  // The whole class chain is read into one instance. TBaseModule's resource creates Timer with
  // width 10, then TDerivedModule's sets it to 20 and adds Extra. The name comes from the derived
  // header, and the base's Height and Width go to DesignHeight and DesignWidth.
  auto module = TComponent::Create<TDerivedModule>();
  EXPECT_EQ(module->Name(), "DerivedModule");
  ASSERT_NE(module->Timer, nullptr);
  EXPECT_EQ(module->Timer->Width, 20);
  EXPECT_NE(module->FindComponent("Extra"), nullptr);
  EXPECT_EQ(module->DesignHeight, 150);
  EXPECT_EQ(module->DesignWidth, 215);
  // One read: Loaded once per component, after both resources; OnCreate after that, with the final values.
  EXPECT_EQ(gLoaded, (std::vector<std::string>{"Timer->nil"}));
  EXPECT_EQ(module->Created, (std::vector<int>{20}));
  EXPECT_EQ(Hooks, (std::vector<std::string>{"add TDerivedModule"}));
}

TEST_F(ClassResourceTest, ABrokenResourceFailsTheConstructionAndLeavesNothing) {
  // The message carries no file-name prefix. The hooks show that the failed module was announced
  // as added, and then removed again when its read failed.
  try {
    TComponent::Create<TBrokenModule>(nullptr);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Error reading Part.Width: Invalid property value at line 3, column 13");
  }
  EXPECT_EQ(Hooks, (std::vector<std::string>{"add TBrokenModule", "remove TBrokenModule"}));
}

// A class's resource is parsed once and its tree kept: every instance must still read the text as it stands, and
// text that does not parse must fail every time as it did the first time.
TEST_F(ClassResourceTest, EveryInstanceReadsTheResourceTextAsItStandsNow) {
  std::string text =
      "inherited DerivedModule: TDerivedModule\n"
      "  inherited Timer: TTestControl\n"
      "    Width = 30\n"
      "  end\n"
      "end\n";
  // The registered text is changed in place before each instance, keeping its address and length.
  // The two "30" rounds reuse unchanged text, and "40" and "41" change it. Each instance must read
  // the digits as they are now.
  RegisterFormClass<TDerivedModule>(text);
  for (const char* width : {"30", "30", "40", "41"}) {
    text.replace(text.find("Width = ") + 8, 2, width);  // in place: same address, same length
    TOwned<TDerivedModule> module = TComponent::Create<TDerivedModule>();
    EXPECT_EQ(module->Timer->Width, std::stoi(width));
  }
  text.replace(text.find("Width = ") + 8, 2, "$$");
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      TComponent::Create<TDerivedModule>(nullptr);
      ADD_FAILURE() << "a resource that does not parse";
    } catch (const EParserError& e) {
      EXPECT_NE(e.Message.find("at line 3"), std::string::npos) << e.Message;
    }
  }
  RegisterFormResource(&TDerivedModule::StaticClass(), {});
  UnRegisterClass(&TDerivedModule::StaticClass());
}

// A kept resource looks each property up once, for the class it names; a descendant that publishes a property of
// the same name again gets its own when the ancestor's resource is read into it, before and after the ancestor's
// instances used the kept look-up.
class TRepublishBase : public TDataModule {
 public:
  // The base publishes Level as a plain variable. The derived class republishes Level through
  // GetLevel and SetLevel, which store into DerivedLevel, so in a derived instance the base's
  // Level stays 0.
  KV_CLASS(TRepublishBase, TDataModule)
  int Level = 0;
  KV_PUBLISHED_VAR(Level)
};

class TRepublishDerived : public TRepublishBase {
 public:
  KV_CLASS(TRepublishDerived, TRepublishBase)
  int GetLevel() const { return DerivedLevel; }
  void SetLevel(int AValue) { DerivedLevel = AValue; }
  int DerivedLevel = 0;
  KV_PUBLISHED_PROP(Level, GetLevel, SetLevel)
};

TEST_F(ClassResourceTest, AKeptResourceSetsTheRepublishedPropertyOfADescendant) {
  static constexpr std::string_view kText =
      "object RepublishBase: TRepublishBase\n"
      "  Level = 7\n"
      "end\n";
  RegisterFormClass<TRepublishBase>(kText);
  struct TCase {
    bool Derived;
    int BaseLevel;
    int DerivedLevel;
  };
  // Derived and base instances alternate twice, so both orders of first use of the kept look-up
  // are checked. In a derived instance the 7 lands in DerivedLevel; in a base instance it lands in
  // Level.
  const TCase cases[] = {{true, 0, 7}, {false, 7, 0}, {true, 0, 7}, {false, 7, 0}};
  for (const TCase& c : cases) {
    TOwned<TRepublishBase> module(c.Derived ? TComponent::Create<TRepublishDerived>()
                                            : TComponent::Create<TRepublishBase>());
    EXPECT_EQ(module->Level, c.BaseLevel) << "derived: " << c.Derived;
    auto* derived = dynamic_cast<TRepublishDerived*>(module.get());
    EXPECT_EQ(derived != nullptr ? derived->DerivedLevel : 0, c.DerivedLevel) << "derived: " << c.Derived;
  }
  RegisterFormResource(&TRepublishBase::StaticClass(), {});
  UnRegisterClass(&TRepublishBase::StaticClass());
}

// A kept resource converts its ordinal values (integers, booleans, enumerations, sets) and checks its strings once:
// every instance gets them, a value that does not fit is refused for every instance at its place, and a setter that
// refuses a value is asked again for every instance, not only for the first.
KV_ENUM(TOrdinalFlag, ofFirst, ofSecond, ofThird)

class TOrdinalModule : public TDataModule {
 public:
  KV_CLASS(TOrdinalModule, TDataModule)
  int GetLimit() const { return FLimit; }
  // Negative limits throw EComponentError. Its message reappears in the read error at the
  // property's own column.
  void SetLimit(int AValue) {
    if (AValue < 0) throw EComponentError("no negative limit");
    FLimit = AValue;
  }
  // Small is int16_t, so 40000 exceeds 32767 and is refused at the value's column 11, while -5
  // fits.
  std::int16_t Small = 0;
  TSet<TOrdinalFlag, 3> Flags;
  KV_PUBLISHED_PROP(Limit, GetLimit, SetLimit)
  KV_PUBLISHED_VAR(Small)
  KV_PUBLISHED_VAR(Flags)

 private:
  int FLimit = 1;
};

TEST_F(ClassResourceTest, AKeptResourceSetsCheckedValuesOnEveryInstanceAndRefusesBadOnesEveryTime) {
  std::string text;
  // The class is registered first with empty text. Each case then binds its own text through
  // RegisterFormResource before its two instances.
  RegisterFormClass<TOrdinalModule>(text);
  const struct {
    const char* Props;
    const char* Refusal;  // empty: read
  } cases[] = {
      {"  Limit = 3\n  Small = -5\n  Flags = [ofFirst, ofThird]\n"
       "  object Part: TTestControl\n    Width = 12\n    Visible = False\n    Align = taRight\n"
       "    Caption = 'part'\n  end\n",
       ""},
      {"  Small = 40000\n", "Error reading OrdinalModule.Small: Value out of range at line 2, column 11"},
      {"  Limit = -1\n", "Error reading OrdinalModule.Limit: no negative limit at line 2, column 3"},
  };
  for (const auto& c : cases) {
    text = std::string("object OrdinalModule: TOrdinalModule\n") + c.Props + "end\n";
    RegisterFormResource(&TOrdinalModule::StaticClass(), text);
    for (int instance = 0; instance < 2; ++instance) {
      // For a refusal case, both instances must throw the same message. Then the value checks are
      // skipped.
      if (*c.Refusal != 0) {
        try {
          TComponent::Create<TOrdinalModule>(nullptr);
          ADD_FAILURE() << c.Props;
        } catch (const EReadError& e) {
          EXPECT_EQ(e.Message, c.Refusal) << "instance " << instance;
        }
        continue;
      }
      TOwned<TOrdinalModule> module = TComponent::Create<TOrdinalModule>();
      EXPECT_EQ(module->GetLimit(), 3);
      EXPECT_EQ(module->Small, -5);
      EXPECT_EQ(module->Flags, (TSet<TOrdinalFlag, 3>{ofFirst, ofThird}));
      const auto* part = static_cast<const TTestControl*>(module->FindComponent("Part"));
      ASSERT_NE(part, nullptr);
      EXPECT_EQ(part->Width, 12);
      EXPECT_FALSE(part->Visible);
      EXPECT_EQ(part->Align, taRight);
      EXPECT_EQ(part->GetCaption(), "part");
    }
  }
  RegisterFormResource(&TOrdinalModule::StaticClass(), {});
  UnRegisterClass(&TOrdinalModule::StaticClass());
}

// A kept resource binds its components' events by name once, to the methods of the class it names; a descendant that
// publishes a method of the same name again has its own bound when the ancestor's resource is read into it, one that
// does not has the ancestor's, before and after the ancestor's instances used the kept binding.
class TRebindBase : public TDataModule {
 public:
  KV_CLASS(TRebindBase, TDataModule)
  TTestControl* Button = nullptr;
  KV_PUBLISHED_FIELD(Button)
  void ButtonClick(TObject* /*Sender*/) { Calls.push_back("base"); }
  KV_PUBLISHED_METHOD(ButtonClick)
  std::vector<std::string> Calls;
};

class TRebindDerived : public TRebindBase {
 public:
  KV_CLASS(TRebindDerived, TRebindBase)
  void ButtonClick(TObject* /*Sender*/) { Calls.push_back("derived"); }
  // TRebindDerived publishes its own ButtonClick under the same name, so its instances must have
  // that method bound instead of the base's.
  KV_PUBLISHED_METHOD(ButtonClick)
};

class TRebindPlain : public TRebindBase {
 public:
  // TRebindPlain publishes no ButtonClick of its own, so binding by name must reach TRebindBase's.
  KV_CLASS(TRebindPlain, TRebindBase)
};

TEST_F(ClassResourceTest, AKeptResourceBindsAnEventToTheMethodOfTheClassReadInto) {
  static constexpr std::string_view kText =
      "object RebindBase: TRebindBase\n"
      "  object Button: TTestControl\n"
      "    OnClick = ButtonClick\n"
      "  end\n"
      "end\n";
  RegisterFormClass<TRebindBase>(kText);
  enum TKind { kBase, kDerived, kPlain };
  const struct {
    TKind Kind;
    const char* Ran;
  } cases[] = {{kBase, "base"}, {kDerived, "derived"}, {kPlain, "base"}, {kBase, "base"}, {kDerived, "derived"}};
  // The five cases mix the three classes in an order where each class is made both before and
  // after the others have used the kept binding.
  for (const auto& c : cases) {
    TOwned<TRebindBase> module(c.Kind == kDerived ? TComponent::Create<TRebindDerived>()
                               : c.Kind == kPlain ? TComponent::Create<TRebindPlain>()
                                                  : TComponent::Create<TRebindBase>());
    ASSERT_NE(module->Button, nullptr);
    ASSERT_TRUE(module->Button->OnClick);
    module->Button->OnClick(module->Button);
    EXPECT_EQ(module->Calls, std::vector<std::string>{c.Ran}) << module->ClassName();
  }
  RegisterFormResource(&TRebindBase::StaticClass(), {});
  UnRegisterClass(&TRebindBase::StaticClass());
}

// A kept resource has its classes looked up once, for the registry as it stands: a class withdrawn after instances
// were made is refused for the next one (nothing of it is left), and one registered again is made again.
class TPartsModule : public TDataModule {
 public:
  KV_CLASS(TPartsModule, TDataModule)
};

TEST_F(ClassResourceTest, AKeptResourceMakesOnlyTheClassesRegisteredWhenItIsRead) {
  static constexpr std::string_view kText =
      "object PartsModule: TPartsModule\n"
      "  object Part: TTestLabel\n"
      "  end\n"
      "end\n";
  RegisterFormClass<TPartsModule>(kText);
  constexpr std::string_view kNotFound =
      "Class TTestLabel of Part is not registered at line 2, column 3; register it with "
      "RegisterClass(&TTestLabel::StaticClass()) in the application's init function, before the form is read";
  struct TStep {
    bool Registered;
    std::string_view Error;  // empty: the instance is made with its part
  };
  // TTestLabel is registered or unregistered before each instance. Registered, the instance is
  // made with its Part. Unregistered, it is refused with kNotFound. Registering it again makes
  // Part possible again.
  const TStep steps[] = {{true, {}}, {false, kNotFound}, {false, kNotFound}, {true, {}}, {false, kNotFound}};
  for (const TStep& step : steps) {
    if (step.Registered)
      RegisterClass(&TTestLabel::StaticClass());
    else
      UnRegisterClass(&TTestLabel::StaticClass());
    // error stays empty on success, so one comparison with step.Error checks both outcomes.
    std::string error;
    try {
      TOwned<TPartsModule> module = TComponent::Create<TPartsModule>();
      EXPECT_NE(module->FindComponent("Part"), nullptr);
    } catch (const EReadError& e) {
      error = e.Message;
    }
    EXPECT_EQ(error, step.Error) << "registered: " << step.Registered;
  }
  RegisterFormResource(&TPartsModule::StaticClass(), {});
  UnRegisterClass(&TPartsModule::StaticClass());
}

// The first instance made after Hold() waits in Loaded, while it reads its resource, until Release().
struct TLoadedGate {
  // Every field is guarded by Mutex, and each change is announced through Changed. Holding arms
  // the gate, Entered says an instance is waiting in Loaded, and Released lets it go on.
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Holding = false;
  bool Entered = false;
  bool Released = false;
  bool Left = false;  // the held instance went on, released or not
};
TLoadedGate gGate;
// Every wait is bounded, so an instance that never enters or is never released ends the test
// instead of hanging it.
constexpr std::chrono::seconds kGateWait{30};

class TGatedModule : public TDataModule {
 public:
  KV_CLASS(TGatedModule, TDataModule)
  void Loaded() override {
    inherited::Loaded();
    std::unique_lock lock(gGate.Mutex);
    if (!gGate.Holding) return;
    gGate.Holding = false;
    gGate.Entered = true;
    gGate.Changed.notify_all();
    gGate.Changed.wait_for(lock, kGateWait, [] { return gGate.Released; });
    gGate.Left = true;
  }
};

constexpr std::string_view kGatedText =
    "object GatedModule: TGatedModule\n"
    "  object Part: TTestControl\n"
    "    Width = 7\n"
    "  end\n"
    "end\n";

// Sessions make their forms from their classes' resources side by side: one instance still being read (here held
// in Loaded) does not hold up another thread making the next one. A registration while reading, which would
// need the name space as a writer, is refused instead of waiting for the other readers.
TEST_F(ClassResourceTest, InstancesOfAClassAreReadSideBySide) {
  // The gate is reset under its lock before the first thread starts, so no flag from an earlier
  // run leaks in.
  RegisterFormClass<TGatedModule>(kGatedText);
  {
    std::lock_guard lock(gGate.Mutex);
    gGate.Holding = true;
    gGate.Entered = gGate.Released = gGate.Left = false;
  }
  // The first instance is made on another thread and stays in Loaded while the gate holds it.
  std::thread first([] { TOwned<TGatedModule> module = TComponent::Create<TGatedModule>(); });
  bool entered = false;
  {
    std::unique_lock lock(gGate.Mutex);
    entered = gGate.Changed.wait_for(lock, kGateWait, [] { return gGate.Entered; });
  }
  bool madeWhileHeld = false;
  if (entered) {
    // The second instance is made on the test thread while the first is held. madeWhileHeld is
    // true only if the first had not left Loaded by the time the second was complete.
    TOwned<TGatedModule> second = TComponent::Create<TGatedModule>();
    EXPECT_NE(second->FindComponent("Part"), nullptr);
    std::lock_guard lock(gGate.Mutex);
    madeWhileHeld = !gGate.Left;
  }
  {
    // The gate is released, and the thread joined, whatever happened before, so the first thread
    // always ends.
    std::lock_guard lock(gGate.Mutex);
    gGate.Released = true;
    gGate.Changed.notify_all();
  }
  first.join();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(madeWhileHeld) << "the second instance waited for the first one's read";
  {
    // While a name-space read lock is held, RegisterClass must throw EInvalidOperation rather than
    // wait for the readers.
    TNameSpaceReadLock reading;  // as while a resource is read
    EXPECT_THROW(RegisterClass(&TDerivedModule::StaticClass()), EInvalidOperation);
  }
  RegisterFormResource(&TGatedModule::StaticClass(), {});
  UnRegisterClass(&TGatedModule::StaticClass());
}

TEST_F(ClassResourceTest, ReadingAgainIsRefusedForComponentsThatExistAndNothingBelowTheAncestorAnswersFalse) {
  // From its class chain's resources the module now owns Timer and Extra.
  auto module = TComponent::Create<TDerivedModule>();
  // With the module's own class as the ancestor there is nothing below it to read, so the call
  // answers false.
  EXPECT_FALSE(InitInheritedComponent(module.get(), &TDerivedModule::StaticClass()));
  // With TDataModule as the ancestor, the resources would be read again into components that
  // already exist. That is refused with EReadError, and the count stays 2 with csLoading clear.
  EXPECT_THROW(InitInheritedComponent(module.get(), &TDataModule::StaticClass()), EReadError);
  EXPECT_EQ(module->ComponentCount(), 2);
  EXPECT_FALSE(module->ComponentState().Contains(csLoading));
}

}  // namespace
}  // namespace korvella::test
