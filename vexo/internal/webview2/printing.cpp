/*
 * Translates the platform's site-data choice into the engine's bit mask, and its PDF options into
 * JSON parameters for the DevTools method Page.printToPDF.
 */
#include "vexo/internal/webview2/printing.h"

#include "vexo/base/json_writer.h"

namespace vexo::webview2 {

std::optional<uint32_t> browsingDataKinds(platform::SiteData kinds) {
  // None stands for everything, while 0 means no listed kind was chosen, so callers must tell them
  // apart. Bits 0x5 give cookies, IndexedDB and WebSQL.
  if (kinds.All()) return std::nullopt;
  uint32_t out = 0;
  if (kinds.Bits & 0x1) out |= kDataCookies;
  if (kinds.Bits & 0x2) out |= kDataLocalStorage;
  if (kinds.Bits & 0x4) out |= kDataIndexedDB | kDataWebSQL;
  if (kinds.Bits & 0x8) out |= kDataCacheStorage | kDataDiskCache;
  if (kinds.Bits & 0x10) out |= kDataServiceWorkers;
  return out;
}

base::Result<std::string> printToPDFParams(const platform::PDFOptions& o) {
  base::json::Writer w;
  w.BeginObject();
  w.Key("landscape");
  w.Bool(o.Landscape);
  w.Key("displayHeaderFooter");
  w.Bool(false);
  w.Key("printBackground");
  w.Bool(o.Background);
  w.Key("paperWidth");
  w.Float64(o.PageWidth);
  w.Key("paperHeight");
  w.Float64(o.PageHeight);
  w.Key("marginTop");
  w.Float64(o.MarginTop);
  w.Key("marginBottom");
  w.Float64(o.MarginBottom);
  w.Key("marginLeft");
  w.Float64(o.MarginLeft);
  w.Key("marginRight");
  w.Float64(o.MarginRight);
  // With true, a page's own CSS size would override the paper width and height above.
  w.Key("preferCSSPageSize");
  w.Bool(false);
  w.EndObject();
  return w.Finish();
}

}  // namespace vexo::webview2
