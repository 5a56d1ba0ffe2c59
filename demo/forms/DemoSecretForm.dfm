object DemoSecretForm: TDemoSecretForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  Title = 'Protected area'
  object SecretHeading: TKVLabel
    Left = 16
    Top = 8
    Width = 400
    Height = 40
    Font.Size = 24
    Caption = 'Protected area'
  end
  object UserLabel: TKVLabel
    Left = 16
    Top = 56
    Width = 400
    Height = 24
    Caption = 'Signed in'
  end
  object LeaveButton: TKVButton
    Left = 16
    Top = 96
    Width = 180
    Height = 26
    Caption = 'Leave the protected area'
    TabOrder = 0
    OnClick = LeaveButtonClick
  end
end
