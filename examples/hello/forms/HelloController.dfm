object HelloController: THelloController
  AppName = 'KorvellaHello'
  Port = 8080
end
