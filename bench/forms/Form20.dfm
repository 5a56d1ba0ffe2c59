object Form20: TForm20
  Left = 0
  Top = 0
  Width = 640
  Height = 200
  Title = 'Form20'
  object Row1Caption: TKVLabel
    Left = 16
    Top = 16
    Width = 80
    Height = 21
    Caption = 'Field 1'
    ForControl = Row1Edit
  end
  object Row1Edit: TKVEdit
    Left = 100
    Top = 16
    Width = 150
    Height = 21
    TabOrder = 0
    Text = 'value 1'
  end
  object Row1Hint: TKVLabel
    Left = 260
    Top = 16
    Width = 80
    Height = 21
    Caption = 'unchanged'
  end
  object Row1Button: TKVButton
    Left = 350
    Top = 16
    Width = 75
    Height = 25
    Caption = 'Save'
    TabOrder = 1
    OnClick = SaveClick
    OnAsyncClick = SaveAsyncClick
  end
  object Row1Result: TKVLabel
    Left = 440
    Top = 16
    Width = 150
    Height = 21
    Caption = 'not saved'
  end
  object Row2Caption: TKVLabel
    Left = 16
    Top = 48
    Width = 80
    Height = 21
    Caption = 'Field 2'
    ForControl = Row2Edit
  end
  object Row2Edit: TKVEdit
    Left = 100
    Top = 48
    Width = 150
    Height = 21
    TabOrder = 2
    Text = 'value 2'
  end
  object Row2Hint: TKVLabel
    Left = 260
    Top = 48
    Width = 80
    Height = 21
    Caption = 'unchanged'
  end
  object Row2Button: TKVButton
    Left = 350
    Top = 48
    Width = 75
    Height = 25
    Caption = 'Save'
    TabOrder = 3
    OnClick = SaveClick
    OnAsyncClick = SaveAsyncClick
  end
  object Row2Result: TKVLabel
    Left = 440
    Top = 48
    Width = 150
    Height = 21
    Caption = 'not saved'
  end
  object Row3Caption: TKVLabel
    Left = 16
    Top = 80
    Width = 80
    Height = 21
    Caption = 'Field 3'
    ForControl = Row3Edit
  end
  object Row3Edit: TKVEdit
    Left = 100
    Top = 80
    Width = 150
    Height = 21
    TabOrder = 4
    Text = 'value 3'
  end
  object Row3Hint: TKVLabel
    Left = 260
    Top = 80
    Width = 80
    Height = 21
    Caption = 'unchanged'
  end
  object Row3Button: TKVButton
    Left = 350
    Top = 80
    Width = 75
    Height = 25
    Caption = 'Save'
    TabOrder = 5
    OnClick = SaveClick
    OnAsyncClick = SaveAsyncClick
  end
  object Row3Result: TKVLabel
    Left = 440
    Top = 80
    Width = 150
    Height = 21
    Caption = 'not saved'
  end
  object Row4Caption: TKVLabel
    Left = 16
    Top = 112
    Width = 80
    Height = 21
    Caption = 'Field 4'
    ForControl = Row4Edit
  end
  object Row4Edit: TKVEdit
    Left = 100
    Top = 112
    Width = 150
    Height = 21
    TabOrder = 6
    Text = 'value 4'
  end
  object Row4Hint: TKVLabel
    Left = 260
    Top = 112
    Width = 80
    Height = 21
    Caption = 'unchanged'
  end
  object Row4Button: TKVButton
    Left = 350
    Top = 112
    Width = 75
    Height = 25
    Caption = 'Save'
    TabOrder = 7
    OnClick = SaveClick
    OnAsyncClick = SaveAsyncClick
  end
  object Row4Result: TKVLabel
    Left = 440
    Top = 112
    Width = 150
    Height = 21
    Caption = 'not saved'
  end
  object Row5Caption: TKVLabel
    Left = 16
    Top = 144
    Width = 80
    Height = 21
    Caption = 'Field 5'
    ForControl = Row5Edit
  end
  object Row5Edit: TKVEdit
    Left = 100
    Top = 144
    Width = 150
    Height = 21
    TabOrder = 8
    Text = 'value 5'
  end
  object Row5Hint: TKVLabel
    Left = 260
    Top = 144
    Width = 80
    Height = 21
    Caption = 'unchanged'
  end
  object Row5Button: TKVButton
    Left = 350
    Top = 144
    Width = 75
    Height = 25
    Caption = 'Save'
    TabOrder = 9
    OnClick = SaveClick
    OnAsyncClick = SaveAsyncClick
  end
  object Row5Result: TKVLabel
    Left = 440
    Top = 144
    Width = 150
    Height = 21
    Caption = 'not saved'
  end
end
