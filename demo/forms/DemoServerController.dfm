object DemoServerController: TDemoServerController
  OldCreateOrder = False
  AppName = 'KorvellaDemo'
  Compression.Enabled = True
  Port = 8888
  ServerResizeTimeout = 300
end
