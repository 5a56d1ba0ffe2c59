// Small component classes shared by the component-model and form-resource tests and the reader's fuzz target:
// a control with one property of every streamed kind and a form that publishes fields and handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace korvella::test {

KV_ENUM(TTestAlign, taNone, taLeft, taRight, taClient)
KV_ENUM(TTestStyle, tsBold, tsItalic, tsUnderline)
using TTestStyles = TSet<TTestStyle>;

// Live instances of the test controls, to show that nothing half-built survives a failed read.
inline int gLiveControls = 0;
// Loaded calls in order: the component's name, and for controls "->" and the buddy it saw.
inline std::vector<std::string> gLoaded;

class TTestFont : public TPersistent {
 public:
  KV_CLASS(TTestFont, TPersistent)
  int Size = 8;
  std::string Name = "Arial";
  TTestStyles Style;
  KV_PUBLISHED_VAR(Size)
  KV_PUBLISHED_VAR(Name)
  KV_PUBLISHED_VAR(Style)
};

class TTestItem : public TCollectionItem {
 public:
  KV_CLASS(TTestItem, TCollectionItem)
  std::string Caption;
  int Width = 0;
  KV_PUBLISHED_VAR(Caption)
  KV_PUBLISHED_VAR(Width)
};

class TTestControl : public TComponent {
 public:
  KV_CLASS(TTestControl, TComponent)
  TTestControl() { ++gLiveControls; }
  ~TTestControl() override { --gLiveControls; }

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  TTestFont* GetFont() const { return FFont.get(); }

  int Width = 0;
  bool Visible = true;
  TTestAlign Align = taNone;
  double Ratio = 0;
  TDateTime Stamp = 0;
  TTestControl* Buddy = nullptr;
  std::vector<std::uint8_t> Data;
  std::unique_ptr<TStringList> Lines;
  std::unique_ptr<TCollection> Items;
  TNotifyEvent OnClick;
  std::function<void(TObject* Sender, int& Value)> OnChange;

  KV_PUBLISHED_PROP(Caption, GetCaption, SetCaption)
  KV_PUBLISHED_VAR(Width)
  KV_PUBLISHED_VAR(Visible)
  KV_PUBLISHED_VAR(Align)
  KV_PUBLISHED_VAR(Ratio)
  KV_PUBLISHED_DATETIME(Stamp, Stamp, Stamp)
  KV_PUBLISHED_READONLY(Font, GetFont)
  KV_PUBLISHED_VAR(Buddy)
  KV_PUBLISHED_VAR(Data)
  KV_PUBLISHED_READONLY(Lines, Lines)
  KV_PUBLISHED_READONLY(Items, Items)
  KV_PUBLISHED_VAR(OnClick)
  KV_PUBLISHED_VAR(OnChange)

 protected:
  void InitControl() override {
    inherited::InitControl();
    FFont = std::make_unique<TTestFont>();
    Lines = std::make_unique<TStringList>();
    Items = std::make_unique<TCollection>(&TTestItem::StaticClass(), this);
  }
  void Loaded() override {
    inherited::Loaded();
    gLoaded.push_back(Name() + "->" + (Buddy != nullptr ? Buddy->Name() : "nil"));
  }

 private:
  std::string FCaption;
  std::unique_ptr<TTestFont> FFont;
};

class TTestLabel : public TComponent {
 public:
  KV_CLASS(TTestLabel, TComponent)
};

// A control that refuses to be built, for the clean-up of a failed read.
class TTestBroken : public TTestControl {
 public:
  KV_CLASS(TTestBroken, TTestControl)
 protected:
  void InitControl() override {
    inherited::InitControl();
    throw EComponentError("broken on purpose");
  }
};

class TTestForm : public TComponent {
 public:
  KV_CLASS(TTestForm, TComponent)
  TTestControl* OkButton = nullptr;
  TTestControl* NameEdit = nullptr;
  KV_PUBLISHED_FIELD(OkButton)
  KV_PUBLISHED_FIELD(NameEdit)

  void OkButtonClick(TObject* Sender) { Clicks.push_back(Sender); }
  void ValueChanged(TObject* /*Sender*/, int& Value) { Value *= 2; }
  KV_PUBLISHED_METHOD(OkButtonClick)
  KV_PUBLISHED_METHOD(ValueChanged)

  std::vector<TObject*> Clicks;

 protected:
  void Loaded() override {
    inherited::Loaded();
    gLoaded.push_back(Name());
  }
};

// The classes a resource may name in the tests.
inline std::initializer_list<TClass> TestClasses() {
  static const std::initializer_list<TClass> list = {
      &TTestControl::StaticClass(), &TTestLabel::StaticClass(), &TTestForm::StaticClass(),
      &TTestBroken::StaticClass(), &TTestFont::StaticClass()};
  return list;
}

}  // namespace korvella::test
