// Beast/Asio core of the listener (see HttpServer.h). One I/O context is run by the listener's threads that hold a
// place (see RunSlots.h); each connection runs on its own strand, and a request goes through idle wait -> header
// read -> body read -> handler -> write on whichever thread runs its strand. A handler that blocks holds that thread
// and its own connection only: its place goes to a resting thread, and the others go on serving every other
// connection. A failure at any step either answers with the status that
// names it and closes, or just closes when the client can no longer be answered.
#include "host/HttpServer.h"

#include "host/BodySpool.h"
#include "host/ClientAddress.h"
#include "host/Continuation.h"
#include "host/ProxyProtocol.h"
#include "host/RequestFraming.h"
#include "host/RunSlots.h"
#include "host/TlsContext.h"
#include "platform/rtl/HeapRelease.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/intrusive/list.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvella {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t IdleReadChunk = 4096;
constexpr std::size_t BodyReadChunk = 64 * 1024;
// An upload goes to disk in larger pieces: fewer reads and writes per megabyte.
constexpr std::size_t SpoolReadChunk = 256 * 1024;
// Body bytes the parser may leave unconsumed between two reads: at most a chunk line and a trailer section.
constexpr std::size_t MaxPendingBodyBytes = MaxChunkLineBytes + MaxTrailerBytes + 4;
// After a reply that closes the connection, what the client still sends is read and dropped for this long, so
// that closing does not reset the connection before the client has read the reply (a 413 in mid-upload).
constexpr std::chrono::seconds LingerTime{2};
constexpr std::chrono::seconds ForceCloseWait{2};
constexpr std::chrono::milliseconds AcceptRetryDelay{50};
// The connection's timer waits at least this long, whatever the time-outs: a time-out shorter than it may end late
// by up to this much, and the timer never spins.
constexpr std::chrono::milliseconds MinTimerWait{10};
// The header block of a reply: room for the status line, and for the fields the listener adds.
constexpr std::size_t StatusLineBytes = 16;
constexpr std::size_t FieldsBytes = 96;
constexpr std::string_view LineEnd = "\r\n";
// How many waiting connections one accept pass takes at most.
constexpr int MaxAcceptsPerPass = 64;
constexpr std::string_view ContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view HundredContinue = "100-continue";
// The content type whose bodies (form posts carrying files) go to a sink as they arrive instead of into memory.
constexpr std::string_view SpooledContentType = "multipart/form-data";
// The header in which a reverse proxy names the client it forwards for (read only from trusted proxies).
constexpr std::string_view ForwardedForHeader = "X-Forwarded-For";
// Every reply, the listener's own included, tells browsers to take its Content-Type as it is: a reply must never be
// run as a script or shown as a page because its bytes look like one.
constexpr std::string_view NoSniffHeader = "X-Content-Type-Options";
constexpr std::string_view NoSniff = "nosniff";
constexpr std::string_view ContentLengthName = "Content-Length";
// How soon a client refused for want of room (a connection or body memory) may ask again.
constexpr std::string_view RetryAfterSeconds = "2";
// What a refused connection may already have sent is read (and dropped) at most this many times before closing.
constexpr int RefusalReads = 4;
// The reply to a connection beyond a cap, written as it stands: refusing must work when memory is short, so nothing
// of it is built (the Retry-After value is RetryAfterSeconds).
constexpr std::string_view BusyReply =
    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 2\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\nContent-Length: 24\r\nConnection: close\r\n\r\n503 Service Unavailable\n";
// Said when a request or a connection could not be served for want of memory; that one is refused (503) and the
// listener goes on.
constexpr std::string_view OutOfMemory = "out of memory: a request was refused";
// Written on standard error when the listener cannot arm its accept again, even after a wait: the process then ends
// with a failure status, so that its service manager starts it again instead of leaving it alive and deaf.
constexpr std::string_view CannotAccept = "listener: cannot accept connections any more (out of memory); exiting\n";

[[noreturn]] void CannotGoOn() noexcept {
  [[maybe_unused]] const auto Written = ::write(STDERR_FILENO, CannotAccept.data(), CannotAccept.size());
  std::_Exit(EXIT_FAILURE);
}

// Bodies up to this size are not counted against MaxBodyBytesTotal: like the header buffer each connection may
// hold, they are bounded by the connection caps, and small form posts keep working while big uploads wait.
constexpr std::uint64_t UncountedBodyBytes = 16 * 1024;
// Threads running the listener when the options leave it open: twice the processor count, at least this.
constexpr int MinDefaultThreads = 4;
// A handler still waiting after one to two of these has its thread's place lent to a parked thread. Each is a wake of
// the watch, whatever the load: a busy server's handlers end long before, and those that block for longer can wait
// a few tens of milliseconds for the other places to be joined by another, since those go on serving meanwhile.
constexpr std::chrono::milliseconds LendPeriod{20};
// A thread that has served and then waits this long for work, or leaves its place, hands its allocator cache back:
// after a burst those cached blocks would otherwise pin their pages for as long as the thread sleeps.
constexpr std::chrono::seconds IdleCacheRelease{1};
// Descriptors kept out of the connection cap for the files, sessions and pipes of the application: this many, or a
// quarter of a lower open-file limit, so that a low limit still leaves connections to serve.
constexpr long DescriptorReserve = 64;
constexpr long DescriptorReserveShare = 4;
// One client address (or IPv6 /64 network) holds at most this share of the total connection cap, whatever the
// per-address cap asked for, so that one client can never take every connection.
constexpr int AddressShareDivisor = 10;
constexpr std::size_t IPv6NetworkBytes = 8;

// Methods handed to the handler; any other method is answered 501 without reading its body.
constexpr http::verb ServedMethods[] = {http::verb::get,     http::verb::head,    http::verb::post, http::verb::put,
                                        http::verb::delete_, http::verb::options, http::verb::patch};

bool IsServedMethod(http::verb Method) {
  for (const http::verb Served : ServedMethods)
    if (Served == Method) return true;
  return false;
}

// The parser takes HTTP/1.0 and HTTP/1.1 only. A well-formed request line naming another version ("GET / HTTP/2.0")
// is answered 505; a line it cannot make sense of is a plain 400.
bool NamesOtherVersion(std::string_view RequestLine) {
  constexpr std::string_view Prefix = " HTTP/";
  if (std::count(RequestLine.begin(), RequestLine.end(), ' ') != 2) return false;
  const std::size_t At = RequestLine.rfind(Prefix);
  if (At == std::string_view::npos) return false;
  const std::string_view Version = RequestLine.substr(At + Prefix.size());
  auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
  return Version.size() == 3 && IsDigit(Version[0]) && Version[1] == '.' && IsDigit(Version[2]);
}

// A POST whose content type, up to its parameters, is "multipart/form-data" (any case, blanks allowed).
bool TakesUploadRoad(const TBeastRequest::header_type& Request) {
  if (Request.method() != http::verb::post) return false;
  std::string_view Type = Request[http::field::content_type];
  Type = Type.substr(0, Type.find(';'));
  while (!Type.empty() && (Type.back() == ' ' || Type.back() == '\t')) Type.remove_suffix(1);
  while (!Type.empty() && (Type.front() == ' ' || Type.front() == '\t')) Type.remove_prefix(1);
  return beast::iequals(Type, SpooledContentType);
}

// The last decimal digit of Value, as the status line writes it.
constexpr char Digit(unsigned Value) { return static_cast<char>('0' + Value % 10); }

bool IsHttpParseError(const beast::error_code& Ec) {
  return Ec.category() == http::make_error_code(http::error::bad_method).category();
}

// Accept failures that last until a descriptor or some memory is freed: retrying at once would spin.
bool IsResourceShortage(const beast::error_code& Ec) {
  return Ec == net::error::no_descriptors || Ec == net::error::no_buffer_space || Ec == net::error::no_memory ||
         Ec.value() == ENFILE;
}

// A connection as the server sees it while stopping, and while it looks for a place for a new one.
class TConnectionHandle {
 public:
  virtual ~TConnectionHandle() = default;
  virtual void NotifyStop() = 0;  // close when idle; otherwise finish the request under way and close
  virtual void ForceClose() = 0;  // close now
  virtual void Evict() = 0;       // close when it still has sent nothing: its place is wanted
  // The connection, or null once it is being freed.
  virtual std::shared_ptr<TConnectionHandle> Strong() = 0;

  // Its places in the lists of connections that have sent nothing (all of them, and those of its client address),
  // linked only while it waits for the first byte of a request; guarded by TState's count lock.
  using THook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;
  THook InAll;
  THook InGroup;
};

template <TConnectionHandle::THook TConnectionHandle::*Hook>
using TWaitingList =
    boost::intrusive::list<TConnectionHandle,
                           boost::intrusive::member_hook<TConnectionHandle, TConnectionHandle::THook, Hook>,
                           boost::intrusive::constant_time_size<false>>;

// The open connections of one client address (an IPv6 client's /64 network), and those of them that wait for their
// first byte, longest waiting first.
struct TAddressGroup {
  int Open = 0;
  TWaitingList<&TConnectionHandle::InGroup> Waiting;
};

// What the server and its connections share; connections keep it alive until the last of them is gone.
struct TState {
  TState(THttpListenerOptions TheOptions, TBeastHandler TheHandler, TBodySinkFactory TheUploadSink,
         TBodyAdmission TheAdmission)
      : Options(std::move(TheOptions)),
        Handler(std::move(TheHandler)),
        UploadSink(std::move(TheUploadSink)),
        Admission(std::move(TheAdmission)) {}

  const THttpListenerOptions Options;
  const TBeastHandler Handler;
  const TBodySinkFactory UploadSink;
  const TBodyAdmission Admission;
  std::atomic<bool> Stopping{false};
  // Set by Start before any thread runs and reset by the stop after every thread has ended.
  std::unique_ptr<TRunSlots> Slots;
  // Set by Bind before any thread runs.
  int ConnectionCap = 0;
  int AddressCap = 0;
  TNetworkList ProxyPeers;       // their connections begin with the PROXY protocol header
  TNetworkList ForwardingPeers;  // their requests' X-Forwarded-For names the client

  // Counts a new connection from the client address group Key (empty: a balancer's or trusted proxy's connection,
  // which counts in the total only). When a cap is reached, the connection that has waited longest without sending
  // anything (from that address for its own cap, from any for the total) gives its place: it is handed back in
  // Victim, for the caller to close once the lock is let go, so that a client that sends its request is served
  // before connections that send nothing. False when no such connection holds a place. Leave undoes it.
  bool Admit(const std::string& Key, TAddressGroup*& Group, std::shared_ptr<TConnectionHandle>& Victim) {
    std::lock_guard Guard(FCountMutex);
    if (Key.empty()) {
      if (FOpen >= ConnectionCap && !TakeWaiting(FWaiting, Victim)) return false;
      ++FOpen;
      Group = nullptr;
      return true;
    }
    const auto [Entry, Added] = FPerAddress.try_emplace(Key);
    TAddressGroup& Target = Entry->second;
    const bool Room = Target.Open >= AddressCap     ? TakeWaiting(Target.Waiting, Victim)
                      : FOpen >= ConnectionCap ? TakeWaiting(FWaiting, Victim)
                                               : true;
    if (!Room) {
      if (Added) FPerAddress.erase(Entry);
      return false;
    }
    ++Target.Open;
    ++FOpen;
    Group = &Target;
    return true;
  }

  // Moves a connection counted under OldKey (and Group) to the group Key, within that group's cap as Admit does;
  // false (nothing changed) when the group has no room.
  bool Regroup(std::string& OldKey, TAddressGroup*& Group, const std::string& Key,
               std::shared_ptr<TConnectionHandle>& Victim) {
    std::lock_guard Guard(FCountMutex);
    const auto [Entry, Added] = FPerAddress.try_emplace(Key);
    TAddressGroup& Target = Entry->second;
    if (Target.Open >= AddressCap && !TakeWaiting(Target.Waiting, Victim)) {
      if (Added) FPerAddress.erase(Entry);
      return false;
    }
    ++Target.Open;
    LeaveGroup(OldKey, Group);
    OldKey = Key;
    Group = &Target;
    return true;
  }

  void Leave(const std::string& Key, TAddressGroup* Group) {
    std::lock_guard Guard(FCountMutex);
    --FOpen;
    LeaveGroup(Key, Group);
  }

  // A connection (of Group, when it has one) waits for the first byte of a request; StopWaiting ends it.
  void StartWaiting(TConnectionHandle& Connection, TAddressGroup* Group) {
    std::lock_guard Guard(FCountMutex);
    if (!Connection.InAll.is_linked()) FWaiting.push_back(Connection);
    if (Group && !Connection.InGroup.is_linked()) Group->Waiting.push_back(Connection);
  }

  void StopWaiting(TConnectionHandle& Connection) {
    std::lock_guard Guard(FCountMutex);
    Unlink(Connection);
  }

  // Takes Bytes of the body memory, unless that would go beyond MaxBodyBytesTotal.
  bool HoldBody(std::uint64_t Bytes) {
    std::uint64_t Held = FBodyBytes.load();
    do {
      if (Bytes > Options.MaxBodyBytesTotal - Held) return false;
    } while (!FBodyBytes.compare_exchange_weak(Held, Held + Bytes));
    return true;
  }

  void LetGoOfBody(std::uint64_t Bytes) { FBodyBytes -= Bytes; }

  void Add(const std::shared_ptr<TConnectionHandle>& Connection) {
    std::lock_guard Guard(FMutex);
    FLive.emplace(Connection.get(), Connection);
  }

  void Remove(const TConnectionHandle* Connection) {
    std::lock_guard Guard(FMutex);
    FLive.erase(Connection);
    if (FLive.empty()) FDrained.notify_all();
  }

  std::vector<std::shared_ptr<TConnectionHandle>> Snapshot() {
    std::lock_guard Guard(FMutex);
    std::vector<std::shared_ptr<TConnectionHandle>> Result;
    Result.reserve(FLive.size());
    for (const auto& [Key, Weak] : FLive)
      if (auto Strong = Weak.lock()) Result.push_back(std::move(Strong));
    return Result;
  }

  bool WaitDrained(std::chrono::steady_clock::time_point Deadline) {
    std::unique_lock Lock(FMutex);
    return FDrained.wait_until(Lock, Deadline, [this] { return FLive.empty(); });
  }

  // Tells the owner about a failure that reaches no client. Never raises: it is called where memory may be short.
  void Report(std::string_view Text) const noexcept {
    if (!Options.OnError) return;
    try {
      Options.OnError(std::string(Text));
    } catch (...) {
      // A failing error sink must not take a connection thread down with it.
    }
  }

  // Report of What followed by Detail, or of What alone when there is no memory for the whole.
  void Report(std::string_view What, std::string_view Detail) const noexcept {
    try {
      std::string Text(What);
      Text.append(Detail);
      Report(Text);
    } catch (...) {
      Report(What);
    }
  }

 private:
  // The oldest connection of List that has sent nothing, out of every list, for the caller to close; false when
  // there is none. One that is already being freed gives its place all the same.
  template <class TList>
  bool TakeWaiting(TList& List, std::shared_ptr<TConnectionHandle>& Victim) {
    if (List.empty()) return false;
    TConnectionHandle& Oldest = List.front();
    Unlink(Oldest);
    Victim = Oldest.Strong();
    return true;
  }

  static void Unlink(TConnectionHandle& Connection) {
    Connection.InAll.unlink();
    Connection.InGroup.unlink();
  }

  void LeaveGroup(const std::string& Key, TAddressGroup* Group) {
    if (Group && --Group->Open <= 0) FPerAddress.erase(Key);
  }

  std::mutex FMutex;
  std::condition_variable FDrained;
  std::unordered_map<const TConnectionHandle*, std::weak_ptr<TConnectionHandle>> FLive;
  std::mutex FCountMutex;
  int FOpen = 0;                                                // guarded by FCountMutex
  std::unordered_map<std::string, TAddressGroup> FPerAddress;  // guarded by FCountMutex
  TWaitingList<&TConnectionHandle::InAll> FWaiting;             // guarded by FCountMutex; longest waiting first
  std::atomic<std::uint64_t> FBodyBytes{0};
};

// A connection counted by TState::Admit; whoever holds it last leaves the counts, exactly once. Its group changes
// only on the connection's own strand (Regroup), and is read there.
class TAdmission {
 public:
  TAdmission(std::shared_ptr<TState> State, std::string Key, TAddressGroup* Group)
      : FState(std::move(State)), FKey(std::move(Key)), FGroup(Group) {}
  TAdmission(TAdmission&& Other) noexcept
      : FState(std::move(Other.FState)), FKey(std::move(Other.FKey)), FGroup(std::exchange(Other.FGroup, nullptr)) {}
  TAdmission& operator=(TAdmission&&) = delete;
  ~TAdmission() {
    if (FState) FState->Leave(FKey, FGroup);
  }

  TAddressGroup* Group() const { return FGroup; }
  // Counts the connection under the client address Key from now on (see TState::Regroup).
  bool Regroup(const std::string& Key, std::shared_ptr<TConnectionHandle>& Victim) {
    return FState->Regroup(FKey, FGroup, Key, Victim);
  }

 private:
  std::shared_ptr<TState> FState;
  std::string FKey;
  TAddressGroup* FGroup = nullptr;
};

// Closes a connection that gave its place to a new one; when even that cannot be asked for want of memory, it keeps
// its place until it goes by itself.
void Evict(const std::shared_ptr<TConnectionHandle>& Victim) noexcept {
  if (!Victim) return;
  try {
    Victim->Evict();
  } catch (...) {
  }
}

// A short plain-text page for Status ("413 Payload Too Large" and the like); a 503 says when to ask again.
void MakeStatusPage(TBeastResponse& Response, unsigned Status) {
  Response.result(Status);
  Response.set(http::field::content_type, "text/plain; charset=utf-8");
  if (Status == static_cast<unsigned>(http::status::service_unavailable))
    Response.set(http::field::retry_after, RetryAfterSeconds);
  Response.body().SetData(std::to_string(Status) + " " + std::string(Response.reason()) + "\n");
}

// A handler's time on its thread's place (TRunSlots::Enter to Leave), also when it raises.
class THandlerPlace {
 public:
  explicit THandlerPlace(TRunSlots& Slots) : FSlots(Slots) { FSlots.Enter(); }
  ~THandlerPlace() { FSlots.Leave(); }
  THandlerPlace(const THandlerPlace&) = delete;
  THandlerPlace& operator=(const THandlerPlace&) = delete;

 private:
  TRunSlots& FSlots;
};

// Answers a connection beyond a cap with a 503 (when it speaks plain HTTP) and closes it, without any further wait:
// refusing must cost less than serving. What the client already sent is read first, so that closing does not reset
// the connection before the client could read the reply.
void RefuseConnection(tcp::socket& Socket, bool Plain) noexcept {
  beast::error_code Ec;
  Socket.non_blocking(true, Ec);
  if (Plain && !Ec) {
    char Scrap[IdleReadChunk];
    for (int Read = 0; Read < RefusalReads && !Ec; ++Read) Socket.read_some(net::buffer(Scrap), Ec);
    Socket.write_some(net::buffer(BusyReply.data(), BusyReply.size()), Ec);
    Socket.shutdown(tcp::socket::shutdown_send, Ec);
  }
  Socket.close(Ec);
}

// The answer to a plain HTTP request on a TLS port.
const std::string& PlainHttpOnTlsReply() {
  static const std::string Reply = [] {
    const std::string Body = "This port takes HTTPS only: use an https:// address.\n";
    return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n" + std::string(NoSniffHeader) +
           ": " + std::string(NoSniff) + "\r\nContent-Length: " + std::to_string(Body.size()) +
           "\r\nConnection: close\r\n\r\n" + Body;
  }();
  return Reply;
}

// The connection cap in force: the one asked for, kept below the open-file limit so that accepting never runs out
// of descriptors the application needs.
int EffectiveConnectionCap(int Asked) {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return Asked;
  const auto Open = static_cast<long>(std::min<rlim_t>(Limit.rlim_cur, std::numeric_limits<long>::max()));
  const long Room = std::max(1L, Open - std::min(DescriptorReserve, Open / DescriptorReserveShare));
  return static_cast<int>(std::min<long>(Asked, Room));
}

// The per-address cap in force: the one asked for, but never more than a share of the total in force.
int EffectiveAddressCap(int Asked, int Total) { return std::min(Asked, std::max(1, Total / AddressShareDivisor)); }

// Setting the Connection semantics rewrites the Connection field's tokens: most replies already have the ones asked.
void SetKeepAlive(TBeastResponse& Response, bool KeepAlive) {
  if (Response.keep_alive() != KeepAlive) Response.keep_alive(KeepAlive);
}

// Drops a body where the status allows none, says "nosniff" and Content-Length from the body really sent (as text
// lines after the handler's, in place of any such fields), and sets the Connection semantics. The handler's side
// writes its lines as text, so the fields are most often empty and there is nothing to take out.
void FinishPayload(TBeastResponse& Response, bool KeepAlive) {
  if (Response.begin() != Response.end()) {
    Response.erase(http::field::transfer_encoding);
    Response.erase(http::field::content_length);
    Response.erase(NoSniffHeader);
  }
  // The lines are made in place and appended at once.
  char Lines[NoSniffHeader.size() + NoSniff.size() + ContentLengthName.size() + 2 * HeadLineExtra +
             std::numeric_limits<std::uint64_t>::digits10 + 1];
  char* End = PutHeadLine(Lines, NoSniffHeader, NoSniff);
  const unsigned Code = Response.result_int();
  if (Code == 204 || Code == 304) {
    Response.body().SetData({});
  } else {
    char Digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    const char* DigitsEnd = std::to_chars(std::begin(Digits), std::end(Digits), Response.body().Length).ptr;
    End = PutHeadLine(End, ContentLengthName, std::string_view(Digits, static_cast<std::size_t>(DigitsEnd - Digits)));
  }
  Response.body().Head.append(Lines, static_cast<std::size_t>(End - Lines));
  SetKeepAlive(Response, KeepAlive);
}

// The header block of a reply: status line, the lines the handler's side wrote as text, the fields, the empty line.
void BuildHead(const TBeastResponse& Response, std::string& Head) {
  const unsigned Version = Response.version();
  const unsigned Code = Response.result_int();
  const std::string_view Reason = Response.reason();
  const std::string& Lines = Response.body().Head;
  Head.clear();
  Head.reserve(StatusLineBytes + Reason.size() + Lines.size() + FieldsBytes);
  const char StatusLine[] = {'H', 'T', 'T', 'P', '/', Digit(Version / 10), '.', Digit(Version), ' ', Digit(Code / 100),
                             Digit(Code / 10), Digit(Code), ' '};
  Head.append(StatusLine, sizeof StatusLine).append(Reason).append(LineEnd).append(Lines);
  for (const auto& Field : Response)
    Head.append(Field.name_string()).append(": ").append(Field.value()).append(LineEnd);
  Head.append(LineEnd);
}

// A streamed reply (a file, most often) is written by the serializer, which knows only fields: the text lines
// become fields first.
void MoveHeadToFields(TBeastResponse& Response) {
  std::string Lines = std::move(Response.body().Head);
  Response.body().Head.clear();
  std::string_view Rest(Lines);
  for (std::size_t End = Rest.find(LineEnd); End != std::string_view::npos; End = Rest.find(LineEnd)) {
    const std::string_view Line = Rest.substr(0, End);
    Rest.remove_prefix(End + LineEnd.size());
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string_view::npos) continue;
    std::string_view Value = Line.substr(Colon + 1);
    while (!Value.empty() && Value.front() == ' ') Value.remove_prefix(1);
    Response.insert(Line.substr(0, Colon), Value);
  }
}

template <class Derived>
class TConnection : public TConnectionHandle {
 public:
  // Peer: the address the connection came from (a balancer's when AwaitProxy: its PROXY header names the client).
  TConnection(std::shared_ptr<TState> State, TConnectionInfo Info, TAdmission Admission,
              const net::any_io_executor& Executor, const net::ip::address& Peer, bool AwaitProxy)
      : FState(std::move(State)),
        FAdmission(std::move(Admission)),
        FInfo(std::move(Info)),
        FPeer(Peer),
        FAwaitProxy(AwaitProxy),
        FHeadBy(std::chrono::steady_clock::now() + std::min(Opt().HeaderTimeout, Opt().ReadTimeout)),
        FDeadline(Executor) {
    FOnChunkHeader = [this](std::uint64_t Size, std::string_view Extensions, beast::error_code& Ec) {
      OnChunkHeader(Size, Extensions, Ec);
    };
  }

  ~TConnection() override {
    LetGoOfBody();
    FState->Remove(this);
  }

  void Run() {
    FState->Add(Self().shared_from_this());
    net::dispatch(Self().Socket().get_executor(),
                  [Me = Self().shared_from_this()] { Me->Safely([&] { Me->Begin(); }); });
  }

  void NotifyStop() override {
    net::post(Self().Socket().get_executor(), [Me = Self().shared_from_this()] {
      if (Me->FPhase == TPhase::Idle) Me->CloseNow();
    });
  }

  void ForceClose() override {
    net::post(Self().Socket().get_executor(), [Me = Self().shared_from_this()] { Me->CloseNow(); });
  }

  // Closes the connection when it still waits for its first byte. A byte that arrived after its place was taken has
  // not been read then: its client had sent nothing when the place was taken.
  void Evict() override {
    net::post(Self().Socket().get_executor(), [Me = Self().shared_from_this()] {
      if (Me->FWaiting) Me->CloseNow();
    });
  }

  std::shared_ptr<TConnectionHandle> Strong() override { return Self().weak_from_this().lock(); }

 protected:
  enum class TPhase { Idle, Reading, Handling, Writing, Closing };

  Derived& Self() { return static_cast<Derived&>(*this); }
  const THttpListenerOptions& Opt() const { return FState->Options; }

  // Waits for the first byte of the next request: under the head time-out from the connection's start for its
  // first request, under the idle time-out for a later one. A request already buffered (pipelined) is read at once.
  void StartIdle() {
    FPhase = TPhase::Idle;
    if (FState->Stopping) return CloseNow();
    if (FBuffer.size() > 0) return ReadHeader();
    ArmDeadlineAt(FFirst ? FHeadBy : std::chrono::steady_clock::now() + Opt().IdleTimeout);
    StartWaiting();
    Self().Stream().async_read_some(FBuffer.prepare(IdleReadChunk),
                                    Continue([Me = Self().shared_from_this()](beast::error_code Ec, std::size_t Size) {
                                      Me->Safely([&] { Me->OnIdleRead(Ec, Size); });
                                    }));
  }

  // Reads the connection's first bytes from the socket itself, under the head time-out: the PROXY header, or the
  // start of the TLS handshake, which take them from the buffer.
  void AwaitFirstBytes() {
    FPhase = TPhase::Idle;
    ArmDeadlineAt(FHeadBy);
    StartWaiting();
    Self().Socket().async_read_some(FBuffer.prepare(IdleReadChunk),
                                    [Me = Self().shared_from_this()](beast::error_code Ec, std::size_t Size) {
                                      Me->StopWaiting();
                                      if (Ec || Me->FClosed) return Me->CloseNow();
                                      Me->FBuffer.commit(Size);
                                      Me->Safely([&] {
                                        if (Me->FAwaitProxy) return Me->ReadProxyHeader();
                                        Me->Self().AfterPreamble();
                                      });
                                    });
  }

  // The balancer's header, read from the socket itself (before any TLS), then the connection's own start.
  void ReadProxyHeader() {
    TProxyHeader Header;
    switch (ParseProxyHeader(Buffered(), Header)) {
      case TProxyParse::Invalid:
        FState->Report("a connection from a balancer did not begin with a PROXY protocol header: ", FInfo.RemoteAddr);
        return CloseNow();
      case TProxyParse::Done:
        FBuffer.consume(Header.Length);
        return TakeProxyHeader(Header);
      case TProxyParse::NeedMore:
        break;
    }
    Self().Socket().async_read_some(FBuffer.prepare(IdleReadChunk),
                                    [Me = Self().shared_from_this()](beast::error_code Ec, std::size_t Size) {
                                      if (Ec || Me->FClosed) return Me->CloseNow();
                                      Me->FBuffer.commit(Size);
                                      Me->Safely([&] { Me->ReadProxyHeader(); });
                                    });
  }

  // From here on the connection is the client's: its address is the one the header names (one the balancer sends
  // for itself, a health check, keeps the connection's own), and it counts under that client's cap.
  void TakeProxyHeader(const TProxyHeader& Header) {
    FAwaitProxy = false;
    if (!Header.Local) {
      beast::error_code Ec;
      FPeer = Unmapped(net::ip::make_address(Header.Address, Ec));
      FInfo.RemoteAddr = FPeer.to_string();
      FInfo.RemotePort = Header.Port;
      std::shared_ptr<TConnectionHandle> Victim;
      const bool Admitted = FAdmission.Regroup(ConnectionGroup(FInfo.RemoteAddr), Victim);
      korvella::Evict(Victim);
      if (!Admitted) return Self().RefuseBeyondCap();
    }
    Self().AfterPreamble();
  }

  // Runs one step of the connection. A step that raises (memory ran out while parsing or starting the next
  // operation) ends the connection at once instead of leaving it to its deadline: a request being read is refused
  // (503) when that can still be written, anything else is closed.
  template <class Step>
  void Safely(Step&& Do) noexcept {
    try {
      Do();
    } catch (const std::bad_alloc&) {
      Fail(OutOfMemory);
    } catch (const std::exception& E) {
      FState->Report("a connection failed: ", E.what());
      Fail({});
    } catch (...) {
      Fail("a connection failed");
    }
  }

  void Fail(std::string_view Why) noexcept {
    if (!Why.empty()) FState->Report(Why);
    if (FPhase == TPhase::Reading && !FClosed) {
      try {
        return Reject(http::status::service_unavailable);
      } catch (...) {
        // Not even the refusal: the connection goes without a word.
      }
    }
    CloseNow();
  }

  // While it waits for the first byte of a request the connection has sent nothing: a new client may take its
  // place when places run short (TState::Admit).
  void StartWaiting() {
    FWaiting = true;
    FState->StartWaiting(*this, FAdmission.Group());
  }

  void StopWaiting() {
    if (!std::exchange(FWaiting, false)) return;
    FState->StopWaiting(*this);
  }

  void CloseNow() {
    // The deadline's timer holds the connection; it is let go of also when a read that completed before the
    // close re-armed it afterwards, or the connection would outlive the stop's grace.
    DisarmDeadline();
    FDeadline.cancel();
    StopWaiting();
    if (FClosed) return;
    FClosed = true;
    FPhase = TPhase::Closing;
    beast::error_code Ignored;
    Self().Socket().shutdown(tcp::socket::shutdown_both, Ignored);
    Self().CloseSocket();
  }

  // Reads and drops what the client still sends until it closes or the deadline armed before passes.
  void Drain() {
    FBuffer.consume(FBuffer.size());
    Self().Socket().async_read_some(FBuffer.prepare(IdleReadChunk),
                                 [Me = Self().shared_from_this()](beast::error_code Ec, std::size_t) {
                                   if (Ec) return Me->CloseNow();
                                   Me->Safely([&] { Me->Drain(); });
                                 });
  }

  std::string_view Buffered() const {
    const auto Data = FBuffer.cdata();
    return {static_cast<const char*>(Data.data()), Data.size()};
  }

  std::shared_ptr<TState> FState;
  TAdmission FAdmission;
  TConnectionInfo FInfo;
  net::ip::address FPeer;  // the client's, once a balancer's header named it
  bool FAwaitProxy = false;
  // The first request's head must be complete by this time.
  std::chrono::steady_clock::time_point FHeadBy;
  TPhase FPhase = TPhase::Idle;
  bool FClosed = false;
  bool FWaiting = false;  // waiting for the first byte of a request (or of the connection)
  beast::flat_buffer FBuffer;

 private:
  void OnIdleRead(beast::error_code Ec, std::size_t Size) {
    StopWaiting();
    if (Ec || FClosed) return CloseNow();  // time-out, client gone, place taken, or stopping
    FBuffer.commit(Size);
    ReadHeader();
  }

  // The head is due within the head time-out (for the first request, counted from the connection's start), and the
  // whole request within the read time-out once its first byte arrived.
  void ReadHeader() {
    FPhase = TPhase::Reading;
    FTimedOut = false;
    FBodyRefused = false;
    FBodyAnnounced = 0;
    FSpooled = false;
    FParser.emplace();
    FParser->header_limit(Opt().MaxHeaderBytes);
    // The body's road (and with it its limit) is chosen once the head is known; until then the parser stops at
    // the end of the head and only refuses lengths that no road takes.
    FParser->body_limit(std::max(Opt().MaxBodyBytes, Opt().MaxUploadBytes));
    FParser->eager(false);
    FParser->on_chunk_header(FOnChunkHeader);
    const auto Now = std::chrono::steady_clock::now();
    FRequestBy = Now + Opt().ReadTimeout;
    ArmDeadlineAt(std::min(FFirst ? FHeadBy : Now + Opt().HeaderTimeout, FRequestBy));
    ContinueHeader();
  }

  // Parses what has arrived and reads more until the head is complete. The reads are our own rather than the
  // parser's, so that every byte of the head is looked at before the parser takes it.
  void ContinueHeader() {
    beast::error_code Ec;
    ParseBuffered(Ec, true);
    if (Ec) return OnReadFailed(Ec);
    if (FParser->is_header_done()) return OnHeader();
    Self().Stream().async_read_some(FBuffer.prepare(IdleReadChunk),
                                    Continue([Me = Self().shared_from_this()](beast::error_code Ec, std::size_t Size) {
                                      Me->Safely([&] {
                                        if (Ec) return Me->OnReadFailed(Ec);
                                        Me->FBuffer.commit(Size);
                                        Me->ContinueHeader();
                                      });
                                    }));
  }

  // Feeds the bytes already received to the parser. A request that arrived whole with the first read (the usual
  // case) is thus parsed without another trip through the I/O queue.
  // With HeadOnly, parsing stops at the end of the head, leaving the body's bytes in the buffer.
  void ParseBuffered(beast::error_code& Ec, bool HeadOnly = false) {
    while (FBuffer.size() > 0 && !FParser->is_done() && !(HeadOnly && FParser->is_header_done())) {
      if (!FParser->is_header_done() && HasFoldedHeaderLine(Buffered())) {
        Ec = http::error::bad_field;
        return;
      }
      const std::size_t Used = FParser->put(FBuffer.data(), Ec);
      FBuffer.consume(Used);
      if (Ec == http::error::need_more) Ec = {};
      if (Ec || Used == 0) return;
    }
  }

  void OnHeader() {
    auto& Request = FParser->get();
    FFirst = false;
    ArmDeadlineAt(FRequestBy);
    FFrom = &ClientOf(Request);
    if (!IsServedMethod(Request.method())) return Reject(http::status::not_implemented);
    if (const http::status Refusal = CheckRequestFraming(Request); Refusal != http::status::ok) return Reject(Refusal);
    if (const unsigned Refusal = BodyRefusal(Request)) return Reject(static_cast<http::status>(Refusal));
    FSpooled = TakesUploadRoad(Request);
    const std::uint64_t Limit = FSpooled ? Opt().MaxUploadBytes : Opt().MaxBodyBytes;
    const auto Length = FParser->content_length();
    if (Length && *Length > Limit) return Reject(http::status::payload_too_large);
    FParser->body_limit(Limit);
    if (FSpooled && !FParser->is_done()) {
      FPaceStart = std::chrono::steady_clock::now();
      FPaceBytes = 0;
      std::shared_ptr<TBodySink> Sink = MakeUploadSink(Request);
      if (!Sink) {
        FState->Report("cannot make a temporary file for a request body");
        return Reject(http::status::service_unavailable);
      }
      Request.body().Sink = std::move(Sink);
    } else if (Length && !HoldBody(*Length)) {
      return Reject(http::status::service_unavailable);
    }
    FParser->eager(true);
    if (NeedsContinue(Request)) return SendContinue();
    ReadBody();
  }

  // The connection as the handler is told of it: behind a trusted proxy, with the client its X-Forwarded-For names.
  const TConnectionInfo& ClientOf(const TBeastRequest::header_type& Request) {
    const TNetworkList& Proxies = FState->ForwardingPeers;
    if (Proxies.Empty() || !Proxies.Contains(FPeer)) return FInfo;
    std::string Forwarded;
    for (const auto& Field : Request)
      if (beast::iequals(Field.name_string(), ForwardedForHeader))
        Forwarded.append(Forwarded.empty() ? "" : ",").append(Field.value());
    FForwarded = FInfo;
    FForwarded.RemoteAddr = ForwardedClient(Forwarded, Proxies, FInfo.RemoteAddr);
    return FForwarded;
  }

  // The owner's verdict on a body its road may not take, before a byte of it is read; 0 takes it.
  unsigned BodyRefusal(const TBeastRequest::header_type& Request) {
    if (!FState->Admission) return 0;
    const auto Length = FParser->content_length();
    if (!FParser->chunked() && (!Length || *Length == 0)) return 0;
    return FState->Admission(Request);
  }

  // The owner's sink for an upload, else a spool file; null when neither can be had.
  std::shared_ptr<TBodySink> MakeUploadSink(const TBeastRequest::header_type& Request) {
    if (FState->UploadSink) {
      try {
        if (auto Sink = FState->UploadSink(*FFrom, Request)) return Sink;
      } catch (const std::exception& E) {
        // The spool serves instead; the handler meets the same failure when it reads the body.
        FState->Report(std::string("upload sink failed: ") + E.what());
      }
    }
    return TBodySpool::Create();
  }

  // Each chunk of a chunked body takes its share of the body memory before its bytes are read. Its line is held to
  // its limit here too: a line that arrived with one read is taken whole by the parser, which never leaves it
  // pending for the check between reads.
  void OnChunkHeader(std::uint64_t Size, std::string_view Extensions, beast::error_code& Ec) {
    if (Extensions.size() > MaxChunkLineBytes) {
      Ec = http::error::bad_chunk_extension;
      return;
    }
    if (FSpooled) return;  // on disk: only the upload limit applies
    FBodyAnnounced += Size;
    if (HoldBody(FBodyAnnounced)) return;
    FBodyRefused = true;
    Ec = net::error::no_buffer_space;
  }

  // Holds body memory for a body of Total bytes (what is held already counts); false when there is no room.
  bool HoldBody(std::uint64_t Total) {
    const std::uint64_t Counted = Total > UncountedBodyBytes ? Total : 0;
    if (Counted <= FBodyHeld) return true;
    if (!FState->HoldBody(Counted - FBodyHeld)) return false;
    FBodyHeld = Counted;
    return true;
  }

  void LetGoOfBody() {
    if (FBodyHeld > 0) FState->LetGoOfBody(FBodyHeld);
    FBodyHeld = 0;
  }

  bool NeedsContinue(const TBeastRequest& Request) const {
    return Request.version() == 11 && !FParser->is_done() &&
           beast::iequals(Request[http::field::expect], HundredContinue);
  }

  void SendContinue() {
    net::async_write(Self().Stream(), net::buffer(ContinueReply.data(), ContinueReply.size()),
                     Continue([Me = Self().shared_from_this()](beast::error_code Ec, std::size_t) {
                       if (Ec) return Me->CloseNow();
                       Me->Safely([&] { Me->ReadBody(); });
                     }));
  }

  // Reads the body with reads of our own, like the head: between two reads the bytes the parser could not take yet
  // (an incomplete chunk line or trailer section; all else it takes as it comes) are checked against their limits,
  // so the read buffer never holds more than one read beyond them.
  void ReadBody() {
    beast::error_code Ec;
    ParseBuffered(Ec);
    if (Ec) return OnReadFailed(Ec);
    if (FSpooled && !HoldSinkMemory()) return;
    if (FParser->is_done()) return OnRequest({});
    if (FBuffer.size() > MaxPendingBodyBytes || (FParser->chunked() && ChunkFramingTooLong(Buffered())))
      return Reject(http::status::bad_request);
    Self().Stream().async_read_some(FBuffer.prepare(FSpooled ? SpoolReadChunk : BodyReadChunk),
                                    Continue([Me = Self().shared_from_this()](beast::error_code Ec, std::size_t Size) {
                                      Me->Safely([&] {
                                        if (Ec) return Me->OnReadFailed(Ec);
                                        Me->FBuffer.commit(Size);
                                        // An upload may take longer than any fixed time: each wait for more of it
                                        // is bounded instead, so a client that stops sending is still cut off,
                                        // and so is one that keeps sending too slowly.
                                        if (Me->FSpooled) {
                                          if (!Me->KeepsPace(Size)) return Me->Reject(http::status::request_timeout);
                                          Me->ArmDeadline(Me->Opt().ReadTimeout);
                                        }
                                        Me->ReadBody();
                                      });
                                    }));
  }

  // The fields a sink holds in memory count as body memory: within the largest body, and within the room left.
  bool HoldSinkMemory() {
    const auto& Sink = FParser->get().body().Sink;
    if (!Sink) return true;
    const std::uint64_t Held = Sink->HeldBytes();
    if (Held > Opt().MaxBodyBytes) {
      Reject(http::status::payload_too_large);
      return false;
    }
    if (HoldBody(Held)) return true;
    Reject(http::status::service_unavailable);
    return false;
  }

  // Whether an upload keeps arriving at the minimum rate: each window of UploadRateWindow must bring its share.
  bool KeepsPace(std::size_t Size) {
    const std::uint64_t Rate = Opt().MinUploadBytesPerSecond;
    if (Rate == 0) return true;
    FPaceBytes += Size;
    const auto Now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> Elapsed = Now - FPaceStart;
    if (Elapsed < Opt().UploadRateWindow) return true;
    if (static_cast<double>(FPaceBytes) < static_cast<double>(Rate) * Elapsed.count()) return false;
    FPaceStart = Now;
    FPaceBytes = 0;
    return true;
  }

  void OnReadFailed(const beast::error_code& Ec) {
    if (FTimedOut && !FClosed) return Reject(http::status::request_timeout);
    if (FClosed || Ec == net::error::operation_aborted) return CloseNow();
    if (FBodyRefused) return Reject(http::status::service_unavailable);
    if (SinkFailed()) {
      if (const unsigned Refusal = FParser->get().body().Sink->Refusal())
        return Reject(static_cast<http::status>(Refusal));
      FState->Report("cannot store a request body as it arrives");
      return Reject(http::status::service_unavailable);
    }
    if (Ec == http::error::body_limit) return Reject(http::status::payload_too_large);
    if (Ec == http::error::bad_version && NamesOtherVersion(FirstLine()))
      return Reject(http::status::http_version_not_supported);
    if (Ec == http::error::header_limit || Ec == http::error::buffer_overflow)
      return Reject(http::status::request_header_fields_too_large);
    // The client went away before or inside a request: nobody is left to answer.
    if (Ec == http::error::end_of_stream || Ec == http::error::partial_message) return CloseNow();
    if (IsHttpParseError(Ec)) return Reject(http::status::bad_request);
    CloseNow();
  }

  bool SinkFailed() {
    if (!FSpooled || !FParser) return false;
    const auto& Sink = FParser->get().body().Sink;
    return Sink && Sink->Failed();
  }

  std::string_view FirstLine() const {
    const std::string_view Bytes = Buffered();
    return Bytes.substr(0, Bytes.find("\r\n"));
  }

  // The whole request is in: the handler runs here, on the connection's strand, which does nothing else for this
  // connection meanwhile. Running it where the request was read spares two hand-overs between threads per request.
  void OnRequest(beast::error_code Ec) {
    if (Ec) return OnReadFailed(Ec);
    DisarmDeadline();
    FPhase = TPhase::Handling;
    FRequest = FParser->release();
    FParser.reset();
    FIsHead = FRequest.method() == http::verb::head;
    Handle();
  }

  // The handler fills the reply, which is written at once. A reply that cannot even be made (memory ran out while
  // making the refusal) ends the connection instead.
  void Handle() {
    try {
      FResponse.emplace();
      FResponse->version(FRequest.version());
      SetKeepAlive(*FResponse, FRequest.keep_alive());
      {
        const THandlerPlace Place(*FState->Slots);
        RunHandler(FRequest);
      }
      const bool KeepAlive = FRequest.keep_alive() && FResponse->keep_alive() && !FState->Stopping;
      FinishPayload(*FResponse, KeepAlive);
      FRequest = {};
      LetGoOfBody();
      Write(KeepAlive);
    } catch (...) {
      FState->Report(OutOfMemory);
      FRequest = {};
      FResponse.reset();
      LetGoOfBody();
      CloseNow();
    }
  }

  // A handler that runs out of memory refuses its own request only: 503, as for any other want of room. Any other
  // failure is a 500.
  void RunHandler(TBeastRequest& Request) {
    unsigned Failure = static_cast<unsigned>(http::status::internal_server_error);
    try {
      FState->Handler(*FFrom, Request, *FResponse);
      if (FResponse->result_int() >= 200) return;
      FState->Report("handler answered interim status ", std::to_string(FResponse->result_int()));
    } catch (const std::bad_alloc&) {
      Failure = static_cast<unsigned>(http::status::service_unavailable);
      FState->Report(OutOfMemory);
    } catch (const std::exception& E) {
      FState->Report("handler failed: ", E.what());
    } catch (...) {
      FState->Report("handler failed");
    }
    const bool KeepAlive = FResponse->keep_alive();
    FResponse.emplace();
    FResponse->version(Request.version());
    FResponse->keep_alive(KeepAlive);
    MakeStatusPage(*FResponse, Failure);
  }

  // Answers a request that cannot be read or served, then closes.
  void Reject(http::status Status) {
    DisarmDeadline();
    LetGoOfBody();
    FParser.reset();
    FIsHead = false;
    FResponse.emplace();
    FResponse->version(11);
    MakeStatusPage(*FResponse, static_cast<unsigned>(Status));
    FinishPayload(*FResponse, false);
    Write(false);
  }

  // A reply held in memory is written from a header block of our own and its body; one read from a stream goes
  // through the serializer, which pulls the body piece by piece.
  void Write(bool KeepAlive) {
    FPhase = TPhase::Writing;
    FKeepAlive = KeepAlive;
    if (!FResponse->body().Reader) {
      BuildHead(*FResponse, FHead);
      FWritten = 0;
      return WriteHeld();
    }
    MoveHeadToFields(*FResponse);
    FSerializer.emplace(*FResponse);
    FSerializer->split(FIsHead);
    WriteSome();
  }

  // Writes the header block and the body (none for HEAD) piece by piece, under the write time-out like WriteSome.
  void WriteHeld() {
    ArmDeadline(Opt().WriteTimeout);
    const std::string& Body = FResponse->body().Data;
    const net::const_buffer BodyBytes(Body.data(), FIsHead ? 0 : Body.size());
    std::array<net::const_buffer, 2> Pieces{net::buffer(FHead) + FWritten, BodyBytes};
    if (FWritten >= FHead.size()) Pieces = {BodyBytes + (FWritten - FHead.size()), net::const_buffer()};
    Self().Stream().async_write_some(Pieces, Continue([Me = Self().shared_from_this()](beast::error_code Ec, std::size_t Size) {
      Me->Safely([&] {
        if (Ec) return Me->OnWritten(Ec);
        Me->FWritten += Size;
        if (Me->FWritten >= Me->HeldSize()) return Me->OnWritten({});
        Me->WriteHeld();
      });
    }));
  }

  std::size_t HeldSize() const { return FHead.size() + (FIsHead ? 0 : FResponse->body().Data.size()); }

  // Writes piece by piece so that the write time-out bounds each wait for the client to take more, not the whole
  // reply: a large download over a slow link is not cut off, a client that stops reading is.
  void WriteSome() {
    ArmDeadline(Opt().WriteTimeout);
    http::async_write_some(Self().Stream(), *FSerializer,
                           Continue([Me = Self().shared_from_this()](beast::error_code Ec, std::size_t) {
                             Me->Safely([&] {
                               if (Ec || Me->WriteDone()) return Me->OnWritten(Ec);
                               Me->WriteSome();
                             });
                           }));
  }

  bool WriteDone() { return FIsHead ? FSerializer->is_header_done() : FSerializer->is_done(); }

  void OnWritten(beast::error_code Ec) {
    FSerializer.reset();
    FResponse.reset();
    if (Ec) return CloseNow();
    DisarmDeadline();
    if (!FKeepAlive || FState->Stopping) {
      FPhase = TPhase::Closing;
      return Self().CloseGracefully();
    }
    StartIdle();
  }

  // Every wait of the connection (the handshake, the idle wait, the request's read, each piece of the reply) is
  // bounded by one timer of our own rather than the stream's: a request that takes too long to arrive is still
  // answered 408, and a timer operation per wait would take the reactor's lock several times a request. Arming and
  // disarming only move FDeadlineAt; the timer is left running and, when it fires early, waits again for the
  // deadline now in force, never longer than the shortest time-out, so that no deadline armed meanwhile can fall
  // before the end of its wait.
  void ArmDeadline(std::chrono::milliseconds Timeout) { ArmDeadlineAt(std::chrono::steady_clock::now() + Timeout); }

  void ArmDeadlineAt(std::chrono::steady_clock::time_point At) {
    if (FClosed) return;
    FDeadlineAt = At;
    if (!FTimerRunning) StartTimer();
  }

  // A deadline that may be shorter than every time-out (the linger after a reply that ends the connection): the
  // timer's wait under way is replaced by one that ends at it.
  void ArmShortDeadline(std::chrono::milliseconds Timeout) {
    ArmDeadline(Timeout);
    if (FClosed || !FTimerRunning || FDeadline.expiry() <= FDeadlineAt) return;
    StartTimer();  // setting the expiry cancels the wait under way, whose handler then finds it replaced
  }

  void DisarmDeadline() { FDeadlineAt = std::chrono::steady_clock::time_point::max(); }

  void StartTimer() {
    FTimerRunning = true;
    const auto Shortest = std::max(
        MinTimerWait, std::min({Opt().HeaderTimeout, Opt().ReadTimeout, Opt().IdleTimeout, Opt().WriteTimeout}));
    FDeadline.expires_at(std::min(FDeadlineAt, std::chrono::steady_clock::now() + Shortest));
    FDeadline.async_wait([Me = Self().shared_from_this(), Wait = ++FTimerWaits](beast::error_code Ec) {
      if (Wait == Me->FTimerWaits) Me->Safely([&] { Me->OnTimer(Ec); });
    });
  }

  void OnTimer(const beast::error_code& Ec) {
    FTimerRunning = false;
    // Cancelled, closed, or no wait under way: the next wait starts it again.
    if (Ec || FClosed || FDeadlineAt == std::chrono::steady_clock::time_point::max()) return;
    if (std::chrono::steady_clock::now() < FDeadlineAt) return StartTimer();
    DisarmDeadline();
    // Idle too long, or not taking the reply: the connection goes, as the stream's own time-out would close it.
    if (FPhase != TPhase::Reading) return CloseNow();
    FTimedOut = true;
    beast::error_code Ignored;
    Self().Socket().cancel(Ignored);
  }

  bool FFirst = true;  // no request's head has been read yet
  std::chrono::steady_clock::time_point FRequestBy;  // the request under way must be read whole by this time
  const TConnectionInfo* FFrom = &FInfo;  // the connection as the handler of the request under way is told of it
  TConnectionInfo FForwarded;             // that, for a request a trusted proxy forwarded
  std::string FHead;         // the header block of the reply under way; its room is kept from reply to reply
  std::size_t FWritten = 0;  // bytes of the header block and body written so far
  std::optional<http::request_parser<TRequestBody>> FParser;
  std::function<void(std::uint64_t, std::string_view, beast::error_code&)> FOnChunkHeader;
  TBeastRequest FRequest;  // from the end of the read until the handler returns
  std::optional<TBeastResponse> FResponse;
  std::optional<http::response_serializer<TSourceBody>> FSerializer;
  net::steady_timer FDeadline;
  std::chrono::steady_clock::time_point FDeadlineAt = std::chrono::steady_clock::time_point::max();
  bool FTimerRunning = false;
  std::uint64_t FTimerWaits = 0;  // waits started; only the handler of the last one acts
  bool FTimedOut = false;
  bool FIsHead = false;
  bool FKeepAlive = false;
  bool FBodyRefused = false;         // a chunk found no room in the body memory
  bool FSpooled = false;             // the body under way takes the upload road (a sink, not memory)
  std::chrono::steady_clock::time_point FPaceStart;  // the upload's current rate window began here
  std::uint64_t FPaceBytes = 0;                       // and has brought this many bytes
  std::uint64_t FBodyAnnounced = 0;  // bytes of the chunks announced so far
  std::uint64_t FBodyHeld = 0;       // body memory held for the request under way

  friend Derived;
};

// A plain connection reads and writes its socket itself: its waits are bounded by the connection's own timer, so a
// stream with time-outs of its own would only add a layer (its handlers, executor copies and work counts) to every
// read and write of every request.
class TPlainConnection : public TConnection<TPlainConnection>,
                         public std::enable_shared_from_this<TPlainConnection> {
 public:
  TPlainConnection(std::shared_ptr<TState> State, TConnectionInfo Info, TAdmission Admission, tcp::socket&& Socket,
                   const net::ip::address& Peer, bool AwaitProxy)
      : TConnection(std::move(State), std::move(Info), std::move(Admission), Socket.get_executor(), Peer,
                    AwaitProxy),
        FSocket(std::move(Socket)) {}
  // Out of the lists of connections that have sent nothing before any of it goes.
  ~TPlainConnection() override { StopWaiting(); }

  tcp::socket& Stream() { return FSocket; }
  tcp::socket& Socket() { return FSocket; }

  void Begin() {
    if (FAwaitProxy) return AwaitFirstBytes();
    StartIdle();
  }

  // What follows the balancer's header is the first request.
  void AfterPreamble() { StartIdle(); }

  void RefuseBeyondCap() { Reject(http::status::service_unavailable); }

  void CloseSocket() {
    beast::error_code Ignored;
    FSocket.close(Ignored);
  }

  // What the client still sends is drained for LingerTime, under the connection's timer (which closes a
  // connection that is not reading a request when its deadline passes).
  void CloseGracefully() {
    beast::error_code Ignored;
    FSocket.shutdown(tcp::socket::shutdown_send, Ignored);
    ArmShortDeadline(LingerTime);
    Drain();
  }

 private:
  tcp::socket FSocket;
};

class TTlsConnection : public TConnection<TTlsConnection>, public std::enable_shared_from_this<TTlsConnection> {
 public:
  TTlsConnection(std::shared_ptr<TState> State, TConnectionInfo Info, TAdmission Admission, tcp::socket&& Socket,
                 ssl::context& Context, const net::ip::address& Peer, bool AwaitProxy)
      : TConnection(std::move(State), std::move(Info), std::move(Admission), Socket.get_executor(), Peer,
                    AwaitProxy),
        FStream(std::move(Socket), Context) {}
  ~TTlsConnection() override { StopWaiting(); }

  beast::ssl_stream<beast::tcp_stream>& Stream() { return FStream; }
  beast::tcp_stream& Tcp() { return beast::get_lowest_layer(FStream); }
  tcp::socket& Socket() { return Tcp().socket(); }

  void CloseSocket() { Tcp().close(); }

  // Until its first byte the connection has sent nothing; the handshake is due, with the first request's head,
  // within the head time-out, and a stop closes it.
  void Begin() { AwaitFirstBytes(); }

  // The handshake, with what came after the balancer's header. A client speaking plain HTTP to this port is told to
  // use https instead; one that sent more than its hello before the server answered speaks no TLS this listener
  // knows: closed.
  void AfterPreamble() {
    if (SpeaksPlainHttp()) return AnswerPlainHttp();
    FStream.async_handshake(ssl::stream_base::server, FBuffer.data(),
                            [Me = shared_from_this()](beast::error_code Ec, std::size_t Used) {
                              // Failures include clients offering only protocols older than TLS 1.2.
                              if (Ec || Used != Me->FBuffer.size()) return Me->CloseNow();
                              Me->FBuffer.consume(Used);
                              Me->Safely([&] { Me->StartIdle(); });
                            });
  }

  // No reply can go out before the handshake.
  void RefuseBeyondCap() { CloseNow(); }

  void CloseGracefully() {
    Tcp().expires_after(LingerTime);
    FStream.async_shutdown([Me = shared_from_this()](beast::error_code) { Me->CloseNow(); });
  }

 private:
  // A TLS client opens with a handshake record; a request line opens with the upper-case letters of its method.
  bool SpeaksPlainHttp() const {
    const auto Data = FBuffer.cdata();
    const char First = Data.size() > 0 ? *static_cast<const char*>(Data.data()) : '\0';
    return First >= 'A' && First <= 'Z';
  }

  // The 400 goes out in the clear, then what the client still sends is drained, as after any reply that closes.
  void AnswerPlainHttp() {
    FPhase = TPhase::Closing;
    net::async_write(Socket(), net::buffer(PlainHttpOnTlsReply()),
                     [Me = shared_from_this()](beast::error_code Ec, std::size_t) {
                       if (Ec) return Me->CloseNow();
                       beast::error_code Ignored;
                       Me->Socket().shutdown(tcp::socket::shutdown_send, Ignored);
                       Me->ArmShortDeadline(LingerTime);
                       Me->Drain();
                     });
  }

  beast::ssl_stream<beast::tcp_stream> FStream;
};

// Refuses settings that would leave the listener unable to serve.
void CheckOptions(const THttpListenerOptions& Options) {
  if (Options.Threads < 1) throw EHttpListenerError("The listener needs at least one network thread");
  if (Options.Workers < 0) throw EHttpListenerError("The listener's worker count cannot be negative");
  if (Options.MaxConnections < 1 || Options.MaxConnectionsPerAddress < 1)
    throw EHttpListenerError("The listener's connection caps must allow at least one connection");
  if (Options.MaxBodyBytesTotal < Options.MaxBodyBytes)
    throw EHttpListenerError("The listener's body memory must hold at least one body of the largest size");
}

}  // namespace

std::string ConnectionGroup(const std::string& Address) {
  beast::error_code Ec;
  const net::ip::address Parsed = net::ip::make_address(Address, Ec);
  if (Ec || !Parsed.is_v6()) return Address;
  const net::ip::address_v6 V6 = Parsed.to_v6();
  if (V6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, V6).to_string();
  net::ip::address_v6::bytes_type Bytes = V6.to_bytes();
  std::fill(Bytes.begin() + IPv6NetworkBytes, Bytes.end(), 0);
  return net::ip::address_v6(Bytes).to_string() + "/64";
}

struct THttpServer::TImpl {
  TImpl(THttpListenerOptions Options, TBeastHandler Handler, TBodySinkFactory UploadSink, TBodyAdmission Admission)
      : State(std::make_shared<TState>(std::move(Options), std::move(Handler), std::move(UploadSink),
                                       std::move(Admission))) {}

  std::shared_ptr<TState> State;
  std::mutex Control;  // serialises Bind, Start and Stop
  std::atomic<bool> Running{false};
  bool Bound = false;  // the address is taken but not yet listened on; guarded by Control
  std::atomic<std::uint16_t> BoundPort{0};
  std::unique_ptr<TTlsContext> Tls;
  std::unique_ptr<net::io_context> Io;
  std::optional<tcp::acceptor> Acceptor;
  std::optional<net::steady_timer> AcceptRetry;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> Work;
  std::vector<std::thread> Threads;

  // Checks the options and takes the address (with the TLS context, when there is one); clients are refused until
  // Listen. Undone by Shutdown on failure.
  void Bind();
  void Listen();
  // The accept operation's handler. When Asio cannot set up an accepted socket (memory ran out), it closes the
  // socket and drops the operation without calling its handler: the loop then goes on from the handler's end.
  class TAcceptHandler {
   public:
    explicit TAcceptHandler(TImpl& Impl) : FImpl(&Impl) {}
    TAcceptHandler(TAcceptHandler&& Other) noexcept : FImpl(std::exchange(Other.FImpl, nullptr)) {}
    TAcceptHandler& operator=(TAcceptHandler&&) = delete;
    ~TAcceptHandler() {
      if (FImpl) FImpl->AcceptLost();
    }
    void operator()(beast::error_code Ec, tcp::socket Socket) {
      std::exchange(FImpl, nullptr)->OnAccept(Ec, std::move(Socket));
    }

   private:
    TImpl* FImpl;
  };

  std::atomic<bool> Accepting{false};  // the accept loop runs: from Start until the stop begins

  void Accept() noexcept;
  void OnAccept(const beast::error_code& Ec, tcp::socket Socket);
  void AcceptLost() noexcept;
  void AcceptWaiting() noexcept;
  void RetryAccept();
  void Serve(tcp::socket& Socket) noexcept;
  void StartConnection(tcp::socket& Socket);
  void RunThread(int Index);
  void Shutdown();
};

// How many threads run the I/O context: enough that handlers blocked on sessions and files leave others serving.
int ThreadCount(const THttpListenerOptions& Options) {
  const int Handlers = Options.Workers > 0
                           ? Options.Workers
                           : std::max(MinDefaultThreads, 2 * static_cast<int>(std::thread::hardware_concurrency()));
  return std::max(Options.Threads, Handlers);
}

void THttpServer::TImpl::Bind() {
  const THttpListenerOptions& Options = State->Options;
  CheckOptions(Options);
  State->Stopping = false;
  State->ConnectionCap = EffectiveConnectionCap(Options.MaxConnections);
  State->AddressCap = EffectiveAddressCap(Options.MaxConnectionsPerAddress, State->ConnectionCap);
  State->ProxyPeers = TNetworkList::Parse(Options.ProxyProtocolFrom, "ProxyProtocolFrom");
  State->ForwardingPeers = TNetworkList::Parse(Options.TrustedProxies, "TrustedProxies");
  if (!Options.CertFile.empty())
    Tls = std::make_unique<TTlsContext>(TTlsSettings{Options.CertFile, Options.KeyFile, Options.PasswordCallback});
  Io = std::make_unique<net::io_context>(ThreadCount(Options));
  beast::error_code Ec;
  const net::ip::address Address = net::ip::make_address(Options.Address, Ec);
  if (Ec) throw EHttpListenerError("Invalid listen address '" + Options.Address + "'");
  const tcp::endpoint Endpoint(Address, Options.Port);
  Acceptor.emplace(net::make_strand(*Io));
  AcceptRetry.emplace(Acceptor->get_executor());
  auto Check = [&](const char* Step) {
    if (Ec)
      throw EHttpListenerError("Cannot " + std::string(Step) + " " + Options.Address + ":" +
                               std::to_string(Options.Port) + ": " + Ec.message());
  };
  Acceptor->open(Endpoint.protocol(), Ec);
  Check("open");
  Acceptor->set_option(net::socket_base::reuse_address(true), Ec);
  Check("configure");
  Acceptor->bind(Endpoint, Ec);
  Check("bind");
  BoundPort = Acceptor->local_endpoint().port();
  Bound = true;
}

void THttpServer::TImpl::Listen() {
  const THttpListenerOptions& Options = State->Options;
  beast::error_code Ec;
  Acceptor->listen(net::socket_base::max_listen_connections, Ec);
  // Accepting is asynchronous; non-blocking lets each pass also take the connections already waiting.
  if (!Ec) Acceptor->non_blocking(true, Ec);
  if (Ec)
    throw EHttpListenerError("Cannot listen on " + Options.Address + ":" + std::to_string(BoundPort) + ": " +
                             Ec.message());
}

// The accept loop never ends while the listener runs: whatever fails while an accept is armed or completes ends at
// the handler's end (AcceptLost), which arms the next one.
void THttpServer::TImpl::Accept() noexcept {
  TAcceptHandler Handler(*this);
  try {
    Acceptor->async_accept(net::make_strand(*Io), std::move(Handler));
  } catch (...) {
    // The handler, wherever it is now, has ended or ends with the failure.
  }
}

// Memory ran short while an accept was armed or completed: the next one is armed after a short wait, which lets
// memory come back rather than failing again at once. When not even that can be had, the listener cannot go on: the
// process ends with a failure status, so that its service manager starts it again, rather than staying alive
// without accepting.
void THttpServer::TImpl::AcceptLost() noexcept {
  if (!Accepting) return;  // the I/O context is going, and its operations with it
  State->Report(OutOfMemory);
  try {
    return net::post(Acceptor->get_executor(), [this] {
      try {
        RetryAccept();
      } catch (...) {
        Accept();
      }
    });
  } catch (...) {
  }
  try {
    return RetryAccept();
  } catch (...) {
  }
  CannotGoOn();
}

void THttpServer::TImpl::OnAccept(const beast::error_code& Ec, tcp::socket Socket) {
  if (Ec == net::error::operation_aborted || !Acceptor->is_open()) return;
  if (Ec) {
    State->Report("accept failed: ", Ec.message());
    if (IsResourceShortage(Ec)) {
      try {
        return RetryAccept();
      } catch (...) {
      }
    }
    return Accept();
  }
  if (!State->Stopping) Serve(Socket);
  AcceptWaiting();
  Accept();
}

void THttpServer::TImpl::RetryAccept() {
  AcceptRetry->expires_after(AcceptRetryDelay);
  AcceptRetry->async_wait([this](beast::error_code WaitEc) {
    if (!WaitEc && Acceptor->is_open()) Accept();
  });
}

// Under a burst of new connections one accept per pass of the I/O queue leaves them waiting behind every other
// handler; take those already queued on the socket now, a bounded number so that a flood cannot starve the rest.
void THttpServer::TImpl::AcceptWaiting() noexcept {
  for (int Taken = 0; Taken < MaxAcceptsPerPass && !State->Stopping; ++Taken) {
    try {
      beast::error_code Ec;
      tcp::socket Socket(net::make_strand(*Io));
      Acceptor->accept(Socket, Ec);
      if (Ec) return;  // nothing waiting (would block) or a failure the next asynchronous accept reports
      Serve(Socket);
    } catch (...) {
      return;  // no memory for a socket: the next asynchronous accept takes what waits
    }
  }
}

// A connection that cannot be set up (memory ran out) is answered 503 and closed; the listener goes on.
void THttpServer::TImpl::Serve(tcp::socket& Socket) noexcept {
  try {
    return StartConnection(Socket);
  } catch (const std::bad_alloc&) {
    State->Report(OutOfMemory);
  } catch (const std::exception& E) {
    State->Report("cannot serve a connection: ", E.what());
  } catch (...) {
    State->Report("cannot serve a connection");
  }
  if (Socket.is_open()) RefuseConnection(Socket, Tls == nullptr);
}

// Balancers and trusted proxies carry many clients on their connections: they count in the total only, and a
// balancer's connection counts under its client once its header named that client.
void THttpServer::TImpl::StartConnection(tcp::socket& Socket) {
  beast::error_code Ec;
  const tcp::endpoint Remote = Socket.remote_endpoint(Ec);
  if (Ec) return;  // reset before we got to it
  const net::ip::address Peer = Unmapped(Remote.address());
  const bool Balancer = State->ProxyPeers.Contains(Peer);
  const bool Carrier = Balancer || State->ForwardingPeers.Contains(Peer);
  TConnectionInfo Info{Remote.address().to_string(), Remote.port(), BoundPort, Tls != nullptr, {}};
  const tcp::endpoint Local = Socket.local_endpoint(Ec);
  if (!Ec) Info.LocalAddr = Local.address().to_string();
  std::string Key = Carrier ? std::string() : ConnectionGroup(Info.RemoteAddr);
  TAddressGroup* Group = nullptr;
  std::shared_ptr<TConnectionHandle> Victim;
  if (!State->Admit(Key, Group, Victim)) return RefuseConnection(Socket, Tls == nullptr);
  TAdmission Admission(State, std::move(Key), Group);
  Socket.set_option(tcp::no_delay(true), Ec);
  if (Tls)
    std::make_shared<TTlsConnection>(State, std::move(Info), std::move(Admission), std::move(Socket), Tls->Context(), Peer,
                                     Balancer)
        ->Run();
  else
    std::make_shared<TPlainConnection>(State, std::move(Info), std::move(Admission), std::move(Socket), Peer,
                                       Balancer)
        ->Run();
  Evict(Victim);
}

// Serves while the thread holds a place; parks while it has none. Once it has served, parking gives its allocator
// cache back, and falling idle also the free pages of its arena (a quiet server holds no more than it uses).
void THttpServer::TImpl::RunThread(int Index) {
  TRunSlots& Slots = *State->Slots;
  bool Served = false;
  while (Slots.Acquire(Index)) {
    while (Slots.HoldsPlace()) {
      try {
        if (Io->run_one_for(IdleCacheRelease) > 0) {
          Served = true;
          continue;
        }
        if (Io->stopped()) return;
        if (std::exchange(Served, false)) ReleaseThreadArena();
      } catch (const std::exception& E) {
        State->Report("network thread: ", E.what());
      } catch (...) {
        State->Report("network thread: unknown failure");
      }
    }
    // What this thread's last handler started and found complete at once was queued without waking anyone (see
    // Continuation.h); a thread that still serves is woken to run it before this one parks.
    try {
      if (!Io->stopped()) net::post(*Io, [] {});
    } catch (...) {
      // No memory to queue the wake: a serving thread finds the work on its next pass all the same.
    }
    if (std::exchange(Served, false)) ReleaseThreadCache();
  }
}

// Frees the I/O objects in the order Asio needs. The threads end once the handlers running now return; then the
// acceptor and timer go before the context that runs them; the context's destruction drops what is still queued,
// and the connections with it.
void THttpServer::TImpl::Shutdown() {
  Accepting = false;
  Work.reset();
  if (Io) Io->stop();
  if (State->Slots) State->Slots->Stop();
  for (std::thread& Thread : Threads) Thread.join();
  Threads.clear();
  AcceptRetry.reset();
  Acceptor.reset();
  Io.reset();
  State->Slots.reset();
  Tls.reset();
  BoundPort = 0;
  Bound = false;
  Running = false;
}

THttpServer::THttpServer(THttpListenerOptions Options, TBeastHandler Handler, TBodySinkFactory UploadSink,
                         TBodyAdmission Admission)
    : FImpl(std::make_unique<TImpl>(std::move(Options), std::move(Handler), std::move(UploadSink),
                                    std::move(Admission))) {}

THttpServer::~THttpServer() {
  try {
    Stop();
  } catch (...) {
    // Stopping only joins threads and frees objects; nothing here may escape a destructor.
  }
}

std::uint16_t THttpServer::Bind() {
  std::lock_guard Guard(FImpl->Control);
  if (FImpl->Running || FImpl->Bound) throw EHttpListenerError("The listener is already bound");
  try {
    FImpl->Bind();
  } catch (...) {
    FImpl->Shutdown();
    throw;
  }
  return FImpl->BoundPort;
}

std::uint16_t THttpServer::Start() {
  std::lock_guard Guard(FImpl->Control);
  if (FImpl->Running) throw EHttpListenerError("The listener is already active");
  TState& State = *FImpl->State;
  const THttpListenerOptions& Options = State.Options;
  try {
    if (!FImpl->Bound) FImpl->Bind();
    FImpl->Listen();
    State.Slots = std::make_unique<TRunSlots>(Options.Threads, ThreadCount(Options), LendPeriod);
  } catch (...) {
    FImpl->Shutdown();
    throw;
  }
  FImpl->Bound = false;
  FImpl->Work.emplace(FImpl->Io->get_executor());
  FImpl->Accepting = true;
  FImpl->Accept();
  FImpl->Running = true;
  for (int Index = 0; Index < ThreadCount(Options); ++Index)
    FImpl->Threads.emplace_back([this, Index] { FImpl->RunThread(Index); });
  return FImpl->BoundPort;
}

void THttpServer::Stop() {
  std::lock_guard Guard(FImpl->Control);
  if (FImpl->Bound) return FImpl->Shutdown();
  if (!FImpl->Running) return;
  TState& State = *FImpl->State;
  const bool OwnThread = std::any_of(FImpl->Threads.begin(), FImpl->Threads.end(), [](const std::thread& Thread) {
    return Thread.get_id() == std::this_thread::get_id();
  });
  if (OwnThread)
    throw EHttpListenerError("The listener cannot be stopped from one of its own threads");
  State.Stopping = true;
  FImpl->Accepting = false;
  net::post(FImpl->Acceptor->get_executor(), [Impl = FImpl.get()] {
    beast::error_code Ignored;
    Impl->Acceptor->close(Ignored);
    Impl->AcceptRetry->cancel();
  });
  for (const auto& Connection : State.Snapshot()) Connection->NotifyStop();
  if (!State.WaitDrained(std::chrono::steady_clock::now() + State.Options.StopGrace)) {
    for (const auto& Connection : State.Snapshot()) Connection->ForceClose();
    // Connections whose handler is still running go when it returns, or with the context below.
    State.WaitDrained(std::chrono::steady_clock::now() + ForceCloseWait);
  }
  FImpl->Shutdown();
}

void THttpServer::ReloadCertificate() {
  std::lock_guard Guard(FImpl->Control);
  if (!FImpl->Tls) throw EHttpListenerError("The listener has no TLS certificate to reload");
  FImpl->Tls->Reload();
}

bool THttpServer::Active() const { return FImpl->Running; }
int THttpServer::ConnectionCap() const { return FImpl->State->ConnectionCap; }
int THttpServer::AddressCap() const { return FImpl->State->AddressCap; }
bool THttpServer::Secure() const { return !FImpl->State->Options.CertFile.empty(); }
std::uint16_t THttpServer::Port() const { return FImpl->BoundPort; }
const THttpListenerOptions& THttpServer::Options() const { return FImpl->State->Options; }

}  // namespace korvella
