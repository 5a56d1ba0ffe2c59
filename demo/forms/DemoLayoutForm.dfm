object DemoLayoutForm: TDemoLayoutForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  Title = 'Layout'
  LayoutMgr = Template
  object Template: TKVTemplateProcessorHTML
  end
  object PlayerLayout: TKVLayoutMgrHTML
    HTML.Strings = (
      '<html><body>'
      '<p class="player-note">A video player laid out by the region''s own HTML:</p>'
      '{%Video%}'
      '</body></html>')
  end
  object NoteCaption: TKVLabel
    Width = 40
    Height = 21
    ForControl = NoteEdit
    Caption = 'Note:'
  end
  object NoteEdit: TKVEdit
    Width = 200
    Height = 21
    MaxLength = 100
    TabOrder = 0
  end
  object SaveButton: TKVButton
    Width = 80
    Height = 25
    Caption = 'Save'
    TabOrder = 1
    OnClick = SaveButtonClick
  end
  object BackButton: TKVButton
    Width = 80
    Height = 25
    Caption = 'Back'
    TabOrder = 2
    OnClick = BackButtonClick
  end
  object NoteLabel: TKVLabel
    Width = 400
    Height = 21
    Caption = 'Nothing saved yet'
  end
  object TabLabel: TKVLabel
    Width = 200
    Height = 21
    Caption = 'Page 0 shown'
  end
  object SideHolder: TKVRegion
    Width = 600
    Height = 130
    BorderOptions.Style = cbsNone
    TabOrder = 3
    object SideRegion: TKVRegion
      Width = 160
      Height = 120
      Align = alLeft
      BorderOptions.Style = cbsNone
      Splitter = True
      Color = clWebLIGHTYELLOW
      object SideLabel: TKVLabel
        Left = 8
        Top = 8
        Width = 120
        Height = 21
        Caption = 'Drag my right edge'
      end
    end
  end
  object Tabs: TKVTabControl
    Width = 300
    Height = 150
    TabOrder = 4
    ActiveTabColor = clNavy
    OnAsyncChange = TabsAsyncChange
    object FirstPage: TKVTabPage
      Left = 0
      Top = 20
      Width = 300
      Height = 130
      Title = 'First'
      TabOrder = 0
      object FirstLabel: TKVLabel
        Left = 8
        Top = 8
        Width = 200
        Height = 21
        Caption = 'The first page'
      end
    end
    object SecondPage: TKVTabPage
      Left = 0
      Top = 20
      Width = 300
      Height = 130
      Title = 'Second'
      TabOrder = 1
      object SecondLabel: TKVLabel
        Left = 8
        Top = 8
        Width = 200
        Height = 21
        Caption = 'The second page'
      end
    end
  end
  object PlayerRegion: TKVRegion
    Width = 340
    Height = 230
    LayoutMgr = PlayerLayout
    TabOrder = 5
    object Video: TKVSilverlightVideo
      Width = 320
      Height = 180
      ShowControls = True
      Media.URL = 'media/intro.wmv'
    end
  end
end
