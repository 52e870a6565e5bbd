/*
 * Turns HLSL text into DXBC through D3DCompile and decides when a program made beforehand may
 * stand in for that. ShaderCode and EffectProgram compare the SourceSum of the current text with a
 * recorded digest and hand back the stored bytes on a match; otherwise they compile, an effect
 * through the installed compiler if there is one. The switches that steer this choice are
 * process-wide, each an atomic or behind a mutex, so they can change while other threads ask for
 * programs.
 */
#include "vexo/internal/gpu/d3d11/compile.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/scene/precompiled.h"

namespace vexo::gpu::d3d11 {

extern const std::pair<std::string_view, std::string_view> quadFiles[];
extern const size_t quadFilesCount;
extern const std::pair<std::string_view, std::string_view> builtFiles[];
extern const size_t builtFilesCount;

using base::Errorf;
using base::Fail;
using base::NewError;
using base::Result;
using base::Wrap;

namespace {

// ID3DBlob's methods after IUnknown's three: GetBufferPointer, GetBufferSize.
struct blob {
  // The slots are called by position in objects the compiler library makes, so their order, and vt
  // as blob's first member, must stay as COM lays them out.
  struct table {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(blob*, const IID&, void**);
    ULONG(STDMETHODCALLTYPE* AddRef)(blob*);
    ULONG(STDMETHODCALLTYPE* Release)(blob*);
    void*(STDMETHODCALLTYPE* GetBufferPointer)(blob*);
    SIZE_T(STDMETHODCALLTYPE* GetBufferSize)(blob*);
  };
  const table* vt;
};

// The view points into the blob and ends with its Release, so Compile copies the bytes out first.
// A null blob gives an empty view.
std::string_view bytesOf(blob* b) {
  if (!b) return {};
  return {static_cast<const char*>(b->vt->GetBufferPointer(b)), size_t(b->vt->GetBufferSize(b))};
}

using compileFn = HRESULT(WINAPI*)(const void* src, SIZE_T size, const char* name,
                                   const void* defines, void* include, const char* entry,
                                   const char* target, UINT flags1, UINT flags2, blob** code,
                                   blob** errors);

std::wstring systemDir() {
  wchar_t buf[260];
  UINT n = GetSystemDirectoryW(buf, 260);
  if (n == 0 || n > 260) return L"C:\\Windows\\System32";
  return std::wstring(buf, n);
}

// Bound once: the library stays loaded for the process.
Result<compileFn> bound() {
  // A failure is kept as well: once the load has failed, later calls return the same error without
  // another try.
  static const Result<compileFn> fn = []() -> Result<compileFn> {
    std::wstring path = systemDir() + L"\\d3dcompiler_47.dll";
    HMODULE m = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (!m) return Fail(Errorf("cannot load d3dcompiler_47.dll (error {})", GetLastError()));
    auto f = reinterpret_cast<compileFn>(reinterpret_cast<void*>(GetProcAddress(m, "D3DCompile")));
    if (!f) return Fail(NewError("d3dcompiler_47.dll has no D3DCompile"));
    return f;
  }();
  return fn;
}

std::atomic<bool> hidden{false};

}  // namespace

void HideCompiler(bool on) { hidden.store(on); }

base::Result<std::vector<uint8_t>> Compile(std::string_view text, std::string_view entry,
                                     std::string_view profile) {
  if (hidden.load()) {
    return Fail(Wrap(NewError("d3dcompiler_47.dll is hidden from this process"),
                     "d3d11: no shader compiler"));
  }
  auto fn = bound();
  if (!fn) return Fail(Wrap(fn.error(), "d3d11: no shader compiler"));
  // D3DCompile takes these two as NUL-terminated strings, which a string_view need not be; the
  // text goes with its size.
  std::string e(entry), p(profile);
  blob* code = nullptr;
  blob* errors = nullptr;
  HRESULT hr = (*fn)(text.data(), text.size(), "shader.hlsl", nullptr, nullptr, e.c_str(),
                     p.c_str(), CompileFlags, 0, &code, &errors);
  std::string message(bytesOf(errors));
  if (errors) errors->vt->Release(errors);
  if (FAILED(hr) || !code) {
    if (code) code->vt->Release(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\0')) {
      message.pop_back();
    }
    return Fail(Errorf("d3d11: cannot compile the {} shader: {}", e,
                       message.empty() ? std::string("unknown error") : message));
  }
  std::string_view b = bytesOf(code);
  std::vector<uint8_t> out(b.begin(), b.end());
  code->vt->Release(code);
  return out;
}

namespace {

#ifdef VEXO_PRECOMPILED_SHADERS
constexpr bool trusted = true;
#else
constexpr bool trusted = scene::WineProgramsVerified;
#endif

std::atomic<bool> forced{false};

std::mutex replacedMu;
std::optional<Precompiled> replaced;

std::vector<uint8_t> bytes(std::string_view b) { return {b.begin(), b.end()}; }

}  // namespace

void ForceCompile(bool on) { forced.store(on); }

// Keeps views, not bytes: the caller's strings must live until the replacement is taken back.
void ReplacePrecompiled(std::optional<Precompiled> p) {
  std::lock_guard lock(replacedMu);
  replaced = p;
}

const Precompiled& BuiltPrograms() {
  static const Precompiled p = [] {
    auto file = [](std::string_view name) {
      for (size_t i = 0; i < builtFilesCount; ++i) {
        if (builtFiles[i].first == name) return builtFiles[i].second;
      }
      // A name that is not built in gives an empty view, so without quad.sum the digest is empty
      // and fails ShaderCode's length test.
      return std::string_view();
    };
    std::string_view sum = file("quad.sum");
    while (!sum.empty() && (sum.back() == '\n' || sum.back() == '\r')) sum.remove_suffix(1);
    return Precompiled{sum, file("vs.dxbc"), file("ps.dxbc"), file("passvs.dxbc"),
                       file("downps.dxbc"), file("blurps.dxbc")};
  }();
  return p;
}

std::string_view RecordedSum() { return trusted ? BuiltPrograms().Sum : std::string_view(); }

Result<Shaders> CompiledShaderCode() {
  // The text does not change while the process runs: its programs are compiled once.
  static std::mutex mu;
  static std::optional<Shaders> kept;
  std::lock_guard lock(mu);
  // Forced or hidden calls go past the kept programs, so that they meet the compiler or its
  // absence. The lock is held while compiling: a second caller waits, then gets the copy.
  if (kept && !forced.load() && !hidden.load()) return *kept;
  Shaders out;
  const std::tuple<const char*, const char*, std::vector<uint8_t>*> rows[] = {
      {"vs", "vs_4_0", &out.VS},         {"ps", "ps_4_0", &out.PS},
      {"passvs", "vs_4_0", &out.PassVS}, {"downps", "ps_4_0", &out.Down},
      {"blurps", "ps_4_0", &out.Blur}};
  for (const auto& [entry, profile, into] : rows) {
    auto code = Compile(QuadText(), entry, profile);
    // Nothing is kept on an error, so the next call starts again from the first program.
    if (!code) return Fail(code.error());
    *into = std::move(*code);
  }
  kept = out;
  return out;
}

Result<Shaders> ShaderCode() {
  Precompiled p = BuiltPrograms();
  std::string_view recorded = RecordedSum();
  {
    std::lock_guard lock(replacedMu);
    // A replacement brings its own digest, past the trusted check in RecordedSum.
    if (replaced) recorded = (p = *replaced).Sum;
  }
  // A digest of another text (or none) means the programs are stale: never used.
  if (!forced.load() && recorded.size() == 64 && SourceSum(QuadText()) == recorded) {
    Shaders out{bytes(p.VS), bytes(p.PS), bytes(p.PassVS), bytes(p.Down), bytes(p.Blur)};
    out.Precompiled = true;
    return out;
  }
  return CompiledShaderCode();
}

namespace {

std::string_view embedded(std::string_view name) {
  for (size_t i = 0; i < quadFilesCount; ++i) {
    if (quadFiles[i].first == name) return quadFiles[i].second;
  }
  return {};
}

constexpr std::string_view separator = "\n// effect\n";

std::atomic<std::shared_ptr<const EffectCompiler>> effectCompiler;

}  // namespace

std::string_view QuadText() { return embedded("quad.hlsl"); }

std::string_view EffectHead() {
  std::string_view t = embedded("effect.hlsl");
  // For a template of A, separator, B the head is A and the tail B, the separator's line ends in
  // neither. Without a separator the whole text is the head and the tail is empty.
  size_t at = t.find(separator);
  return at == std::string_view::npos ? t : t.substr(0, at);
}

std::string_view EffectTail() {
  std::string_view t = embedded("effect.hlsl");
  size_t at = t.find(separator);
  return at == std::string_view::npos ? std::string_view() : t.substr(at + separator.size());
}

std::string EffectSource(std::string_view source) {
  // EFFECT has to be defined ahead of the quad text for conditionals there to see it. The added
  // line ends keep the last line of one part from running into the next. The digest covers this
  // whole text, so a change here makes recorded sums stop matching.
  std::string out = "#define EFFECT\n";
  out += QuadText();
  out += "\n";
  out += EffectHead();
  out += "\n";
  out += source;
  out += "\n";
  out += EffectTail();
  return out;
}

Result<std::vector<uint8_t>> CompileEffect(std::string_view source) {
  return Compile(EffectSource(source), "effectps", "ps_4_0");
}

void SetEffectCompiler(EffectCompiler c) {
  effectCompiler.store(c ? std::make_shared<const EffectCompiler>(std::move(c)) : nullptr);
}

bool UsesCarriedProgram(const scene::Effect& f) {
  const scene::EffectCode& code = f.HLSL;
  // The digest comes last, so the full text is put together and summed only once the cheap tests
  // pass.
  return !forced.load() && !code.Compiled.empty() && code.Sum.size() == 64 &&
         SourceSum(EffectSource(code.Source)) == code.Sum;
}

Result<std::vector<uint8_t>> EffectProgram(const scene::Effect& f, bool compile) {
  const scene::EffectCode& code = f.HLSL;
  if (!compile && UsesCarriedProgram(f)) return code.Compiled;
  // Holds its own reference, so SetEffectCompiler on another thread cannot destroy the function
  // during the call. An installed compiler gets the effect's bare code, without the text
  // EffectSource adds.
  auto installed = effectCompiler.load();
  auto program = installed ? (*installed)(code.Source) : CompileEffect(code.Source);
  if (!program) return Fail(Wrap(program.error(), "d3d11: the effect {}", f.Name));
  return program;
}

}  // namespace vexo::gpu::d3d11
