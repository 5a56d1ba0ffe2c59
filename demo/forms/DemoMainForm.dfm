object DemoMainForm: TDemoMainForm
  Width = 640
  Height = 400
  Title = 'Korvella demo'
  OnDefaultAction = FormDefaultAction
  OnRender = FormRender
  object HeadingLabel: TDemoLabel
    Left = 16
    Top = 8
    Width = 400
    Height = 40
    Caption = 'Korvella demo'
    Heading = True
  end
  object SessionLabel: TDemoLabel
    Left = 16
    Top = 64
    Width = 400
    Height = 20
  end
  object WindowLabel: TDemoLabel
    Left = 16
    Top = 88
    Width = 400
    Height = 20
  end
  object SubmitsLabel: TDemoLabel
    Left = 16
    Top = 112
    Width = 400
    Height = 20
  end
  object NameEdit: TDemoEdit
    Left = 16
    Top = 144
    Width = 200
    Height = 24
  end
  object SubmitButton: TDemoButton
    Left = 232
    Top = 144
    Width = 80
    Height = 26
    Caption = 'Submit'
    OnClick = SubmitButtonClick
  end
  object GreetingLabel: TDemoLabel
    Left = 16
    Top = 184
    Width = 400
    Height = 20
  end
end
