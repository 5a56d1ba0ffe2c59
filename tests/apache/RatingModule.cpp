// A second application built as an Apache httpd module, from the test tree: one form with the star rating of
// examples/contacts, a label that says what the rating's handler was given, and a note whose change makes the next
// callback a post of the page's fields. It registers its units when Apache loads it, as a generated extension does.
// tests/apache/run loads it beside the demonstration's module (where it must be refused, the demonstration going on)
// and alone (where its page is rated by callbacks sent as GET and as POST).
#include <string>

#include "KVFormFiles.h"
#include "Lib/controls/KVCompEdit.h"
#include "Lib/controls/KVCompLabel.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/server/KVServerControllerBase.h"
#include "StarRating.h"
#include "host/apache/KVInitISAPI.h"
#include "platform/classes/FormReader.h"

namespace korvella::rating {

class TRatingController : public TKVServerControllerBase {
 public:
  KV_CLASS(TRatingController, TKVServerControllerBase)
};

class TRatingForm : public TKVAppForm {
 public:
  KV_CLASS(TRatingForm, TKVAppForm)
  contacts::TStarRating* Rating = nullptr;
  TKVLabel* RatingLabel = nullptr;
  KV_PUBLISHED_FIELD(Rating)
  KV_PUBLISHED_FIELD(RatingLabel)

  // The stars the click left, the click's own parameter, and what a framework field named in the callback's
  // address would have carried had it been taken as a parameter.
  void RatingAsyncClick(TObject* /*Sender*/, TStringList* AParams) {
    RatingLabel->SetCaption("Rated " + std::to_string(Rating->Stars) + " of 5; value " + AParams->Values("value") +
                            "; KV_Probe [" + AParams->Values("KV_Probe") + "]");
  }
  KV_PUBLISHED_METHOD(RatingAsyncClick)
};

namespace {

void RegisterRatingApplication() {
  RegisterClass(&contacts::TStarRating::StaticClass());
  RegisterFormClass<TRatingController>(formfiles::RatingController);
  RegisterFormClass<TRatingForm>(formfiles::RatingForm);
  TKVServerControllerBase::SetServerControllerClass(&TRatingController::StaticClass());
  TKVAppForm::SetAsMainForm(&TRatingForm::StaticClass());
}
const bool kRegistered = (RegisterRatingApplication(), true);

void StartRating() { KVRun(); }

}  // namespace

}  // namespace korvella::rating

KV_EXTENSION_MODULE(korvella_rating_module, korvella::rating::StartRating)
