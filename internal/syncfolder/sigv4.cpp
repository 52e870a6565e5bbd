#include "internal/syncfolder/sigv4.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "vexo/base/strings.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::syncfolder {

namespace {

std::string hexOf(const vexo::digest::Digest256& d) { return vexo::digest::Hex(d); }

std::string hmac(std::string_view key, std::string_view msg) {
  auto d = vexo::digest::HMACSHA256(key, msg);
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

// Runs of white space as one space, trimmed at both ends.
std::string squeeze(std::string_view v) {
  std::string out;
  bool space = false;
  for (char c : vexo::base::TrimSpace(v)) {
    if (vexo::base::IsASCIISpace(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string hostOf(std::string_view endpoint) {
  size_t sep = endpoint.find("://");
  std::string_view rest = sep == std::string_view::npos ? endpoint : endpoint.substr(sep + 3);
  return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace

std::string escapeS3(std::string_view s, bool keepSlash) {
  std::string out;
  for (unsigned char c : s) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

signedRequest signV4(const signInput& in) {
  using namespace std::chrono;
  signedRequest out;
  std::string uri = escapeS3(in.Path, true);
  HeaderList q;
  for (const auto& [k, v] : in.Query) q.emplace_back(escapeS3(k, false), escapeS3(v, false));
  std::sort(q.begin(), q.end());
  std::string query;
  for (const auto& [k, v] : q) query += (query.empty() ? "" : "&") + k + "=" + v;
  out.URL = in.Endpoint + uri + (query.empty() ? "" : "?" + query);

  auto day = floor<days>(in.Time);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{in.Time - day};
  std::string date = fmt::format("{:04d}{:02d}{:02d}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                                 static_cast<unsigned>(ymd.day()));
  std::string stamp = fmt::format("{}T{:02d}{:02d}{:02d}Z", date, hms.hours().count(), hms.minutes().count(),
                                  hms.seconds().count());

  out.Headers = in.Extra;
  out.Headers.emplace_back("User-Agent", "Vellumor/0.1 S3Sync");
  out.Headers.emplace_back("Accept-Encoding", "identity");
  out.Headers.emplace_back("X-Amz-Date", stamp);
  out.Headers.emplace_back("X-Amz-Content-Sha256", in.PayloadHash);
  if (!in.Keys->Token.empty()) out.Headers.emplace_back("X-Amz-Security-Token", in.Keys->Token);

  std::map<std::string, std::string> signedHeaders{{"host", hostOf(in.Endpoint)}};
  for (const auto& [k, v] : out.Headers) {
    std::string name = vexo::base::ASCIILower(k);
    if (name == "user-agent" || name == "content-length" || name == "authorization") continue;
    auto [it, fresh] = signedHeaders.emplace(name, squeeze(v));
    if (!fresh) it->second += "," + squeeze(v);
  }
  std::string block, names;
  for (const auto& [k, v] : signedHeaders) {
    block += k + ":" + v + "\n";
    names += (names.empty() ? "" : ";") + k;
  }
  out.CanonicalRequest = in.Method + "\n" + uri + "\n" + query + "\n" + block + "\n" + names + "\n" + in.PayloadHash;

  std::string scope = date + "/" + in.Region + "/s3/aws4_request";
  std::string key = "AWS4" + in.Keys->SecretKey;
  for (std::string_view part : {std::string_view(date), std::string_view(in.Region), std::string_view("s3"),
                                std::string_view("aws4_request")}) {
    key = hmac(key, part);
  }
  std::string toSign =
      "AWS4-HMAC-SHA256\n" + stamp + "\n" + scope + "\n" + hexOf(vexo::digest::Sum256(out.CanonicalRequest));
  std::string sig = hexOf(vexo::digest::HMACSHA256(key, toSign));
  std::fill(key.begin(), key.end(), '\0');
  out.Authorization = "AWS4-HMAC-SHA256 Credential=" + in.Keys->AccessKey + "/" + scope +
                      ", SignedHeaders=" + names + ", Signature=" + sig;
  out.Headers.emplace_back("Authorization", out.Authorization);
  return out;
}

}  // namespace plenith::syncfolder
