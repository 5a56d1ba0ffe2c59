object DemoBoardForm: TDemoBoardForm
  Left = 0
  Top = 0
  Width = 760
  Height = 560
  Title = 'Korvella task board'
  OnCreate = FormCreate
  object TasksCaption: TKVLabel
    Left = 16
    Top = 8
    Width = 200
    Height = 20
    ForControl = TaskBox
    Caption = 'Tasks (choose one or more)'
  end
  object PriorityCaption: TKVLabel
    Left = 256
    Top = 8
    Width = 120
    Height = 20
    ForControl = PriorityCombo
    Caption = 'Priority'
  end
  object TaskBox: TKVListbox
    Left = 16
    Top = 32
    Width = 220
    Height = 64
    MultiSelect = True
    TabOrder = 0
  end
  object PriorityCombo: TKVComboBox
    Left = 256
    Top = 32
    Width = 120
    Height = 21
    Items.Strings = (
      'Low'
      'Normal'
      'High')
    ItemIndex = 1
    TabOrder = 1
  end
  object DoneCheck: TKVCheckBox
    Left = 256
    Top = 64
    Width = 120
    Height = 21
    Caption = 'Done'
    TabOrder = 2
  end
  object OwnerCombo: TKVComboBox
    Left = 400
    Top = 32
    Width = 140
    Height = 21
    Style = csEnhanced
    Items.Strings = (
      'Ann'
      'Bo'
      'Cy')
    ItemIndex = 0
    TabOrder = 3
  end
  object OwnerEditCaption: TKVLabel
    Left = 400
    Top = 66
    Width = 150
    Height = 20
    ForControl = OwnerEdit
    Caption = 'New owner'
  end
  object OwnerEdit: TKVEdit
    Left = 560
    Top = 64
    Width = 140
    Height = 21
    FriendlyName = 'New owner'
    MaxLength = 60
    TabOrder = 12
  end
  object AddOwnerButton: TKVButton
    Left = 560
    Top = 92
    Width = 100
    Height = 26
    Caption = 'Add owner'
    TabOrder = 13
    OnClick = AddOwnerButtonClick
  end
  object RemindCheck: TKVCheckBox
    Left = 560
    Top = 32
    Width = 140
    Height = 21
    Style = stCool
    Caption = 'Remind me'
  end
  object ViewGroup: TKVRadioGroup
    Left = 16
    Top = 112
    Width = 360
    Height = 24
    Layout = glHorizontal
    Items.Strings = (
      'All'
      'Open'
      'Done')
    ItemIndex = 0
    TabOrder = 4
  end
  object OrderBox: TKVOrderedListbox
    Left = 16
    Top = 148
    Width = 360
    Height = 90
    MultiSelect = True
    Caption = 'Order of work'
    MoveUpCaption = 'Up'
    MoveDownCaption = 'Down'
    TabOrder = 5
  end
  object SaveButton: TKVButton
    Left = 16
    Top = 268
    Width = 80
    Height = 26
    Caption = 'Save'
    TabOrder = 6
    OnClick = SaveButtonClick
  end
  object FinishButton: TKVButton
    Left = 104
    Top = 268
    Width = 100
    Height = 26
    Caption = 'Finish all'
    TabOrder = 7
    OnAsyncClick = FinishButtonAsyncClick
  end
  object CountButton: TKVButton
    Left = 212
    Top = 268
    Width = 80
    Height = 26
    Caption = 'Count'
    TabOrder = 8
    OnAsyncClick = CountButtonAsyncClick
  end
  object ClockButton: TKVButton
    Left = 300
    Top = 268
    Width = 120
    Height = 26
    Caption = 'Start the clock'
    TabOrder = 9
    OnAsyncClick = ClockButtonAsyncClick
  end
  object AutoSaveButton: TKVButton
    Left = 428
    Top = 268
    Width = 120
    Height = 26
    Caption = 'Auto-save: off'
    TabOrder = 14
    OnAsyncClick = AutoSaveButtonAsyncClick
  end
  object WorkBar: TKVProgressBar
    Left = 16
    Top = 306
    Width = 360
    Height = 20
    ShowText = True
  end
  object SummaryLabel: TKVLabel
    Left = 16
    Top = 338
    Width = 720
    Height = 20
    Caption = 'Nothing saved yet'
  end
  object TickLabel: TKVLabel
    Left = 16
    Top = 366
    Width = 200
    Height = 20
    Caption = 'Ticks: none'
  end
  object NoticeLabel: TKVLabel
    Left = 232
    Top = 366
    Width = 200
    Height = 20
    Caption = 'Follow-up calls: 0'
  end
  object SavesLabel: TKVLabel
    Left = 448
    Top = 366
    Width = 200
    Height = 20
    Caption = 'Auto-saves: 0'
  end
  object AboutLink: TKVLink
    Left = 16
    Top = 398
    Width = 120
    Height = 20
    Caption = 'About this demo'
    TabOrder = 10
    OnClick = AboutLinkClick
  end
  object BackButton: TKVButton
    Left = 160
    Top = 394
    Width = 80
    Height = 26
    Caption = 'Back'
    TabOrder = 11
    OnClick = BackButtonClick
  end
  object Clock: TKVTimer
    Enabled = False
    Interval = 200
    OnAsyncTimer = ClockAsyncTimer
  end
  object AutoSaver: TKVTimer
    Enabled = False
    Interval = 60000
    OnAsyncTimer = AutoSaverAsyncTimer
  end
  object Notifier: TKVAJAXNotifier
    OnNotify = NotifierNotify
  end
end
