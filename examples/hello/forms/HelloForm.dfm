object HelloForm: THelloForm
  Left = 0
  Top = 0
  Width = 400
  Height = 200
  Title = 'Hello'
  object Greeting: TKVLabel
    Left = 16
    Top = 16
    Width = 300
    Height = 24
    Caption = 'Hello from Korvella'
  end
end
