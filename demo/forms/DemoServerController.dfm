object DemoServerController: TDemoServerController
  OldCreateOrder = False
  AppName = 'KorvellaDemo'
  Compression.Enabled = True
  Port = 8888
  ServerResizeTimeout = 300
  Auther = DemoAuther
  TimeoutResponse = SessionEndedNotice
  MasterTemplate = 'Master.html'
  object DemoAuther: TKVAutherEvent
    AutherPolicy = apRestrictNone
  end
  object SessionEndedNotice: TKVURLResponderEvent
  end
  object ListedFolder: TKVURLResponderDirLister
    Path = '/listed/'
    SubDirs = True
  end
end
