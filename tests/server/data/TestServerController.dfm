object TestServerController: TTestServerController
  OldCreateOrder = False
  AppName = 'Korvella Test'
  BoundIP = '127.0.0.1'
  CharSet = 'UTF-8'
  CacheExpiry = 30
  Compression.Level = 9
  Description = 'Replaced by the default'
  DisplayName = 'Replaced as well'
  ExceptionDisplayMode = smSameWindow
  HTMLHeaders.Strings = (
    '<meta name="robots" content="noindex">'
    '<meta name="author" content="Korvella">')
  ContentFiles.Strings = (
    '/js/extra.js')
  Port = 8080
  SessionTimeout = 25
  StyleSheet.URL = ' /css/site.css '
  SSLOptions.CertificatePassword = 'a secret an old form still carries'
  SSLOptions.NonSSLRequest = nsRedirect
  SSLOptions.Port = 8443
  SSLOptions.SSLVersion = sslv23
  UseInternalFiles = True
  Version = '1.0.0'
  AllowMultipleSessionsPerUser = True
  OnCreate = ServerControllerCreate
  OnNewSession = ServerControllerNewSession
  OnBackButton = ServerControllerBackButton
  Height = 150
  Width = 215
end
