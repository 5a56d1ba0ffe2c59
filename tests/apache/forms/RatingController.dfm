object RatingController: TRatingController
  AppName = 'KorvellaRating'
end
