object ForgottenFieldForm: TForgottenFieldForm
  Width = 320
  Height = 200
  object NameLabel: TKVLabel
    Left = 16
    Top = 16
    Caption = 'Name'
  end
  object NameEdit: TKVEdit
    Left = 80
    Top = 16
  end
  object SaveButton: TKVButton
    Left = 80
    Top = 48
    Caption = 'Save'
  end
end
