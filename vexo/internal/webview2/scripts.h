// Script the back end hands the engine: the user scripts as each document runs them, the
// rewrite of window.open for application schemes, and the DevTools call that runs an
// asynchronous function and reads its answer.
#pragma once

#include <string>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/platform/window.h"

namespace vexo::webview2 {

// A user script as the engine runs it at document creation: deferred to DOMContentLoaded
// while the document loads when AtDocumentEnd, and kept to the top frame unless AllFrames.
std::string wrapUserScript(const platform::UserScript& s);

// The replacement of window.open that gives application-scheme URLs their web form.
std::string openScript(const std::vector<std::string>& schemes);

// Every script a document gets, in order: the user scripts, the title-bar script (top frame)
// when the window draws its own caption, the content-hiding script (every frame) when there is
// one, then the window.open rewrite when the window has application schemes.
std::vector<std::string> userScriptSources(const std::vector<platform::UserScript>& scripts,
                                           const std::vector<std::string>& schemes,
                                           const std::string& hidingScript = "",
                                           const std::string& titleBarScript = "");

// The parameters of "Runtime.evaluate" for an asynchronous function body.
std::string asyncFunctionParams(const std::string& body);

// Its answer: the function's string result; the exception's description (else the details'
// text) as the error; the empty text for a result that is no string.
base::Result<std::string> asyncFunctionResult(const std::string& json);

// Its answer: the PDF's bytes, from the result's standard Base64 "data".
base::Result<std::string> pdfResult(const std::string& json);

// The script that leaves picture-in-picture, or enters it with the page's most prominent video:
// a playing one first, then the largest on screen.
std::string pictureInPictureScript();

}  // namespace vexo::webview2
