// The record navigator: a row of up to ten image buttons that move through the records of a data source and edit,
// insert, delete, post, cancel and refresh them. An enabled button submits the form with its name; the submit
// performs the data-set operation and raises the matching event.
//
// Which buttons are enabled follows the data set's state at render time: First and Prior are off on the first record
// and Next and Last on the last, however the data set got there. The navigator takes part in asynchronous replies
// (its buttons sent again as inner markup), so that its buttons follow the data set after a callback too. A posted
// button runs when the page offered it (it was rendered enabled), whatever the posted fields did to the data set
// meanwhile: a bound control that started an edit makes Insert or Edit post first, and Delete or Refresh cancel
// first. A button the page did not offer (hidden, or disabled when it was rendered) does nothing when a forged post
// names it. A navigator that was never rendered (a test session's, which shows no page) judges a button by the data
// set's state instead.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVControl.h"
#include "db/KVDBStdCtrls.h"
#include "platform/data/DB.h"
#include "platform/rtl/Sets.h"

namespace korvella {

class TKVDBNavigator;

KV_ENUM(TNavigateBtn, nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh)
using TButtonSet = TSet<TNavigateBtn, 16>;
KV_ENUM(TKVOrientation, orHorizontal, orVertical)

inline constexpr TButtonSet kAllNavigateButtons{nbFirst, nbPrior,  nbNext, nbLast,   nbInsert,
                                                nbDelete, nbEdit, nbPost, nbCancel, nbRefresh};

// The question each button asks before it submits; empty asks nothing.
class TKVDBNavConfirmations : public TPersistent {
 public:
  KV_CLASS(TKVDBNavConfirmations, TPersistent)
  TKVDBNavConfirmations() = default;
  // In design mode Delete, Post and Cancel start with the message table's questions; otherwise all are empty.
  explicit TKVDBNavConfirmations(bool ADesignMode);
  TKVDBNavConfirmations(std::string AFirst, std::string APrior, std::string ANext, std::string ALast,
                        std::string AEdit, std::string AInsert, std::string ADelete, std::string APost,
                        std::string ACancel, std::string ARefresh);

  std::string First, Prior, Next, Last, Edit, Insert, Delete, Post, Cancel, Refresh;
  // The text of AButton.
  const std::string& Of(TNavigateBtn AButton) const;

  KV_PUBLISHED_VAR(First)
  KV_PUBLISHED_VAR(Prior)
  KV_PUBLISHED_VAR(Next)
  KV_PUBLISHED_VAR(Last)
  KV_PUBLISHED_VAR(Edit)
  KV_PUBLISHED_VAR(Insert)
  KV_PUBLISHED_VAR(Delete)
  KV_PUBLISHED_VAR(Post)
  KV_PUBLISHED_VAR(Cancel)
  KV_PUBLISHED_VAR(Refresh)

 protected:
  void AssignTo(TPersistent* Dest) const override;
};

// Custom pictures of the buttons: per button one for the enabled and one for the disabled state. An empty reference
// leaves the built-in picture.
class TKVDBNavImages : public TPersistent {
 public:
  KV_CLASS(TKVDBNavImages, TPersistent)
  TKVDBNavImages() = default;
  explicit TKVDBNavImages(TKVDBNavigator* ANavigator) : FNavigator(ANavigator) {}

  TKVFileReference* Image(TNavigateBtn AButton, bool AEnabled) const {
    return &FImages[static_cast<std::size_t>(AButton) * 2 + (AEnabled ? 0 : 1)];
  }
  void SetImage(TNavigateBtn AButton, bool AEnabled, const TKVFileReference* AValue) {
    Image(AButton, AEnabled)->Assign(AValue);
  }
  TKVDBNavigator* Navigator() const noexcept { return FNavigator; }

#define KV_NAV_IMAGE(Name, Button)                                                                  \
  TKVFileReference* Name##_Enabled() const { return Image(Button, true); }                          \
  void Set##Name##_Enabled(const TKVFileReference* AValue) { SetImage(Button, true, AValue); }      \
  TKVFileReference* Name##_Disabled() const { return Image(Button, false); }                        \
  void Set##Name##_Disabled(const TKVFileReference* AValue) { SetImage(Button, false, AValue); }
  KV_NAV_IMAGE(First, nbFirst)
  KV_NAV_IMAGE(Prior, nbPrior)
  KV_NAV_IMAGE(Next, nbNext)
  KV_NAV_IMAGE(Last, nbLast)
  KV_NAV_IMAGE(Edit, nbEdit)
  KV_NAV_IMAGE(Insert, nbInsert)
  KV_NAV_IMAGE(Delete, nbDelete)
  KV_NAV_IMAGE(Post, nbPost)
  KV_NAV_IMAGE(Cancel, nbCancel)
  KV_NAV_IMAGE(Refresh, nbRefresh)
#undef KV_NAV_IMAGE

  KV_PUBLISHED_READONLY(First_Enabled, First_Enabled)
  KV_PUBLISHED_READONLY(First_Disabled, First_Disabled)
  KV_PUBLISHED_READONLY(Prior_Enabled, Prior_Enabled)
  KV_PUBLISHED_READONLY(Prior_Disabled, Prior_Disabled)
  KV_PUBLISHED_READONLY(Next_Enabled, Next_Enabled)
  KV_PUBLISHED_READONLY(Next_Disabled, Next_Disabled)
  KV_PUBLISHED_READONLY(Last_Enabled, Last_Enabled)
  KV_PUBLISHED_READONLY(Last_Disabled, Last_Disabled)
  KV_PUBLISHED_READONLY(Edit_Enabled, Edit_Enabled)
  KV_PUBLISHED_READONLY(Edit_Disabled, Edit_Disabled)
  KV_PUBLISHED_READONLY(Insert_Enabled, Insert_Enabled)
  KV_PUBLISHED_READONLY(Insert_Disabled, Insert_Disabled)
  KV_PUBLISHED_READONLY(Delete_Enabled, Delete_Enabled)
  KV_PUBLISHED_READONLY(Delete_Disabled, Delete_Disabled)
  KV_PUBLISHED_READONLY(Post_Enabled, Post_Enabled)
  KV_PUBLISHED_READONLY(Post_Disabled, Post_Disabled)
  KV_PUBLISHED_READONLY(Cancel_Enabled, Cancel_Enabled)
  KV_PUBLISHED_READONLY(Cancel_Disabled, Cancel_Disabled)
  KV_PUBLISHED_READONLY(Refresh_Enabled, Refresh_Enabled)
  KV_PUBLISHED_READONLY(Refresh_Disabled, Refresh_Disabled)

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  TKVDBNavigator* FNavigator = nullptr;
  // Enabled and disabled picture of each button, in button order; references are settings filled in place.
  mutable std::array<TKVFileReference, 20> FImages;
};

class TKVDBNavigator : public TKVCustomControl, public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVDBNavigator, TKVCustomControl)
  int ImageHeight = 24;
  int ImageWidth = 24;
  TNotifyEvent OnFirst, OnPrior, OnNext, OnLast, OnEdit, OnInsert, OnDelete, OnPost, OnCancel, OnRefresh;

  TKVDBNavConfirmations* Confirmations() const noexcept { return FConfirmations.get(); }
  // Replaces the owned texts by a copy of AValue's.
  void SetConfirmations(const TKVDBNavConfirmations* AValue);
  TKVDBNavImages* CustomImages() const noexcept { return FImages.get(); }
  void SetDBNavImages(const TKVDBNavImages* AValue);
  TDataSource* DataSource() const noexcept { return FDataSource; }
  void SetDataSource(TDataSource* AValue);
  TButtonSet VisibleButtons() const noexcept { return FVisibleButtons; }
  // An empty set hides the navigator.
  void SetVisibleButtons(TButtonSet AValue);
  TKVOrientation Orientation() const noexcept { return FOrientation; }
  void SetOrientation(TKVOrientation AValue);

  // Whether AButton is enabled in the data set's present state.
  bool ButtonEnabled(TNavigateBtn AButton) const;
  // The buttons the last rendering offered (rendered enabled); none before the first.
  TButtonSet OfferedButtons() const noexcept { return FOfferedButtons; }
  // Whether the buttons were ever rendered (for a page or an asynchronous reply).
  bool Rendered() const noexcept { return FRendered; }
  // The button's name ("First" ... "Refresh"): its submit parameter, picture text and hint.
  static std::string ButtonName(TNavigateBtn AButton);

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The element "KVDBNAVIGATOR" whose inner markup is the buttons' table as the data set's state now enables them,
  // and the common properties.
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // Runs the operation of the button named AParam (ignoring case) and raises its event; a name of no button raises
  // "%s is not a valid response.", a button the last rendering did not offer (the data set's state does not allow,
  // when it was never rendered) does nothing.
  void Submit(const std::string& AParam) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  KV_PUBLISHED_READONLY(Confirmations, Confirmations)
  KV_PUBLISHED_PROP(DataSource, DataSource, SetDataSource)
  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_VAR(ImageHeight)
  KV_PUBLISHED_VAR(ImageWidth)
  KV_PUBLISHED_PROP(VisibleButtons, VisibleButtons, SetVisibleButtons)
  KV_PUBLISHED_READONLY(CustomImages, CustomImages)
  KV_PUBLISHED_PROP(Orientation, Orientation, SetOrientation)
  KV_PUBLISHED_VAR(OnFirst)
  KV_PUBLISHED_VAR(OnPrior)
  KV_PUBLISHED_VAR(OnNext)
  KV_PUBLISHED_VAR(OnLast)
  KV_PUBLISHED_VAR(OnEdit)
  KV_PUBLISHED_VAR(OnInsert)
  KV_PUBLISHED_VAR(OnDelete)
  KV_PUBLISHED_VAR(OnPost)
  KV_PUBLISHED_VAR(OnCancel)
  KV_PUBLISHED_VAR(OnRefresh)

 protected:
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  void Dispose(bool Freeing) override;

 private:
  struct TDataState;
  TDataState ReadState() const;
  // The SPAN holding the table of the visible buttons, which ATable points at; null when no button is visible.
  // Remembers the buttons it offers.
  TOwned<TKVHTMLTag> RenderButtons(TKVCompContext* AContext, TKVHTMLTag*& ATable);
  void RenderButton(TKVCompContext* AContext, TKVHTMLTag* ATable, TKVHTMLTag*& ARow, TNavigateBtn AButton,
                    const TDataState& AState);
  // Whether a post naming AButton may run it: the page offered it, or, never rendered, the data set allows it.
  bool Offers(TNavigateBtn AButton) const;
  std::string ImageSource(TKVCompContext* AContext, TNavigateBtn AButton, bool AEnabled) const;
  void Perform(TNavigateBtn AButton);

  std::unique_ptr<TKVDBNavConfirmations> FConfirmations;
  std::unique_ptr<TKVDBNavImages> FImages;
  std::unique_ptr<TKVDataLink> FDataLink;
  TDataSource* FDataSource = nullptr;
  TButtonSet FVisibleButtons = kAllNavigateButtons;
  TButtonSet FOfferedButtons;
  bool FRendered = false;
  TKVOrientation FOrientation = orHorizontal;
};

// Registers the twenty built-in button pictures with the server's internal files (the runtime's resources are
// registered first: an application may start the data-bound controls before the host starts the runtime).
void RegisterNavigatorFiles();
// Registers the navigator's class (for form files) and its pictures; called once at start, before or after the
// runtime's own start-up.
void InitializeKVDBNavigator();
void FinalizeKVDBNavigator();

}  // namespace korvella
