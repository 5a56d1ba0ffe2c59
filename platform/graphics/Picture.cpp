// Picture kinds told apart by their signatures, and the picture holder.
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "platform/graphics/GifImage.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/JpegImage.h"
#include "platform/graphics/PngImage.h"
#include "platform/rtl/Streams.h"

namespace korvella {

namespace {

constexpr const char* kUnknownFormat = "Unknown picture format";
constexpr const char* kDecodesBusy = "The server is reading other pictures now; try again in a moment";
constexpr std::size_t kSignatureLength = 8;
// With AtOnce at 3, up to 6 more decodes may wait their turn, and a seventh waiter is refused at
// once.
constexpr int kWaitingPerDecode = 2;  // decodes that may wait their turn, for each that may run

// The decodes running and waiting now. A decode costs seconds of processor time and much memory while it runs: only
// a few run at once, a few more wait their turn, and the rest are refused at once rather than pile up.
struct TDecodeQueue {
  std::mutex Lock;
  std::condition_variable Freed;
  int Running = 0;
  int Waiting = 0;
  // The running limit; zero or less means no limit, so no decode ever waits. It is atomic because
  // SetPictureDecodesAtOnce stores it without taking Lock.
  std::atomic<int> AtOnce{DefaultPictureDecodesAtOnce};
};

// One queue for the whole process, built on first use; every decode and the reporting functions
// share it.
TDecodeQueue& DecodeQueue() {
  static TDecodeQueue queue;
  return queue;
}

// One decode's turn, from its start to its end.
class TDecodeTurn {
 public:
  TDecodeTurn() : FQueue(DecodeQueue()) {
    const int atOnce = FQueue.AtOnce.load(std::memory_order_relaxed);
    std::unique_lock guard(FQueue.Lock);
    // A decode waits only when a limit is set and every running slot is taken; otherwise it starts
    // at once.
    if (atOnce > 0 && FQueue.Running >= atOnce) {
      // Example: with AtOnce 2, two running and four waiting, the next caller gets EGraphicRefused
      // instead of joining the queue.
      if (FQueue.Waiting >= atOnce * kWaitingPerDecode) throw EGraphicRefused(kDecodesBusy);
      ++FQueue.Waiting;
      // The predicate reads AtOnce again, so a limit raised or lifted by SetPictureDecodesAtOnce
      // lets waiters through. It also covers spurious wake-ups.
      FQueue.Freed.wait(guard, [&] {
        const int limit = FQueue.AtOnce.load(std::memory_order_relaxed);
        return limit <= 0 || FQueue.Running < limit;
      });
      --FQueue.Waiting;
    }
    ++FQueue.Running;
  }
  // Runs when the decode returns or throws, so a failed decode also gives up its slot and wakes
  // one waiter.
  ~TDecodeTurn() {
    {
      std::lock_guard guard(FQueue.Lock);
      --FQueue.Running;
    }
    // Notified after the lock is released, so the woken waiter can take the lock at once.
    FQueue.Freed.notify_one();
  }
  TDecodeTurn(const TDecodeTurn&) = delete;
  TDecodeTurn& operator=(const TDecodeTurn&) = delete;

 private:
  TDecodeQueue& FQueue;
};

struct TPictureKind {
  std::string_view Signature;
  std::unique_ptr<TGraphic> (*Make)();
};

template <class T>
std::unique_ptr<TGraphic> Make() {
  return std::make_unique<T>();
}

// Checked in order, and the first signature that prefixes the head wins. A signature holding a
// zero byte needs its explicit length, because a string_view built from a bare pointer stops at
// the first zero.
const std::array<TPictureKind, 6> kKinds{{
    {std::string_view("\xFF\xD8\xFF", 3), Make<TJPEGImage>},
    {"GIF87a", Make<TGIFImage>},
    {"GIF89a", Make<TGIFImage>},
    {std::string_view("\x89PNG\r\n\x1A\n", 8), Make<TPNGImage>},
    {"BM", Make<TBitmap>},
    {std::string_view("\0\0\1\0", 4), Make<TIcon>},
}};

// A fresh graphic of the same kind as AGraphic.
std::unique_ptr<TGraphic> SameKind(const TGraphic& AGraphic) {
  // Any graphic that is none of the four kinds listed is copied as a bitmap.
  if (dynamic_cast<const TJPEGImage*>(&AGraphic)) return Make<TJPEGImage>();
  if (dynamic_cast<const TGIFImage*>(&AGraphic)) return Make<TGIFImage>();
  if (dynamic_cast<const TPNGImage*>(&AGraphic)) return Make<TPNGImage>();
  if (dynamic_cast<const TIcon*>(&AGraphic)) return Make<TIcon>();
  return Make<TBitmap>();
}

}  // namespace

std::unique_ptr<TGraphic> LoadGraphicByContent(TStream& AStream) {
  const std::int64_t start = AStream.Position();
  // Reads at most eight bytes. A shorter stream gives a shorter head, which fails the compare for
  // longer signatures; a two-byte "BM" stream still matches the bitmap entry.
  const std::string head = AStream.ReadBytesAsString(kSignatureLength);
  // Rewound so the decoder reads the whole picture, signature included.
  AStream.SetPosition(start);
  for (const TPictureKind& kind : kKinds) {
    if (head.compare(0, kind.Signature.size(), kind.Signature) != 0) continue;
    std::unique_ptr<TGraphic> graphic = kind.Make();
    // The turn is taken after the graphic object exists and lasts only for the decode. It may
    // block, or throw EGraphicRefused before any picture byte is read.
    const TDecodeTurn turn;
    graphic->LoadFromStream(AStream);
    return graphic;
  }
  throw EInvalidGraphic(kUnknownFormat);
}

TPictureDecodes PictureDecodesNow() {
  TDecodeQueue& queue = DecodeQueue();
  std::lock_guard guard(queue.Lock);
  // Both counts are read under one lock, so the pair is consistent.
  return {queue.Running, queue.Waiting};
}

int PictureDecodesAtOnce() noexcept { return DecodeQueue().AtOnce.load(std::memory_order_relaxed); }

void SetPictureDecodesAtOnce(int ACount) noexcept {
  TDecodeQueue& queue = DecodeQueue();
  // A negative count becomes zero, which lifts the limit; notify_all wakes every waiter to check
  // against the new value.
  queue.AtOnce.store(std::max(ACount, 0), std::memory_order_relaxed);
  queue.Freed.notify_all();
}

std::unique_ptr<TGraphic> LoadGraphicFromFile(const std::string& AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  return LoadGraphicByContent(stream);
}

void TPicture::SetGraphic(const TGraphic* AGraphic) {
  if (AGraphic == nullptr) {
    TakeGraphic(nullptr);
    return;
  }
  // Setting the held graphic on itself does nothing: no copy is made and OnChange does not run.
  if (AGraphic == FGraphic.get()) return;
  // The copy is a fresh object of the source's kind, filled through its Assign.
  std::unique_ptr<TGraphic> copy = SameKind(*AGraphic);
  copy->Assign(AGraphic);
  TakeGraphic(std::move(copy));
}

void TPicture::TakeGraphic(std::unique_ptr<TGraphic> AGraphic) {
  // The old graphic is destroyed here, before OnChange runs.
  FGraphic = std::move(AGraphic);
  Changed();
}

// LoadGraphicByContent finishes before TakeGraphic runs, so a load that throws leaves the held
// graphic as it was.
void TPicture::LoadFromStream(TStream& AStream) { TakeGraphic(LoadGraphicByContent(AStream)); }

void TPicture::LoadFromFile(const std::string& AFileName) { TakeGraphic(LoadGraphicFromFile(AFileName)); }

void TPicture::Assign(const TPersistent* Source) {
  if (Source == nullptr) return SetGraphic(nullptr);
  if (const auto* picture = dynamic_cast<const TPicture*>(Source)) return SetGraphic(picture->Graphic());
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) return SetGraphic(graphic);
  // Any other kind of source is left to the base class.
  inherited::Assign(Source);
}

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace korvella
