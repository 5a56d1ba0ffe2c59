object DemoServerController: TDemoServerController
  OldCreateOrder = False
  AppName = 'KorvellaDemo'
  Port = 8888
end
