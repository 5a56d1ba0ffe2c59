object DemoAttachForm: TDemoAttachForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  Title = 'Attach a file'
  object AttachHeading: TKVLabel
    Left = 16
    Top = 8
    Width = 400
    Height = 40
    Font.Size = 24
    Caption = 'Attach a file'
  end
  object AttachFile: TKVFile
    Left = 16
    Top = 56
    Width = 300
    Height = 40
    TabOrder = 0
    ExtraTagParams.Strings = (
      'title=File to attach')
    OnStatus = AttachFileStatus
  end
  object AttachButton: TKVButton
    Left = 330
    Top = 56
    Width = 80
    Height = 26
    Caption = 'Attach'
    TabOrder = 1
    OnClick = AttachButtonClick
  end
  object AttachedLabel: TKVLabel
    Left = 16
    Top = 104
    Width = 600
    Height = 24
    Caption = 'No file attached'
  end
  object AttachedImage: TKVImage
    Left = 16
    Top = 136
    Width = 160
    Height = 120
    AltText = 'The attached picture'
    UseSize = True
    OnMouseDown = AttachedImageMouseDown
  end
  object StatusLabel: TKVLabel
    Left = 200
    Top = 136
    Width = 400
    Height = 24
    Caption = 'No upload running'
  end
  object ClickLabel: TKVLabel
    Left = 200
    Top = 168
    Width = 400
    Height = 24
    Caption = 'Picture not clicked'
  end
  object BackButton: TKVButton
    Left = 16
    Top = 272
    Width = 80
    Height = 26
    Caption = 'Back'
    TabOrder = 2
    OnClick = BackButtonClick
  end
end
