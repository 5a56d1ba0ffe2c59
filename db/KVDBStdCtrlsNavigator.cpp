// The record navigator (see KVDBStdCtrlsNavigator.h).
#include "db/KVDBStdCtrlsNavigator.h"

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVServer.h"
#include "db/KVDBCommon.h"
#include "db/KVDBStdCtrls.h"
#include "platform/data/DB.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Built-in picture URLs are this prefix, the button's ImageName, an optional "Disabled" and
// ".gif". For Next that gives "/gfx/DBNav_Next.gif" when enabled and "/gfx/DBNav_NextDisabled.gif"
// when disabled. RegisterNavigatorFiles and ImageSource both build this pattern, so they must
// agree.
constexpr std::string_view kImagePath = "/gfx/DBNav_";
constexpr std::string_view kDisabledSuffix = "Disabled";
constexpr std::string_view kImageExtension = ".gif";
// Format arguments are the image width, the image height and the left offset in pixels. The offset
// is kNetscapeLeft for brNetscape7 and 0 for every other browser.
constexpr std::string_view kImageStyle = "position:relative;width:%d;height:%d;left:%dpx;top:0px;";
// Format arguments are the button's width and height, each the image size plus kButtonMargin.
constexpr std::string_view kButtonStyle = "width:%d;height:%d;padding-left:0px;padding-top:0px;";
// Added to both image dimensions for the cell and the button; the default 24x24 image gives a
// 30x30 cell and button.
constexpr int kButtonMargin = 6;
constexpr int kNetscapeLeft = -2;
// Size a new navigator reports through DefaultSize.
constexpr int kInitialWidth = 250;
constexpr int kInitialHeight = 28;
// Element name of the navigator's asynchronous reply.
constexpr std::string_view kAsyncType = "KVDBNAVIGATOR";

// What a button is called, whether it validates before submitting, and its built-in pictures (resource names in
// their historical case).
struct TButtonInfo {
  // The button this entry describes; it also equals the entry's index in kButtons.
  TNavigateBtn Button;
  std::string_view ImageName;
  // Sets DoSubmitValidation while the button's submit script is built. Delete, Cancel and Refresh
  // submit without validation.
  bool Validates;
  // Name of the built-in enabled picture; the disabled picture's name adds kDisabledSuffix.
  std::string_view Resource;
};
// Info indexes this table by the TNavigateBtn value, so entries must stay in enum order (Insert
// and Delete before Edit), not in render order.
constexpr TButtonInfo kButtons[] = {
    {nbFirst, "First", true, "KV_GFX_DBNav_first"},       {nbPrior, "Prior", true, "KV_GFX_DBNav_prior"},
    {nbNext, "Next", true, "KV_GFX_DBNav_next"},          {nbLast, "Last", true, "KV_GFX_DBNav_last"},
    {nbInsert, "Insert", true, "KV_GFX_DBNav_insert"},    {nbDelete, "Delete", false, "KV_GFX_DBNav_delete"},
    {nbEdit, "Edit", true, "KV_GFX_DBNav_edit"},          {nbPost, "Post", true, "KV_GFX_DBNav_post"},
    {nbCancel, "Cancel", false, "KV_GFX_DBNav_Cancel"},   {nbRefresh, "Refresh", false, "KV_GFX_DBNav_refresh"},
};
// The order the buttons are rendered in.
constexpr TNavigateBtn kRenderOrder[] = {nbFirst, nbPrior, nbNext, nbLast,   nbEdit,
                                         nbInsert, nbDelete, nbPost, nbCancel, nbRefresh};

// Looks a button's entry up by its enum value; the table's order is the only mapping.
const TButtonInfo& Info(TNavigateBtn AButton) { return kButtons[static_cast<std::size_t>(AButton)]; }

// Sets the navigator's confirmation and validation for one button's script and puts them back afterwards.
class TSubmitSettings {
 public:
  // Saves the control's current confirmation and validation flag before installing the button's
  // values.
  TSubmitSettings(TKVCustomControl* AControl, const std::string& AConfirmation, bool AValidate)
      : FControl(AControl), FConfirmation(AControl->GetConfirmation()), FValidate(AControl->DoSubmitValidation) {
    AControl->SetConfirmation(AConfirmation);
    AControl->DoSubmitValidation = AValidate;
  }
  // Restores the saved values, so a scoped instance changes the control only while SubmitHandler
  // builds one button's script.
  ~TSubmitSettings() {
    FControl->SetConfirmation(FConfirmation);
    FControl->DoSubmitValidation = FValidate;
  }
  // Copying is deleted so that only one object restores the saved settings.
  TSubmitSettings(const TSubmitSettings&) = delete;
  TSubmitSettings& operator=(const TSubmitSettings&) = delete;

 private:
  TKVCustomControl* FControl;
  std::string FConfirmation;
  bool FValidate;
};

}  // namespace

// Maps each button's two resource names (enabled and disabled) to the URLs ImageSource produces,
// which gives twenty files for ten buttons.
void RegisterNavigatorFiles() {
  RegisterRuntimeResources();
  for (const TButtonInfo& button : kButtons) {
    const std::string path = std::string(kImagePath) + std::string(button.ImageName);
    TKVServer::AddInternalFile(std::string(button.Resource), path + std::string(kImageExtension));
    TKVServer::AddInternalFile(std::string(button.Resource) + std::string(kDisabledSuffix),
                               path + std::string(kDisabledSuffix) + std::string(kImageExtension));
  }
}

// ---- TKVDBNavConfirmations ------------------------------------------------------------------------------------------

TKVDBNavConfirmations::TKVDBNavConfirmations(bool ADesignMode) {
  // Outside design mode all ten texts stay empty, so no button asks before submitting.
  if (!ADesignMode) return;
  Delete = RSDeleteMessage;
  Post = RSUpdateMessage;
  Cancel = RSCancelMessage;
}

TKVDBNavConfirmations::TKVDBNavConfirmations(std::string AFirst, std::string APrior, std::string ANext,
                                             std::string ALast, std::string AEdit, std::string AInsert,
                                             std::string ADelete, std::string APost, std::string ACancel,
                                             std::string ARefresh)
    : First(std::move(AFirst)), Prior(std::move(APrior)), Next(std::move(ANext)), Last(std::move(ALast)),
      Edit(std::move(AEdit)), Insert(std::move(AInsert)), Delete(std::move(ADelete)), Post(std::move(APost)),
      Cancel(std::move(ACancel)), Refresh(std::move(ARefresh)) {}

// The array follows the enum order (Insert, Delete, Edit), not the fields' declaration order,
// because the enum value is the index.
const std::string& TKVDBNavConfirmations::Of(TNavigateBtn AButton) const {
  const std::string* texts[] = {&First, &Prior, &Next, &Last, &Insert, &Delete, &Edit, &Post, &Cancel, &Refresh};
  return *texts[static_cast<std::size_t>(AButton)];
}

void TKVDBNavConfirmations::AssignTo(TPersistent* Dest) const {
  auto* other = ObjectAs<TKVDBNavConfirmations>(Dest);
  // A destination of another class falls back to the base class's assignment.
  if (other == nullptr) return inherited::AssignTo(Dest);
  other->First = First;
  other->Prior = Prior;
  other->Next = Next;
  other->Last = Last;
  other->Edit = Edit;
  other->Insert = Insert;
  other->Delete = Delete;
  other->Post = Post;
  other->Cancel = Cancel;
  other->Refresh = Refresh;
}

// ---- TKVDBNavImages -------------------------------------------------------------------------------------------------

void TKVDBNavImages::AssignTo(TPersistent* Dest) const {
  auto* other = ObjectAs<TKVDBNavImages>(Dest);
  if (other == nullptr) return inherited::AssignTo(Dest);
  // Copies each of the twenty references into the destination's own objects, leaving the
  // destination's array in place.
  for (std::size_t i = 0; i < FImages.size(); ++i) other->FImages[i].Assign(&FImages[i]);
}

// ---- TKVDBNavigator -------------------------------------------------------------------------------------------------

struct TKVDBNavigator::TDataState {
  // The defaults describe an inactive, empty data set, so a state read without a usable data
  // source enables no button.
  bool Active = false;
  bool AtStart = false;
  bool AtEnd = false;
  bool CanModify = false;
  bool Editing = false;
  bool Empty = true;
};

TKVDBNavigator::TKVDefaultSize TKVDBNavigator::DefaultSize() const { return {kInitialWidth, kInitialHeight}; }

void TKVDBNavigator::InitControl() {
  inherited::InitControl();
  FDataLink = std::make_unique<TKVDataLink>(this);
  // The design-mode texts apply only to a navigator created in the designer. A navigator being
  // read from a form file is excluded, and so is any navigator created at run time.
  const bool designing = Owner() != nullptr && Owner()->ComponentState().Contains(csDesigning) &&
                         !Owner()->ComponentState().Contains(csReading);
  FConfirmations = std::make_unique<TKVDBNavConfirmations>(designing);
  FImages = std::make_unique<TKVDBNavImages>(this);
  // A new navigator starts with all ten buttons visible and 24-pixel pictures.
  FVisibleButtons = kAllNavigateButtons;
  ImageHeight = 24;
  ImageWidth = 24;
}

// Releases the owned confirmations, images and data link before the base class's disposal; the
// data source is not owned and is only forgotten.
void TKVDBNavigator::Dispose(bool Freeing) {
  FConfirmations.reset();
  FImages.reset();
  FDataLink.reset();
  FDataSource = nullptr;
  inherited::Dispose(Freeing);
}

void TKVDBNavigator::SetConfirmations(const TKVDBNavConfirmations* AValue) { FConfirmations->Assign(AValue); }

void TKVDBNavigator::SetDBNavImages(const TKVDBNavImages* AValue) { FImages->Assign(AValue); }

void TKVDBNavigator::SetDataSource(TDataSource* AValue) {
  // Assigning the same data source again changes nothing and keeps the free-notification
  // registration balanced.
  if (AValue == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveFreeNotification(this);
  FDataSource = AValue;
  if (FDataSource != nullptr) FDataSource->FreeNotification(this);
  // The data link is null after Dispose, so only a live navigator forwards the data source to it.
  if (FDataLink) FDataLink->SetDataSource(AValue);
}

void TKVDBNavigator::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // When the bound data source is freed, the navigator detaches so that it holds no pointer to a
  // freed data source.
  if (AOperation == opRemove && AComponent == FDataSource) SetDataSource(nullptr);
}

void TKVDBNavigator::SetVisibleButtons(TButtonSet AValue) {
  FVisibleButtons = AValue;
  // An empty set hides the navigator; a non-empty set leaves the visibility as it was and never
  // shows a hidden navigator again.
  set_Visible(get_Visible() && !AValue.Empty());
  Invalidate();
}

void TKVDBNavigator::SetOrientation(TKVOrientation AValue) {
  FOrientation = AValue;
  Invalidate();
}

std::string TKVDBNavigator::ButtonName(TNavigateBtn AButton) {
  // Indexed by the enum value, in the same order as kButtons.
  static const std::string* const names[] = {&RSbtnNameFirst,  &RSbtnNamePrior,  &RSbtnNameNext, &RSbtnNameLast,
                                             &RSbtnNameInsert, &RSbtnNameDelete, &RSbtnNameEdit, &RSbtnNamePost,
                                             &RSbtnNameCancel, &RSbtnNameRefresh};
  return *names[static_cast<std::size_t>(AButton)];
}

TKVDBNavigator::TDataState TKVDBNavigator::ReadState() const {
  TDataState state;
  // When CheckDataSource fails, the default state is returned and every button counts as disabled.
  if (!CheckDataSource(FDataSource)) return state;
  TDataSet* dataSet = FDataSource->DataSet();
  state.Active = true;
  // The flags alone miss a move onto the first or last record that did not try to go beyond it (Prior from the
  // second record, a jump to a record number): the position tells.
  state.AtStart = dataSet->Bof() || dataSet->RecNo() <= 1;
  // With five records on the fifth, RecNo 5 >= RecordCount 5 marks the end even while Eof is still
  // false. An empty data set also counts as at the end.
  state.AtEnd = dataSet->Eof() || dataSet->RecNo() >= dataSet->RecordCount();
  state.CanModify = dataSet->CanModify();
  state.Editing = InEditMode(dataSet);
  state.Empty = dataSet->IsEmpty();
  return state;
}

namespace {

// Gives the enabling rules for one button. Navigation needs only a position, edit-type buttons
// need a modifiable data set, and Post and Cancel need an edit in progress.
bool EnabledIn(TNavigateBtn AButton, bool AActive, bool AAtStart, bool AAtEnd, bool ACanModify, bool AEditing,
               bool AEmpty) {
  if (!AActive) return false;
  switch (AButton) {
    case nbFirst:
    case nbPrior: return !AAtStart;
    case nbNext:
    case nbLast: return !AAtEnd;
    case nbEdit:
    case nbInsert:
    // Refresh is grouped with Edit and Insert: it is disabled while a record is being edited.
    case nbRefresh: return ACanModify && !AEditing;
    case nbDelete: return ACanModify && !AEditing && !AEmpty;
    case nbPost:
    case nbCancel: return ACanModify && AEditing;
  }
  // Reached only by a value outside the enum.
  return false;
}

}  // namespace

bool TKVDBNavigator::ButtonEnabled(TNavigateBtn AButton) const {
  const TDataState s = ReadState();
  return EnabledIn(AButton, s.Active, s.AtStart, s.AtEnd, s.CanModify, s.Editing, s.Empty);
}

std::string TKVDBNavigator::ImageSource(TKVCompContext* AContext, TNavigateBtn AButton, bool AEnabled) const {
  const IKVControllerSettings* settings = ServerControllerSettings();
  // A custom picture resolves against the server's files URL, or an empty base when there are no
  // controller settings. An empty result falls back to the built-in picture.
  const std::string custom =
      FImages->Image(AButton, AEnabled)->Location(settings != nullptr ? settings->GetFilesURL() : std::string());
  if (!custom.empty()) return custom;
  return InternalURLBase(AContext) + std::string(kImagePath) + std::string(Info(AButton).ImageName) +
         (AEnabled ? "" : std::string(kDisabledSuffix)) + std::string(kImageExtension);
}

// ARow carries the current row between calls. Horizontal navigators put every button in the first
// row; vertical ones start a new row for each button.
void TKVDBNavigator::RenderButton(TKVCompContext* AContext, TKVHTMLTag* ATable, TKVHTMLTag*& ARow,
                                  TNavigateBtn AButton, const TDataState& AState) {
  const bool enabled =
      EnabledIn(AButton, AState.Active, AState.AtStart, AState.AtEnd, AState.CanModify, AState.Editing, AState.Empty);
  // Records what this rendering offered; Offers later checks a posted button against this set.
  if (enabled) FOfferedButtons.Include(AButton);
  const std::string name = ButtonName(AButton);
  if (ARow == nullptr || FOrientation == orVertical) ARow = ATable->GetContents().AddTag("TR");
  TKVHTMLTag* cell = ARow->GetContents().AddTag("TD");
  cell->AddIntegerParam("width", ImageWidth + kButtonMargin);
  cell->AddIntegerParam("height", ImageHeight + kButtonMargin);
  TKVHTMLTag* button = cell->GetContents().AddTag("BUTTON");
  button->AddStringParam("style",
                         Format(std::string(kButtonStyle), {ImageWidth + kButtonMargin, ImageHeight + kButtonMargin}));
  if (enabled) {
    // Only an enabled button gets a click script, built with the button's own confirmation and
    // validation flag; a disabled button has no OnClick.
    const TSubmitSettings settings(this, FConfirmations->Of(AButton), Info(AButton).Validates);
    button->AddStringParam("OnClick", EscapeHTMLQuotedAttribute(SubmitHandler(name, "", false)));
  }
  const bool netscape = RenderBrowser(AContext) == brNetscape7;
  TKVHTMLTag* image = button->GetContents().AddTag("IMG");
  image->AddStringParam("SRC", EscapeHTMLQuotedAttribute(ImageSource(AContext, AButton, enabled)));
  image->AddStringParam("ALT", name);
  image->AddIntegerParam("BORDER", 0);
  image->AddStringParam("style", Format(std::string(kImageStyle),
                                        {ImageWidth, ImageHeight, netscape ? kNetscapeLeft : 0}));
  if (ShowHint()) button->AddStringParam("title", EscapeHTMLQuotedAttribute(name));
}

TOwned<TKVHTMLTag> TKVDBNavigator::RenderButtons(TKVCompContext* AContext, TKVHTMLTag*& ATable) {
  // Each rendering starts a fresh offered set and marks the navigator as rendered, so a later post
  // is judged against this rendering only.
  FOfferedButtons = {};
  FRendered = true;
  TOwned<TKVHTMLTag> span = TKVHTMLTag::Create("SPAN");
  ATable = span->GetContents().AddTag("TABLE");
  ATable->AddIntegerParam("cellspacing", 0);
  ATable->AddIntegerParam("border", 0);
  ATable->AddIntegerParam("cellpadding", 0);
  // The state is read once, so every button in one rendering sees the same data set state.
  const TDataState state = ReadState();
  TKVHTMLTag* row = nullptr;
  for (const TNavigateBtn button : kRenderOrder)
    if (FVisibleButtons.Contains(button)) RenderButton(AContext, ATable, row, button, state);
  // No visible button leaves row null; the caller gets null and the created SPAN is discarded.
  if (row == nullptr) return nullptr;
  return span;
}

TOwned<TKVHTMLTag> TKVDBNavigator::RenderHTML(TKVCompContext* AContext) {
  // In the designer only an empty SPAN is produced, which neither reads the data set nor changes
  // the offered buttons.
  if (ComponentState().Contains(csDesigning)) return TKVHTMLTag::Create("SPAN");
  TKVHTMLTag* table = nullptr;
  return RenderButtons(AContext, table);
}

TOwned<TKVXMLTag> TKVDBNavigator::RenderAsync(TKVCompContext* AContext) {
  TOwned<TKVXMLTag> tag = NewAsyncElement(kAsyncType);
  TKVHTMLTag* table = nullptr;
  const TOwned<TKVHTMLTag> span = RenderButtons(AContext, table);
  // Sends only the table's markup as innerHTML, because the element already stands in for the
  // SPAN. The table pointer is only used when a SPAN came back.
  RenderAsyncPropertyAsString("innerHTML", tag.get(), span ? table->Render() : std::string());
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

void TKVDBNavigator::Perform(TNavigateBtn AButton) {
  // Relies on Submit having checked the data source first.
  TDataSet* dataSet = FDataSource->DataSet();
  // Captured once before the switch, so postFirst and cancelFirst act on the edit the posted
  // fields may have started.
  const bool editing = InEditMode(dataSet);
  const auto postFirst = [&] {
    if (editing) dataSet->Post();
  };
  const auto cancelFirst = [&] {
    if (editing) dataSet->Cancel();
  };
  TNotifyEvent* event = nullptr;
  switch (AButton) {
    case nbFirst: postFirst(); dataSet->First(); event = &OnFirst; break;
    case nbPrior: postFirst(); dataSet->Prior(); event = &OnPrior; break;
    case nbNext: postFirst(); dataSet->Next(); event = &OnNext; break;
    case nbLast: postFirst(); dataSet->Last(); event = &OnLast; break;
    case nbEdit: postFirst(); dataSet->Edit(); event = &OnEdit; break;
    case nbInsert: postFirst(); dataSet->Insert(); event = &OnInsert; break;
    case nbDelete: cancelFirst(); dataSet->Delete(); event = &OnDelete; break;
    // Post and Cancel act on the edit itself and need no preparatory step.
    case nbPost: dataSet->Post(); event = &OnPost; break;
    case nbCancel: dataSet->Cancel(); event = &OnCancel; break;
    case nbRefresh: cancelFirst(); dataSet->Refresh(); event = &OnRefresh; break;
  }
  // The event is raised only after the data-set operation succeeded and only if a handler is
  // assigned.
  if (event != nullptr && *event) (*event)(this);
}

bool TKVDBNavigator::Offers(TNavigateBtn AButton) const {
  // Judged as the page showed it: the posted fields may have started an edit since (which the button's operation
  // posts or cancels first), but a button the page did not offer changes nothing. A navigator no page showed has
  // only the data set's state to go by.
  return FRendered ? FOfferedButtons.Contains(AButton) : ButtonEnabled(AButton);
}

void TKVDBNavigator::Submit(const std::string& AParam) {
  // The base submit runs and a repaint is requested before any check, so even an ignored or
  // invalid post repaints the control.
  TKVCustomControl::Submit(AParam);
  RepaintControl();
  if (!CheckDataSource(FDataSource)) return;
  for (const TButtonInfo& info : kButtons) {
    // Matches names without regard to case, so "next" selects Next.
    if (!SameText(AParam, ButtonName(info.Button))) continue;
    // A hidden navigator, a hidden button or a button not offered ends the submit silently.
    if (!get_Visible() || !FVisibleButtons.Contains(info.Button) || !Offers(info.Button)) return;
    return Perform(info.Button);
  }
  // Reached only when AParam names none of the ten buttons.
  throw Exception(Format(RSInvalidResponse, {AParam}));
}

void InitializeKVDBNavigator() {
  // Registers the class so that form files can create navigators, then registers the pictures.
  RegisterClass(&TKVDBNavigator::StaticClass());
  RegisterNavigatorFiles();
}

void FinalizeKVDBNavigator() { UnRegisterClass(&TKVDBNavigator::StaticClass()); }

}  // namespace korvella
