object DemoPlannerForm: TDemoPlannerForm
  Left = 0
  Top = 0
  Width = 760
  Height = 520
  Title = 'Korvella planner'
  OnCreate = FormCreate
  object PlannerMenu: TKVMenu
    Left = 16
    Top = 8
    Width = 720
    Height = 24
  end
  object ChosenLabel: TKVLabel
    Left = 16
    Top = 44
    Width = 340
    Height = 20
    Caption = 'No task chosen'
  end
  object StatusLabel: TKVLabel
    Left = 380
    Top = 44
    Width = 360
    Height = 20
    Caption = ''
  end
  object TaskGrid: TKVGrid
    Left = 16
    Top = 72
    Width = 340
    Height = 150
    OnCellClick = TaskGridCellClick
  end
  object NewTaskCaption: TKVLabel
    Left = 16
    Top = 226
    Width = 340
    Height = 20
    ForControl = NewTaskEdit
    Caption = 'New task (type it in the last row of the list)'
  end
  object TaskTree: TKVTreeView
    Left = 16
    Top = 250
    Width = 340
    Height = 220
    TreeItemClick = TaskTreeItemClick
  end
  object DueCalendar: TKVCalendar
    Left = 380
    Top = 72
    Width = 340
    Height = 260
    OnDateChange = DueCalendarDateChange
  end
  object NewTaskEdit: TKVEdit
    Left = 16
    Top = 480
    Width = 200
    Height = 21
    MaxLength = 80
  end
  object AddTaskButton: TKVButton
    Left = 230
    Top = 480
    Width = 100
    Height = 26
    Caption = 'Add'
    OnClick = AddTaskButtonClick
  end
  object NextMonthButton: TKVButton
    Left = 380
    Top = 350
    Width = 120
    Height = 26
    Caption = 'Next month'
    OnAsyncClick = NextMonthButtonAsyncClick
  end
  object CloseButton: TKVButton
    Left = 520
    Top = 350
    Width = 120
    Height = 26
    Caption = 'Close'
    OnClick = CloseButtonClick
  end
end
