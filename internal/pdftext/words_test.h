// What MuPDF reads on a page of prose and on a page of letters past the Basic Multilingual
// Plane (tools/reading-oracle/make.py), for the tests of reading here and in the canvas view:
// per line its text and the boxes of its ends, and its words with a point inside each.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/base/error.h"
#include "vexo/base/file.h"
#include "vexo/base/geometry.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"

namespace plenith::pdftext::testing {

struct oracleLine {
  std::string text;
  vexo::base::RectD first, last;
  std::vector<std::pair<std::string, vexo::base::PointD>> words;
};

struct oraclePage {
  std::string name, path;
  int64_t bytes = 0, page = 0;
  std::vector<oracleLine> lines;

  // The PDF's bytes; an error too when the file is not the one the oracle read.
  vexo::base::Result<std::string> read() const {
    const std::string where = path.starts_with("/") ? path : vexo::base::SourcePath(path);
    auto data = vexo::base::ReadFile(where);
    if (data && static_cast<int64_t>(data->size()) != bytes)
      return vexo::base::Fail(vexo::base::NewError(where + " changed: run the reading oracle"));
    return data;
  }
};

inline std::vector<oraclePage> readWords() {
  auto text = vexo::base::ReadFile(vexo::base::SourcePath("internal/pdftext/testdata/words.json"));
  if (!text) ADD_FAILURE() << text.error().Message();
  auto v = vexo::base::json::Parse(text ? *text : "");
  if (!v) ADD_FAILURE() << v.error().Message();
  std::vector<oraclePage> out;
  if (!v) return out;
  auto box = [](const vexo::base::json::Value& b) {
    const auto& e = b.Elements();
    const double x0 = *e[0].Float64(), y0 = *e[1].Float64();
    return vexo::base::RectD{x0, y0, *e[2].Float64() - x0, *e[3].Float64() - y0};
  };
  for (const auto& p : v->Find("pages")->Elements()) {
    oraclePage o{std::string(*p.Find("name")->String()), std::string(*p.Find("path")->String()),
                 *p.Find("bytes")->Int64(), *p.Find("page")->Int64(), {}};
    for (const auto& l : p.Find("lines")->Elements()) {
      oracleLine x{std::string(*l.Find("text")->String()), box(*l.Find("first")),
                   box(*l.Find("last")), {}};
      for (const auto& w : l.Find("words")->Elements()) {
        const auto& e = w.Elements();
        x.words.push_back({std::string(*e[0].String()), {*e[1].Float64(), *e[2].Float64()}});
      }
      o.lines.push_back(std::move(x));
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace plenith::pdftext::testing
