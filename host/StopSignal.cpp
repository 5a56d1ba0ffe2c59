// SIGINT/SIGTERM waiting for the hosting program (see StopSignal.h), on an Asio signal set of its own.
#include "host/StopSignal.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>

namespace korvella {

struct TStopSignal::TImpl {
  boost::asio::io_context Io{1};
  boost::asio::signal_set Signals{Io, SIGINT, SIGTERM};
};

TStopSignal::TStopSignal() : FImpl(std::make_unique<TImpl>()) {}

TStopSignal::~TStopSignal() = default;

int TStopSignal::Wait() {
  int Received = 0;
  FImpl->Signals.async_wait([&Received](const boost::system::error_code& Ec, int Number) {
    if (!Ec) Received = Number;
  });
  FImpl->Io.restart();
  FImpl->Io.run();
  return Received;
}

}  // namespace korvella
