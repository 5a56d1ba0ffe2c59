object DemoServerController: TDemoServerController
  OldCreateOrder = False
  AppName = 'KorvellaDemo'
  Port = 8888
  ServerResizeTimeout = 300
  Auther = DemoAuther
  object DemoAuther: TKVAutherEvent
    AutherPolicy = apRestrictNone
  end
  object ListedFolder: TKVURLResponderDirLister
    Path = '/listed/'
    SubDirs = True
  end
end
