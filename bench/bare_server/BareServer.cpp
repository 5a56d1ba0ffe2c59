// The baseline of the load benchmark: a plain Beast HTTP/1.1 keep-alive server answering every request with the
// same bytes as the framework's side ("ping" as text/plain) on the same number of threads, so that the difference
// in requests per second and latency is what the listener and the web layer cost.
//
//   bare_server [--threads N] [--port P]   prints "port <bound port>" once listening; stops on SIGINT/SIGTERM.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Each read waits at most this long; on expiry async_read fails and the session closes, and the
// write in Answer runs under the same deadline because Answer sets none.
constexpr std::chrono::seconds IdleTimeout{60};

// Kept alive only by the shared_ptr that each pending read or write handler captures, so it is
// destroyed once a handler returns without starting another operation.
class TSession : public std::enable_shared_from_this<TSession> {
 public:
  explicit TSession(tcp::socket&& Socket) : FStream(std::move(Socket)) {}

  void Read() {
    // The request is reset so the parser starts empty, while FBuffer keeps any bytes already read
    // of a pipelined next request.
    FRequest = {};
    FStream.expires_after(IdleTimeout);
    http::async_read(FStream, FBuffer, FRequest, [Me = shared_from_this()](beast::error_code Ec, std::size_t) {
      if (Ec) return Me->Close();
      Me->Answer();
    });
  }

 private:
  void Answer() {
    FResponse = {};
    // Echoing the version answers an HTTP/1.0 client in 1.0.
    FResponse.version(FRequest.version());
    FResponse.result(http::status::ok);
    FResponse.set(http::field::content_type, "text/plain");
    FResponse.body() = "ping";
    // Sets Content-Length to 4 from the body, which keep-alive framing needs.
    FResponse.prepare_payload();
    FResponse.keep_alive(FRequest.keep_alive());
    http::async_write(FStream, FResponse, [Me = shared_from_this()](beast::error_code Ec, std::size_t) {
      // keep_alive was copied from the request, so a client asking to close gets its reply and
      // then the shutdown.
      if (Ec || !Me->FResponse.keep_alive()) return Me->Close();
      Me->Read();
    });
  }

  void Close() {
    beast::error_code Ignored;
    // Only shuts the socket down; it is closed when the session is destroyed, and errors from a
    // peer already gone are ignored.
    FStream.socket().shutdown(tcp::socket::shutdown_both, Ignored);
  }

  beast::tcp_stream FStream;
  beast::flat_buffer FBuffer;
  http::request<http::string_body> FRequest;
  http::response<http::string_body> FResponse;
};

class TAcceptor {
 public:
  // Each accepted socket gets a strand of its own, so one session's handlers never run
  // concurrently across the pool threads.
  TAcceptor(net::io_context& Io, const tcp::endpoint& Endpoint) : FIo(Io), FAcceptor(net::make_strand(Io)) {
    FAcceptor.open(Endpoint.protocol());
    FAcceptor.set_option(net::socket_base::reuse_address(true));
    FAcceptor.bind(Endpoint);
    FAcceptor.listen(net::socket_base::max_listen_connections);
  }

  // With port 0 the system picks the port, and this reports the one bound.
  unsigned short Port() const { return FAcceptor.local_endpoint().port(); }

  void Accept() {
    FAcceptor.async_accept(net::make_strand(FIo), [this](beast::error_code Ec, tcp::socket Socket) {
      // operation_aborted comes from Close and ends the accept loop; any other error just accepts
      // again.
      if (Ec == net::error::operation_aborted) return;
      if (!Ec) {
        Socket.set_option(tcp::no_delay(true), Ec);
        std::make_shared<TSession>(std::move(Socket))->Read();
      }
      Accept();
    });
  }

  void Close() {
    beast::error_code Ignored;
    FAcceptor.close(Ignored);
  }

 private:
  net::io_context& FIo;
  tcp::acceptor FAcceptor;
};

// Returns Default when Name is absent or is the last argument; atoi yields 0 for text that is no
// number.
int ArgValue(int Argc, char** Argv, std::string_view Name, int Default) {
  for (int Index = 1; Index + 1 < Argc; ++Index)
    if (Argv[Index] == Name) return std::atoi(Argv[Index + 1]);
  return Default;
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Threads = std::max(1, ArgValue(Argc, Argv, "--threads", 4));
  const int Port = ArgValue(Argc, Argv, "--port", 0);
  net::io_context Io(Threads);
  TAcceptor Acceptor(Io, {net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(Port)});
  Acceptor.Accept();
  std::cout << "port " << Acceptor.Port() << std::endl;

  net::signal_set Signals(Io, SIGINT, SIGTERM);
  // Stopping the context makes run return on every thread, leaving open sessions unfinished.
  Signals.async_wait([&](beast::error_code, int) {
    Acceptor.Close();
    Io.stop();
  });
  std::vector<std::thread> Pool;
  // The main thread runs the context too, so Threads threads serve in all.
  for (int Index = 1; Index < Threads; ++Index) Pool.emplace_back([&Io] { Io.run(); });
  Io.run();
  for (std::thread& Thread : Pool) Thread.join();
  return 0;
}
