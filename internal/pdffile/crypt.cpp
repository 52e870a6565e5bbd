/*
 * Derives the file key of an encrypted PDF from the empty user password, then decrypts and
 * encrypts the document's strings and streams with it. Crypt::Open reads the encryption
 * dictionary, picks a method for strings and one for streams, and checks the key against the U
 * entry before it stores it. After that, decrypt and encrypt ask objectKey for the key of the
 * object at hand and run it through libgcrypt. The result of Open is handed out as const, so its
 * settings and key stay fixed from then on. DecryptStrings applies the string method to a whole
 * object tree, while stream data is decrypted separately.
 */
#include <gcrypt.h>

#include <algorithm>
#include <cstring>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile {

using vexo::base::Errorf;
using vexo::base::Fail;

// Open returns this when the empty password does not match, which keeps that case apart from a
// damaged or unsupported dictionary.
const Error& ErrPassword =
    vexo::base::NewSentinel("pdffile: the document is encrypted with a password");

namespace detail {

namespace {

// libgcrypt wants gcry_check_version called before its other functions. The static makes that
// happen once, even when several threads arrive together.
void gcryptReady() {
  static const bool ready = gcry_check_version(nullptr) != nullptr;
  (void)ready;
}

// Returns the raw hash bytes, not hex: 16 for MD5, 32 for SHA-256.
std::string digest(int algo, std::string_view data) {
  gcryptReady();
  std::string out(gcry_md_get_algo_dlen(algo), '\0');
  gcry_md_hash_buffer(algo, out.data(), data.data(), data.size());
  return out;
}

// Runs a cipher over data in place; CBC without padding (data a multiple of the block).
void cipher(int algo, int mode, bool enc, std::string_view key, std::string_view iv,
            std::string& data) {
  gcryptReady();
  gcry_cipher_hd_t h = nullptr;
  if (gcry_cipher_open(&h, algo, mode, 0) != 0) return;
  gcry_cipher_setkey(h, key.data(), key.size());
  // RC4 passes no IV, so the call is left out for it.
  if (!iv.empty()) gcry_cipher_setiv(h, iv.data(), iv.size());
  if (enc) {
    // A null input with length 0 tells libgcrypt to work in place on the output buffer.
    gcry_cipher_encrypt(h, data.data(), data.size(), nullptr, 0);
  } else {
    gcry_cipher_decrypt(h, data.data(), data.size(), nullptr, 0);
  }
  gcry_cipher_close(h);
}

std::string rc4(std::string_view key, std::string_view data) {
  std::string out(data);
  // RC4 XORs the data with a key stream, so the same call encrypts and decrypts.
  cipher(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, true, key, {}, out);
  return out;
}

constexpr unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                    0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                    0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// The length is given explicitly because the table contains zero bytes, at which a C string would
// end.
std::string_view pad() { return {reinterpret_cast<const char*>(kPad), 32}; }

// The hash of a password with a salt for revision 6 (revision 5: SHA-256 alone).
std::string hash6(std::string_view password, std::string_view salt, std::string_view udata,
                  int64_t r) {
  std::string k = digest(GCRY_MD_SHA256, std::string(password) + std::string(salt) + std::string(udata));
  if (r < 6) return k;
  // Runs at least 64 rounds, then stops once the last byte of e is at most the number of rounds
  // done minus 32. After 64 rounds that byte must be 32 or less; after 287 the limit is 255, so
  // the loop must end by then.
  for (int round = 0;; ++round) {
    std::string k1;
    std::string once = std::string(password) + k + std::string(udata);
    k1.reserve(once.size() * 64);
    // The 64 copies make the length a multiple of 64 and so of the AES block, which cipher needs
    // as it adds no padding.
    for (int i = 0; i < 64; ++i) k1 += once;
    std::string e = k1;
    cipher(GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, true, std::string_view(k).substr(0, 16),
           std::string_view(k).substr(16, 16), e);
    // Stands for the first 16 bytes read as one big number modulo 3: 256 leaves remainder 1 when
    // divided by 3, so the sum of the bytes has the same remainder.
    int sum = 0;
    for (int i = 0; i < 16; ++i) sum += uint8_t(e[size_t(i)]);
    int algo = sum % 3 == 0 ? GCRY_MD_SHA256 : sum % 3 == 1 ? GCRY_MD_SHA384 : GCRY_MD_SHA512;
    k = digest(algo, e);
    if (round >= 63 && uint8_t(e.back()) <= round + 1 - 32) break;
  }
  // The last round may have ended in SHA-384 or SHA-512, so k can be 48 or 64 bytes long.
  return k.substr(0, 32);
}

// A missing entry and one of another type both give an empty view, which the length checks in Open
// then reject. The view borrows from d.
std::string_view stringOf(const Dict& d, std::string_view key) {
  const Object* o = d.Get(key);
  const String* s = o ? o->As<String>() : nullptr;
  return s ? std::string_view(s->Value) : std::string_view();
}

std::optional<int64_t> intOf(const Dict& d, std::string_view key) {
  const Object* o = d.Get(key);
  const int64_t* v = o ? o->As<int64_t>() : nullptr;
  return v ? std::optional(*v) : std::nullopt;
}

}  // namespace

std::array<uint8_t, 16> MD5(std::string_view data) {
  std::array<uint8_t, 16> out{};
  std::string d = digest(GCRY_MD_MD5, data);
  std::memcpy(out.data(), d.data(), 16);
  return out;
}

}  // namespace detail

using detail::stringOf;
using detail::intOf;

// Checks the handler, chooses the methods, then follows one of two ways to the key: revision 5 and
// up unwraps it from UE, revisions 2 to 4 hash it together from the dictionary and the file
// identifier.
Result<std::shared_ptr<const Document::Crypt>> Document::Crypt::Open(const Dict& enc,
                                                                     const Object* id) {
  if (!enc.Get("Filter") || !enc.Get("Filter")->IsName("Standard")) {
    return Fail(Errorf("pdffile: the document is encrypted by a security handler other than the standard one"));
  }
  auto c = std::make_shared<Crypt>();
  c->V = intOf(enc, "V").value_or(0);
  c->R = intOf(enc, "R").value_or(0);
  int64_t bits = intOf(enc, "Length").value_or(40);
  if (const Object* em = enc.Get("EncryptMetadata"); em && em->Is<bool>()) {
    c->EncryptMetadata = *em->As<bool>();
  }
  // Turns a filter name from StrF or StmF into a method by looking it up in CF. No name, Identity,
  // an undefined filter or a missing CFM all mean no encryption; an unknown CFM is an error.
  auto methodOf = [&](std::string_view which) -> Result<CryptMethod> {
    const Object* n = enc.Get(which);
    std::string name = n && n->Is<Name>() ? n->As<Name>()->Value : "Identity";
    if (name == "Identity") return CryptMethod::None;
    const Object* cf = enc.Get("CF");
    const Dict* filters = cf ? cf->As<Dict>() : nullptr;
    const Object* f = filters ? filters->Get(name) : nullptr;
    const Dict* fd = f ? f->As<Dict>() : nullptr;
    const Object* cfm = fd ? fd->Get("CFM") : nullptr;
    if (cfm == nullptr || cfm->IsName("None")) return CryptMethod::None;
    if (cfm->IsName("V2")) return CryptMethod::RC4;
    if (cfm->IsName("AESV2")) return CryptMethod::AESV2;
    if (cfm->IsName("AESV3")) return CryptMethod::AESV3;
    return Fail(Errorf("pdffile: the crypt filter {} is not supported", name));
  };
  size_t n = 0;
  if (c->V == 1 || c->V == 2) {
    c->Strings = c->Streams = CryptMethod::RC4;
    // n is the key length in bytes, Length is in bits: 128 gives 16, and a value out of range is
    // brought to 40 or 128 first.
    n = c->V == 1 ? 5 : size_t(std::clamp<int64_t>(bits, 40, 128) / 8);
  } else if (c->V == 4 || c->V == 5) {
    c->Strings = TRY(methodOf("StrF"));
    c->Streams = TRY(methodOf("StmF"));
    n = c->V == 5 ? 32 : 16;
    if (c->V == 4 && (c->Strings == CryptMethod::RC4 || c->Streams == CryptMethod::RC4)) {
      n = size_t(std::clamp<int64_t>(bits, 40, 128) / 8);
    }
  } else {
    return Fail(Errorf("pdffile: encryption version {} is not supported", c->V));
  }
  std::string_view o = stringOf(enc, "O"), u = stringOf(enc, "U");
  if (c->R >= 5) {
    // U holds a 32-byte hash, an 8-byte salt for checking the password and an 8-byte salt for the
    // key, hence 48.
    if (c->V != 5 || u.size() < 48 || stringOf(enc, "UE").size() < 32) {
      return Fail(Errorf("pdffile: the encryption dictionary is damaged"));
    }
    if (detail::hash6("", u.substr(32, 8), "", c->R) != u.substr(0, 32)) return Fail(ErrPassword);
    std::string key(stringOf(enc, "UE").substr(0, 32));
    // UE is the file key encrypted under a hash of the password with the second salt. It is
    // exactly two blocks, so no padding has to come off.
    detail::cipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, false,
                   detail::hash6("", u.substr(40, 8), "", c->R), std::string(16, '\0'), key);
    c->FileKey = key;
    return std::shared_ptr<const Crypt>(std::move(c));
  }
  if (c->R < 2 || c->R > 4 || o.size() < 32 || u.size() < 32) {
    return Fail(Errorf("pdffile: the encryption dictionary is damaged"));
  }
  std::string id0;
  if (const Array* a = id ? id->As<Array>() : nullptr; a && !a->empty() && (*a)[0].Is<String>()) {
    id0 = (*a)[0].As<String>()->Value;
  }
  uint32_t p = uint32_t(intOf(enc, "P").value_or(0));
  // An empty password is padded to 32 bytes, which leaves just the pad. The order of the parts
  // below is fixed, since one misplaced byte changes the hash and the check against U fails.
  std::string in(detail::pad());
  in += o.substr(0, 32);
  // P is usually negative in the file; as 32 bits with the low byte first, -4 goes in as FC FF FF
  // FF.
  for (int i = 0; i < 4; ++i) in.push_back(char((p >> (8 * i)) & 0xff));
  in += id0;
  if (c->R >= 4 && !c->EncryptMetadata) in += "\xff\xff\xff\xff";
  std::string h = detail::digest(GCRY_MD_MD5, in);
  if (c->R == 2) n = 5;
  // An MD5 has 16 bytes, while version 5 set n to 32.
  n = std::min<size_t>(n, 16);
  if (c->R >= 3) {
    for (int i = 0; i < 50; ++i) h = detail::digest(GCRY_MD_MD5, std::string_view(h).substr(0, n));
  }
  std::string key = h.substr(0, n);
  bool ok = false;
  if (c->R == 2) {
    ok = detail::rc4(key, detail::pad()) == u.substr(0, 32);
  } else {
    // From revision 3 on, U starts with a hash of pad and identifier, encrypted 20 times: once
    // with the key, then with each key byte XORed with 1 to 19. Only the first 16 bytes of U are
    // compared, as the hash is no longer than that.
    std::string x = detail::digest(GCRY_MD_MD5, std::string(detail::pad()) + id0);
    x = detail::rc4(key, x);
    for (int i = 1; i <= 19; ++i) {
      std::string k = key;
      for (char& ch : k) ch = char(uint8_t(ch) ^ i);
      x = detail::rc4(k, x);
    }
    ok = x == u.substr(0, 16);
  }
  if (!ok) return Fail(ErrPassword);
  c->FileKey = key;
  return std::shared_ptr<const Crypt>(std::move(c));
}

std::string Document::Crypt::objectKey(Ref r, CryptMethod m) const {
  if (m == CryptMethod::AESV3) return FileKey;
  std::string in = FileKey;
  // The low three bytes of the number and two of the generation go in low byte first: object 258,
  // generation 0 adds 02 01 00 00 00.
  for (int i = 0; i < 3; ++i) in.push_back(char((r.Num >> (8 * i)) & 0xff));
  for (int i = 0; i < 2; ++i) in.push_back(char((r.Gen >> (8 * i)) & 0xff));
  if (m == CryptMethod::AESV2) in += "sAlT";
  auto h = detail::MD5(in);
  // The object key is five bytes longer than the file key, up to 16: 5 gives 10, and 16 stays 16.
  return std::string(reinterpret_cast<const char*>(h.data()), std::min<size_t>(FileKey.size() + 5, 16));
}

std::string Document::Crypt::decrypt(Ref r, CryptMethod m, std::string_view s) const {
  if (m == CryptMethod::None) return std::string(s);
  std::string key = objectKey(r, m);
  if (m == CryptMethod::RC4) return detail::rc4(key, s);
  // AES: a 16-byte IV, then CBC blocks padded as PKCS#5 says. Damaged data gives what it can.
  if (s.size() < 32) return std::string();
  // Drops the IV and any incomplete last block: of 50 bytes, 34 follow the IV and 32 are
  // decrypted. The size check above leaves at least one block, so back() below has a byte to read.
  std::string data(s.substr(16, (s.size() - 16) / 16 * 16));
  detail::cipher(m == CryptMethod::AESV3 ? GCRY_CIPHER_AES256 : GCRY_CIPHER_AES128,
                 GCRY_CIPHER_MODE_CBC, false, key, s.substr(0, 16), data);
  size_t padding = uint8_t(data.back());
  // A last byte outside 1 to 16 is no padding, and the data is then kept whole.
  if (padding >= 1 && padding <= 16) data.erase(data.end() - ptrdiff_t(padding), data.end());
  return data;
}

std::string Document::Crypt::encrypt(Ref r, CryptMethod m, std::string_view s, uint64_t n) const {
  if (m == CryptMethod::None) return std::string(s);
  std::string key = objectKey(r, m);
  if (m == CryptMethod::RC4) return detail::rc4(key, s);
  // The IV is the MD5 of the object key and n, so equal inputs give equal output. Callers must
  // vary n between values of one object, or these share an IV.
  std::string seed = key;
  for (int i = 0; i < 8; ++i) seed.push_back(char((n >> (8 * i)) & 0xff));
  auto iv = detail::MD5(seed);
  std::string data(s);
  // Between 1 and 16 bytes are added: 20 bytes of data get 12, and 32 get a full block of 16, so
  // decrypt finds a padding byte in every case.
  size_t padding = 16 - data.size() % 16;
  data.append(padding, char(padding));
  std::string ivs(reinterpret_cast<const char*>(iv.data()), 16);
  detail::cipher(m == CryptMethod::AESV3 ? GCRY_CIPHER_AES256 : GCRY_CIPHER_AES128,
                 GCRY_CIPHER_MODE_CBC, true, key, ivs, data);
  return ivs + data;
}

void Document::Crypt::DecryptString(Ref r, std::string& s) const { s = decrypt(r, Strings, s); }

// Asked before DecryptStream, which decrypts whatever it is given.
bool Document::Crypt::CoversStream(const Dict& head) const {
  if (const Object* t = head.Get("Type"); t && t->IsName("Metadata") && !EncryptMetadata) return false;
  // A stream whose first filter is Crypt names its own crypt filter; only Identity is known.
  if (const Object* f = head.Get("Filter")) {
    const Object* first = f->Is<Array>() && !f->As<Array>()->empty() ? &(*f->As<Array>())[0] : f;
    if (first->IsName("Crypt")) return false;
  }
  return Streams != CryptMethod::None;
}

void Document::Crypt::DecryptStream(Ref r, std::string& data) const {
  data = decrypt(r, Streams, data);
}

std::string Document::Crypt::EncryptString(Ref r, std::string_view s, uint64_t n) const {
  return encrypt(r, Strings, s, n);
}

std::string Document::Crypt::EncryptStream(Ref r, std::string_view data, uint64_t n) const {
  return encrypt(r, Streams, data, n);
}

namespace detail {

void DecryptStrings(Object& o, Ref r, const Document::Crypt& c) {
  if (auto* s = o.As<String>()) {
    c.DecryptString(r, s->Value);
  } else if (auto* a = o.As<Array>()) {
    for (auto& x : *a) DecryptStrings(x, r, c);
  } else if (auto* d = o.As<Dict>()) {
    for (const auto& k : d->Keys()) DecryptStrings(*d->Get(k), r, c);
  } else if (auto* st = o.As<Stream>()) {
    // Only the dictionary is handled here; the stream's data has its own method and its own
    // exemptions.
    for (const auto& k : st->Head.Keys()) DecryptStrings(*st->Head.Get(k), r, c);
  }
}

}  // namespace detail

}  // namespace plenith::pdffile
