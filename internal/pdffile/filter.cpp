/*
 * Undoes stream filters and compresses bytes with zlib. Decode takes a stream's filters in order,
 * each through Inflate and then unpredict, which hands PNG rows to UnfilterPNGRow. The caller's
 * Budget is the shared state: a successful Inflate takes its output size off Left, so streams read
 * with one Budget share a bound. AddImagePNG calls Inflate, UnfilterPNGRow and Deflate directly.
 */
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile::detail {

using vexo::base::Errorf;
using vexo::base::Fail;

const Error& ErrInflateLimit = vexo::base::NewSentinel("pdffile: a stream inflates past the limit");

Result<std::string> Inflate(std::string_view in, Budget& budget) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Fail(Errorf("pdffile: cannot start inflating"));
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(std::min<size_t>(in.size(), UINT32_MAX));
  // The smaller bound holds: with PerStream 100 and Left 40, 40 bytes of output pass and 41 fail.
  size_t limit = std::min(budget.PerStream, budget.Left);
  int rc = Z_OK;
  char buf[16384];
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof buf - z.avail_out;
    // Checked before the append, so out never grows past limit; this early return has to free
    // zlib's state itself and leaves budget.Left as it was.
    if (out.size() + got > limit) {
      inflateEnd(&z);
      return Fail(vexo::base::WrapWhole(
          ErrInflateLimit, fmt::format("pdffile: a stream inflates to more than {} bytes", limit)));
    }
    out.append(buf, got);
    if (rc == Z_BUF_ERROR && got > 0) rc = Z_OK;
  }
  inflateEnd(&z);
  // A stream cut short or with a damaged end still gives what came before, as readers do.
  if (rc != Z_STREAM_END && out.empty()) return Fail(Errorf("pdffile: a stream does not inflate"));
  budget.Left -= out.size();
  return out;
}

std::string Deflate(std::string_view in) {
  // compressBound gives the worst-case size, so one call has room enough; compress2 then sets n to
  // the size used.
  uLongf n = compressBound(uLong(in.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
            uLong(in.size()), Z_DEFAULT_COMPRESSION);
  out.resize(n);
  return out;
}

namespace {

// A missing key and a value that is not a direct integer both give def.
int64_t intParam(const Dict* parms, std::string_view key, int64_t def) {
  if (parms == nullptr) return def;
  const Object* o = parms->Get(key);
  const int64_t* v = o ? o->As<int64_t>() : nullptr;
  return v ? *v : def;
}

Result<std::string> unpredict(std::string in, const Dict* parms) {
  int64_t predictor = intParam(parms, "Predictor", 1);
  if (predictor <= 1) return in;
  int64_t colors = intParam(parms, "Colors", 1), bpc = intParam(parms, "BitsPerComponent", 8),
          columns = intParam(parms, "Columns", 1);
  if (colors < 1 || colors > 32 || columns < 1 || columns > (int64_t{1} << 24) ||
      (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)) {
    return Fail(Errorf("pdffile: bad predictor parameters"));
  }
  size_t bpp = size_t(std::max<int64_t>(1, colors * bpc / 8));
  size_t row = size_t((colors * bpc * columns + 7) / 8);
  if (row > in.size()) return Fail(Errorf("pdffile: predictor rows longer than the stream"));
  if (predictor == 2) {
    if (bpc != 8) return Fail(Errorf("pdffile: a TIFF predictor of {} bits", bpc));
    // Left to right, since each byte adds the restored one a pixel earlier: with bpp 3, 10 20 30 1
    // 1 1 becomes 10 20 30 11 21 31.
    for (size_t r = 0; r + row <= in.size(); r += row) {
      for (size_t i = bpp; i < row; ++i) in[r + i] = char(uint8_t(in[r + i]) + uint8_t(in[r + i - bpp]));
    }
    return in;
  }
  if (predictor < 10) return Fail(Errorf("pdffile: unknown predictor {}", predictor));
  // PNG: every row starts with its filter type.
  std::string out;
  out.reserve(in.size() / (row + 1) * row);
  std::string prev(row, '\0'), cur(row, '\0');
  for (size_t r = 0; r < in.size(); r += row + 1) {
    int type = uint8_t(in[r]);
    // The last row may be short: cur is filled up with zeros for the unfiltering, and only the n
    // bytes present are output.
    size_t n = std::min(row, in.size() - r - 1);
    std::fill(cur.begin(), cur.end(), '\0');
    std::copy_n(in.begin() + ptrdiff_t(r + 1), n, cur.begin());
    TRY(UnfilterPNGRow(type, reinterpret_cast<uint8_t*>(cur.data()),
                       reinterpret_cast<const uint8_t*>(prev.data()), row, bpp));
    out.append(cur, 0, n);
    prev.swap(cur);
  }
  return out;
}

}  // namespace

Result<std::string> Decode(const Stream& s, Budget& budget) {
  const Object* f = s.Head.Get("Filter");
  const Object* p = s.Head.Get("DecodeParms");
  std::vector<const Object*> filters, parms;
  if (f == nullptr || f->IsNull()) return s.Data;
  if (auto* a = f->As<Array>()) {
    for (const auto& x : *a) filters.push_back(&x);
  } else {
    filters.push_back(f);
  }
  for (size_t i = 0; i < filters.size(); ++i) {
    const Object* q = p;
    // An array pairs parameters with filters by index, and a filter past its end gets none; a
    // single dictionary goes to every filter.
    if (p != nullptr && p->Is<Array>()) q = i < p->As<Array>()->size() ? &(*p->As<Array>())[i] : nullptr;
    parms.push_back(q);
  }
  std::string data = s.Data;
  for (size_t i = 0; i < filters.size(); ++i) {
    if (!filters[i]->IsName("FlateDecode") && !filters[i]->IsName("Fl")) {
      auto* n = filters[i]->As<Name>();
      return Fail(Errorf("pdffile: the filter {} is not supported here", n ? n->Value : "?"));
    }
    data = TRY(Inflate(data, budget));
    data = TRY(unpredict(std::move(data), parms[i] ? parms[i]->As<Dict>() : nullptr));
  }
  return data;
}

Result<void> UnfilterPNGRow(int type, uint8_t* cur, const uint8_t* prev, size_t row, size_t bpp) {
  for (size_t i = 0; i < row; ++i) {
    // cur[i - bpp] is already restored, so the loop must run left to right; neighbours outside the
    // image count as 0.
    int a = i >= bpp ? cur[i - bpp] : 0, b = prev ? prev[i] : 0,
        c = prev && i >= bpp ? prev[i - bpp] : 0;
    int x = cur[i];
    switch (type) {
      case 0: break;
      case 1: x += a; break;
      case 2: x += b; break;
      case 3: x += (a + b) / 2; break;
      case 4: {
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // Paeth picks the neighbour nearest to a + b - c, ties going to a, then b. For a 10, b 20,
        // c 15 the distances are 5, 5 and 0, so c is added.
        x += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        break;
      }
      default: return Fail(Errorf("pdffile: unknown PNG filter {}", type));
    }
    cur[i] = uint8_t(x);
  }
  return {};
}

}  // namespace plenith::pdffile::detail
