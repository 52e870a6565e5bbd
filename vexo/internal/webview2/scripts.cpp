/*
 * Builds the JavaScript text that pages run and reads the JSON that DevTools calls answer with.
 * User scripts are wrapped in guards for frame and load time, then collected in injection order
 * with the back end's own scripts. An asynchronous function body is packed into evaluation
 * parameters on the way out; on the way back the answer is parsed into a string, PDF bytes or an
 * error. The functions share no state: each result depends on the arguments alone.
 */
#include "vexo/internal/webview2/scripts.h"


#include "vexo/base/base64.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"

namespace vexo::webview2 {

namespace json = base::json;

std::string wrapUserScript(const platform::UserScript& s) {
  std::string src = s.Source;
  // The source appears twice, but one branch runs. The newlines around it keep a closing line
  // comment in the source from swallowing the braces that follow.
  if (s.AtDocumentEnd) {
    src =
        "if(document.readyState===\"loading\"){document.addEventListener(\"DOMContentLoaded\","
        "function(){\n" +
        s.Source + "\n},{once:true});}else{\n" + s.Source + "\n}";
  }
  // Applied last, so the frame test encloses the load test and a subframe does not even register
  // the listener.
  if (!s.AllFrames) src = "if(window===window.top){\n" + src + "\n}";
  return src;
}

std::string openScript(const std::vector<std::string>& schemes) {
  std::string list = "[";
  for (size_t i = 0; i < schemes.size(); ++i) {
    if (i) list += ",";
    json::AppendString(list, schemes[i]);
  }
  list += "]";
  return "(function(schemes){var open=window.open;if(typeof open!==\"function\")return;"
         "var label=/^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/;"
         "function host(h){if(h===\"localhost\")return true;if(h.length<1||h.length>253)return "
         "false;"
         "return h.split(\".\").every(function(l){return label.test(l);});}"
         "window.open=function(url){var args=Array.prototype.slice.call(arguments,1);"
         "try{var u=new URL(String(url),location.href);var s=u.protocol.slice(0,-1);"
         "var h=u.hostname.toLowerCase();"
         "if(!u.port&&!u.username&&!u.password&&schemes.indexOf(s)>=0&&host(h)){"
         "url=\"http://"
         "\"+(h===\"localhost\"?\"\":h+\".\")+s+\".localhost\"+u.pathname+u.search+u.hash;}"
         "}catch(e){}return open.apply(this,[url].concat(args));};})(" +
         list + ");";
}

std::vector<std::string> userScriptSources(const std::vector<platform::UserScript>& scripts,
                                           const std::vector<std::string>& schemes,
                                           const std::string& hidingScript,
                                           const std::string& titleBarScript) {
  std::vector<std::string> out;
  for (const auto& s : scripts) out.push_back(wrapUserScript(s));
  if (!titleBarScript.empty()) out.push_back(wrapUserScript({.Source = titleBarScript}));
  if (!hidingScript.empty())
    out.push_back(wrapUserScript({.Source = hidingScript, .AllFrames = true}));
  if (!schemes.empty())
    out.push_back(wrapUserScript({.Source = openScript(schemes), .AllFrames = true}));
  return out;
}

// The body becomes an async function called at once, so it may use both await and return.
// awaitPromise asks for the settled value, and returnByValue for the value itself instead of a
// handle to it.
std::string asyncFunctionParams(const std::string& body) {
  std::string out = "{\"expression\":";
  json::AppendString(out, "(async () => {\n" + body + "\n})()");
  out += ",\"awaitPromise\":true,\"returnByValue\":true}";
  return out;
}

base::Result<std::string> asyncFunctionResult(const std::string& text) {
  auto v = json::Parse(text);
  if (!v) return base::Fail(v.error());
  if (!v->IsObject()) return base::Fail(base::NewError("vexo: the page's answer is not an object"));
  // Looked at before the result, because the answer to a function that threw can carry both.
  if (const json::Value* d = v->Find("exceptionDetails"); d && !d->IsNull()) {
    std::string msg;
    if (const json::Value* e = d->Find("exception"))
      if (const json::Value* desc = e->Find("description"); desc && desc->IsString())
        msg = std::string(desc->Text());
    // An empty description counts as missing. With no usable text either, the error has an empty
    // message.
    if (msg.empty())
      if (const json::Value* t = d->Find("text"); t && t->IsString()) msg = std::string(t->Text());
    return base::Fail(base::NewError(msg));
  }
  const json::Value* r = v->Find("result");
  const json::Value* value = r ? r->Find("value") : nullptr;
  if (!value || !value->IsString()) return std::string();
  return std::string(value->Text());
}

base::Result<std::string> pdfResult(const std::string& text) {
  auto v = json::Parse(text);
  if (!v) return base::Fail(v.error());
  const json::Value* data = v->IsObject() ? v->Find("data") : nullptr;
  if (!data || !data->IsString())
    return base::Fail(base::NewError("vexo: printing to PDF: the answer has no data"));
  return base::Base64Decode(data->Text());
}

// A playing video gets 1e9 on top of its area, so a playing 1x1 one (1000000001) beats a paused
// 1920x1080 one (2073600). Starting from -1 lets a video of no area win when it is alone, and the
// strict comparison keeps the first of equals.
std::string pictureInPictureScript() {
  return "(async()=>{if(document.pictureInPictureElement){try{await document."
         "exitPictureInPicture();}catch(e){}return;}var best=null,score=-1;"
         "document.querySelectorAll(\"video\").forEach(function(v){"
         "if(v.disablePictureInPicture||v.readyState===0)return;var r=v.getBoundingClientRect();"
         "var s=(v.paused?0:1e9)+Math.max(0,r.width)*Math.max(0,r.height);"
         "if(s>score){score=s;best=v;}});"
         "if(best){try{await best.requestPictureInPicture();}catch(e){}}})()";
}

}  // namespace vexo::webview2
