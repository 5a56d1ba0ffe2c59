object DemoMainForm: TDemoMainForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  OnDefaultAction = FormDefaultAction
  OnResize = FormResize
  ProgressIndicator = Progress
  Title = 'Korvella demo'
  OnRender = FormRender
  object HeadingLabel: TKVLabel
    Left = 16
    Top = 8
    Width = 400
    Height = 40
    Font.Size = 24
    Caption = 'Korvella demo'
  end
  object SessionLabel: TKVLabel
    Left = 16
    Top = 56
    Width = 400
    Height = 20
  end
  object WindowLabel: TKVLabel
    Left = 16
    Top = 78
    Width = 400
    Height = 20
  end
  object SubmitsLabel: TKVLabel
    Left = 16
    Top = 100
    Width = 400
    Height = 20
  end
  object TaskCaption: TKVLabel
    Left = 16
    Top = 136
    Width = 200
    Height = 20
    ForControl = TaskEdit
    Caption = 'What is there to do?'
  end
  object TaskEdit: TKVEdit
    Left = 16
    Top = 158
    Width = 240
    Height = 24
    FriendlyName = 'Task'
    MaxLength = 80
    TabOrder = 0
  end
  object EstimateCaption: TKVLabel
    Left = 272
    Top = 136
    Width = 100
    Height = 20
    ForControl = EstimateEdit
    Caption = 'Estimate'
  end
  object EstimateEdit: TKVTimeEdit
    Left = 272
    Top = 158
    Width = 80
    Height = 24
    FriendlyName = 'Estimate'
    MaxLength = 12
    TabOrder = 1
    Minutes = 30
  end
  object AddButton: TKVButton
    Left = 368
    Top = 157
    Width = 80
    Height = 26
    ButtonType = btSubmit
    Caption = 'Add'
    TabOrder = 2
    OnClick = AddButtonClick
  end
  object StatusLabel: TKVLabel
    Left = 16
    Top = 192
    Width = 432
    Height = 20
  end
  object TaskList: TKVText
    Left = 16
    Top = 218
    Width = 432
    Height = 120
    UseFrame = True
  end
  object CountLabel: TKVLabel
    Left = 16
    Top = 346
    Width = 300
    Height = 20
    Caption = 'No tasks yet.'
  end
  object DoneButton: TKVButton
    Left = 320
    Top = 342
    Width = 128
    Height = 26
    Caption = 'Done with the first'
    TabOrder = 3
    OnAsyncClick = DoneButtonAsyncClick
  end
  object NotesCaption: TKVLabel
    Left = 464
    Top = 136
    Width = 160
    Height = 20
    ForControl = NotesMemo
    Caption = 'Notes'
  end
  object NotesMemo: TKVMemo
    Left = 464
    Top = 158
    Width = 160
    Height = 180
    TabOrder = 4
    FriendlyName = 'Notes'
    MaxLength = 2000
  end
  object AboutButton: TKVButton
    Left = 464
    Top = 342
    Width = 80
    Height = 26
    Caption = 'About'
    TabOrder = 5
    OnClick = AboutButtonClick
  end
  object PlannerButton: TKVButton
    Left = 552
    Top = 342
    Width = 80
    Height = 26
    Caption = 'Planner'
    TabOrder = 6
    OnClick = PlannerButtonClick
  end
  object LayoutButton: TKVButton
    Left = 552
    Top = 376
    Width = 80
    Height = 26
    Caption = 'Layout'
    TabOrder = 7
    OnClick = LayoutButtonClick
  end
  object BoardButton: TKVButton
    Left = 464
    Top = 376
    Width = 80
    Height = 26
    Caption = 'Board'
    TabOrder = 8
    OnClick = BoardButtonClick
  end
  object DataButton: TKVButton
    Left = 464
    Top = 410
    Width = 80
    Height = 26
    Caption = 'Data'
    TabOrder = 9
    OnClick = DataButtonClick
  end
  object Progress: TKVProgressIndicator
    Mode = pimBoth
  end
end
