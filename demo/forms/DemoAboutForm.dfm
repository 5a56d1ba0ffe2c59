object DemoAboutForm: TDemoAboutForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  Title = 'About the Korvella demo'
  object AboutHeading: TKVLabel
    Left = 16
    Top = 8
    Width = 400
    Height = 40
    Font.Size = 24
    Caption = 'About this demo'
  end
  object AboutText: TKVText
    Left = 16
    Top = 56
    Width = 480
    Height = 120
    Lines.Strings = (
      'This page is a second form of the same session.'
      'Everything on both pages is made of the framework''s controls, laid out in form files.'
      'Close brings back the to-do list as you left it.')
  end
  object CloseButton: TKVButton
    Left = 16
    Top = 188
    Width = 80
    Height = 26
    Caption = 'Close'
    TabOrder = 0
    OnClick = CloseButtonClick
  end
  object AttachButton: TKVButton
    Left = 108
    Top = 188
    Width = 140
    Height = 26
    Caption = 'Attach a file'
    TabOrder = 1
    OnClick = AttachButtonClick
  end
end
