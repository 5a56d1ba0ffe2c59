object RatingForm: TRatingForm
  Left = 0
  Top = 0
  Width = 640
  Height = 240
  Title = 'Rating'
  object NoteEdit: TKVEdit
    Left = 16
    Top = 16
    Width = 200
    Height = 21
    TabOrder = 0
  end
  object Rating: TStarRating
    Left = 16
    Top = 56
    Width = 120
    OnAsyncClick = RatingAsyncClick
  end
  object RatingLabel: TKVLabel
    Left = 16
    Top = 96
    Width = 400
    Height = 21
    Caption = 'Not rated'
  end
end
