object DemoDataForm: TDemoDataForm
  Left = 0
  Top = 0
  Width = 1000
  Height = 480
  Title = 'Tasks database'
  OnCreate = FormCreate
  OnRender = FormRender
  object Heading: TKVLabel
    Left = 16
    Top = 8
    Width = 400
    Height = 32
    Font.Size = 20
    Caption = 'Tasks in the database'
  end
  object PositionLabel: TKVLabel
    Left = 16
    Top = 48
    Width = 300
    Height = 20
  end
  object IdCaption: TKVLabel
    Left = 16
    Top = 80
    Width = 80
    Height = 20
    Caption = 'Number'
  end
  object IdLabel: TKVDBLabel
    Left = 104
    Top = 80
    Width = 80
    Height = 20
    DataField = 'id'
  end
  object TitleCaption: TKVLabel
    Left = 16
    Top = 112
    Width = 80
    Height = 20
    ForControl = TitleEdit
    Caption = 'Title'
  end
  object TitleEdit: TKVDBEdit
    Left = 104
    Top = 110
    Width = 300
    Height = 21
    AutoEditable = True
    DataField = 'title'
    FriendlyName = 'Title'
    TabOrder = 0
  end
  object DueCaption: TKVLabel
    Left = 16
    Top = 144
    Width = 80
    Height = 20
    ForControl = DueEdit
    Caption = 'Due'
  end
  object DueEdit: TKVDBEdit
    Left = 104
    Top = 142
    Width = 120
    Height = 21
    AutoEditable = True
    DataField = 'due'
    FriendlyName = 'Due'
    MaxLength = 10
    TabOrder = 1
  end
  object NotesCaption: TKVLabel
    Left = 16
    Top = 176
    Width = 80
    Height = 20
    ForControl = NotesMemo
    Caption = 'Notes'
  end
  object NotesMemo: TKVDBMemo
    Left = 104
    Top = 174
    Width = 300
    Height = 120
    AutoEditable = True
    DataField = 'notes'
    FriendlyName = 'Notes'
    MaxLength = 2000
    TabOrder = 2
  end
  object PriorButton: TKVButton
    Left = 104
    Top = 308
    Width = 70
    Height = 26
    Caption = 'Prior'
    TabOrder = 3
    OnClick = PriorButtonClick
  end
  object NextButton: TKVButton
    Left = 180
    Top = 308
    Width = 70
    Height = 26
    Caption = 'Next'
    TabOrder = 4
    OnClick = NextButtonClick
  end
  object EditButton: TKVButton
    Left = 256
    Top = 308
    Width = 70
    Height = 26
    Caption = 'Edit'
    TabOrder = 5
    OnClick = EditButtonClick
  end
  object SaveButton: TKVButton
    Left = 332
    Top = 308
    Width = 70
    Height = 26
    Caption = 'Save'
    TabOrder = 6
    OnClick = SaveButtonClick
  end
  object CancelButton: TKVButton
    Left = 408
    Top = 308
    Width = 70
    Height = 26
    Caption = 'Cancel'
    TabOrder = 7
    OnClick = CancelButtonClick
  end
  object StatusLabel: TKVLabel
    Left = 104
    Top = 344
    Width = 400
    Height = 20
  end
  object CloseButton: TKVButton
    Left = 104
    Top = 376
    Width = 70
    Height = 26
    Caption = 'Close'
    TabOrder = 8
    OnClick = CloseButtonClick
  end
  object CategoryCaption: TKVLabel
    Left = 16
    Top = 418
    Width = 80
    Height = 20
    ForControl = CategoryLookup
    Caption = 'Category'
  end
  object CategoryLookup: TKVDBLookupComboBox
    Left = 104
    Top = 416
    Width = 200
    Height = 21
    AutoEditable = True
    DataField = 'category'
    KeyField = 'id'
    ListField = 'name'
    FriendlyName = 'Category'
    NoSelectionText = '(none)'
    RequireSelection = False
  end
  object TasksGrid: TKVDBGrid
    Left = 520
    Top = 48
    Width = 440
    Height = 190
    FromStart = False
    RowLimit = 5
    RowClick = True
    RollOver = True
    RollOverColor = clWebLIGHTCYAN
    Options = [dgIndicator, dgShowTitles]
    RowCurrentColor = clSkyBlue
    RowAlternateColor = clCream
  end
  object TasksNavigator: TKVDBNavigator
    Left = 520
    Top = 250
    Width = 320
    Height = 36
    Confirmations.Delete = 'Delete this task for good?'
  end
  object SharedNote: TKVLabel
    Left = 16
    Top = 452
    Width = 600
    Height = 20
    Caption = 'Every visitor sees and edits these tasks; a task can be deleted only in the session that added it.'
  end
end
