object DemoServerController: TDemoServerController
  OldCreateOrder = False
  AppName = 'KorvellaDemo'
  Port = 8888
  ServerResizeTimeout = 300
  MasterTemplate = 'Master.html'
end
