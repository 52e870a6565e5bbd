/*
 * Builds the JavaScript text that starts the bridge in a page and the texts that later send events
 * to it. Script fills a Config, writes it as JSON and passes it as the argument of a function
 * around the fixed body; the event scripts share receiveEvent. Sizes are divided by the page zoom
 * on the way, because pages measure in CSS pixels.
 */
#include "vexo/internal/bridge/bridge.h"

#include "vexo/base/json_writer.h"
#include "vexo/internal/bridge/script_body.h"

namespace vexo::bridge {

namespace {

// The comparison is also false for NaN, so that counts as 1 too, and there is no division by zero.
double perZoom(double v, double zoom) { return v / (zoom > 0 ? zoom : 1); }

// If the writer reports an error, null stands in, so the surrounding script still parses.
std::string finish(base::json::Writer& jw) { return jw.Finish().value_or("null"); }

// The one event message form, as the window's queue writes it.
std::string receiveEvent(std::string_view name, std::string_view payload) {
  // The && ends the expression quietly where the page has no bridge. The name is written as a JSON
  // string, but the payload goes in as it is and must already be valid JSON.
  std::string out = R"(window.__vexo&&window.__vexo.receive({"t":"event","n":)";
  base::json::AppendString(out, name, true);
  out += R"(,"p":)";
  out += payload;
  out += "});";
  return out;
}

}  // namespace

FitContent NewFitContent(platform::Size min, platform::Size max, double zoom) {
  // A limit of 0 stays 0 after the division and so keeps its meaning of no limit.
  return {perZoom(static_cast<double>(min.Width), zoom), perZoom(static_cast<double>(min.Height), zoom),
          perZoom(static_cast<double>(max.Width), zoom), perZoom(static_cast<double>(max.Height), zoom)};
}

std::string WriteConfig(const Config& c) {
  base::json::Writer jw({.escapeHTML = true});
  jw.BeginObject();
  jw.Key("platform");
  jw.String(c.Platform);
  jw.Key("windowId");
  jw.Int(c.WindowID);
  jw.Key("version");
  jw.String(c.Version);
  jw.Key("secret");
  jw.String(c.Secret);
  jw.Key("locale");
  jw.String(c.Locale);
  jw.Key("dir");
  jw.String(c.Dir);
  if (c.Fit) {
    jw.Key("fit");
    jw.BeginObject();
    jw.Key("minWidth");
    jw.Float64(c.Fit->MinWidth);
    jw.Key("minHeight");
    jw.Float64(c.Fit->MinHeight);
    jw.Key("maxWidth");
    jw.Float64(c.Fit->MaxWidth);
    jw.Key("maxHeight");
    jw.Float64(c.Fit->MaxHeight);
    jw.EndObject();
  }
  jw.EndObject();
  return finish(jw);
}

std::string_view ScriptBody() { return detail::kScriptBody; }

std::string Script(std::string_view platform, int64_t windowID, std::string_view version,
                   std::string_view secret, std::string_view locale, std::string_view dir,
                   const std::optional<FitContent>& fit) {
  Config c{.Platform = std::string(platform),
           .WindowID = windowID,
           .Version = std::string(version),
           .Secret = std::string(secret),
           .Locale = std::string(locale),
           .Dir = dir == "rtl" ? "rtl" : "ltr",
           .Fit = fit};
  // The configuration is a parameter of the function, so its name does not become a global of the
  // page.
  std::string out = "(function(__VEXO_CONFIG__){\n";
  out += detail::kScriptBody;
  out += "})(";
  out += WriteConfig(c);
  out += ");";
  return out;
}

std::string PreferencesScript(std::string_view preferencesJSON) {
  return receiveEvent("vexo:preferences", preferencesJSON);
}

std::string TitleBarScript(const platform::TitleBar& tb, double zoom) {
  base::json::Writer jw({.escapeHTML = true});
  jw.BeginObject();
  jw.Key("height");
  // Fractions are kept: a right inset of 139 at zoom 2 becomes 69.5.
  jw.Float64(perZoom(static_cast<double>(tb.Height), zoom));
  jw.Key("left");
  jw.Float64(perZoom(static_cast<double>(tb.Left), zoom));
  jw.Key("right");
  jw.Float64(perZoom(static_cast<double>(tb.Right), zoom));
  jw.EndObject();
  return receiveEvent("vexo:title-bar", finish(jw));
}

}  // namespace vexo::bridge
