// The framework's side of the load benchmark: the listener hands every request to a handler through
// TWebRequest/TWebResponse, which answers "ping" as text/plain, the same bytes as the bare Beast baseline.
//
//   host_server [--threads N] [--workers N] [--port P]
// prints "port <bound port>" once listening; stops on SIGINT/SIGTERM. Without --workers, the listener's default.
#include "host/HttpListener.h"
#include "host/StopSignal.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

int ArgValue(int Argc, char** Argv, std::string_view Name, int Default) {
  for (int Index = 1; Index + 1 < Argc; ++Index)
    if (Argv[Index] == Name) return std::atoi(Argv[Index + 1]);
  return Default;
}

}  // namespace

int main(int Argc, char** Argv) {
  using namespace korvella;
  THttpListenerOptions Options;
  Options.Threads = std::max(1, ArgValue(Argc, Argv, "--threads", 4));
  Options.Workers = std::max(0, ArgValue(Argc, Argv, "--workers", 0));
  Options.Port = static_cast<std::uint16_t>(ArgValue(Argc, Argv, "--port", 0));
  Options.OnError = [](const std::string& Text) { std::cerr << Text << '\n'; };
  TStopSignal StopSignal;
  THttpListener Listener(Options, [](TWebRequest&, TWebResponse& Response) {
    Response.ContentType = "text/plain";
    Response.Content = "ping";
  });
  try {
    std::cout << "port " << Listener.Start() << std::endl;
  } catch (const Exception& E) {
    std::cerr << E.Message << '\n';
    return 1;
  }
  StopSignal.Wait();
  Listener.Stop();
  return 0;
}
