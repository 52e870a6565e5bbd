// Decoding the Base64 of assets up to 50 MB, as canvases with large embedded files need. Peers
// in the same run: a textbook decoder with a branch per character (which the table-driven one
// must beat clearly), allocating and touching the output alone (the floor for any decoder that
// returns a new string; page faults dominate it on some machines) and memcpy of the text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "vexo/base/base64.h"

namespace {

constexpr int64_t kSmall = 1 << 20, kLarge = 50 << 20;

const std::string& encodedAsset(int64_t bytes) {
  static const std::string large = [] {
    std::string data(kLarge, '\0');
    uint32_t x = 2463534242u;
    for (char& c : data) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    return vexo::base::Base64Encode(data);
  }();
  static const std::string small = large.substr(0, vexo::base::Base64EncodedLen(kSmall));
  return bytes == kLarge ? large : small;
}

int naiveValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Per-character peer: the usual textbook loop.
bool naiveDecode(const std::string& in, std::string& out) {
  out.reserve(in.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    int v = naiveValue(c);
    if (v < 0) return false;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits));
    }
  }
  return true;
}

void BM_Base64Decode(benchmark::State& state) {
  const std::string& text = encodedAsset(state.range(0));
  for (auto _ : state) {
    auto r = vexo::base::Base64Decode(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PeerNaiveDecode(benchmark::State& state) {
  const std::string& text = encodedAsset(state.range(0));
  for (auto _ : state) {
    std::string out;
    benchmark::DoNotOptimize(naiveDecode(text, out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PeerAllocateOutput(benchmark::State& state) {
  const std::string& text = encodedAsset(state.range(0));
  for (auto _ : state) {
    std::string out(text.size() / 4 * 3, '\0');
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PeerMemcpy(benchmark::State& state) {
  const std::string& text = encodedAsset(state.range(0));
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Base64Encode(benchmark::State& state) {
  std::string data(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    auto s = vexo::base::Base64Encode(data);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

BENCHMARK(BM_Base64Decode)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerNaiveDecode)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerAllocateOutput)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMemcpy)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
