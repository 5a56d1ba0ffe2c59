object HelloForm: THelloForm
  Left = 0
  Top = 0
  Width = 640
  Height = 480
  BGColor = clWebIVORY
  object Greeting: TGreeting
    Left = 16
    Top = 16
    Width = 200
    Height = 24
    Caption = 'Hello, world'
    Repeat = 2
    OnClick = GreetingClick
  end
end
