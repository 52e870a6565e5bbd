// Streaming JSON writer: members and elements in the order they are written, shortest float
// text, optional indentation, and one escaping rule for strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/json.h"

namespace vexo::base::json {

struct WriterOptions {
  // Written once per nesting level before each member or element; "" writes compact text.
  std::string indent;
  // Writes <, > and & as \u003c, \u003e and \u0026.
  bool escapeHTML = false;
};

// Appends s as a JSON string literal: " and \ escaped with a backslash, control characters as
// \b \f \n \r \t or \u00XX, U+2028 and U+2029 as escapes, invalid UTF-8 as \ufffd, and
// everything else as it is.
void AppendString(std::string& out, std::string_view s, bool escapeHTML = false);

// Writes one JSON value. Calls out of order (a value in an object without its key, an end that
// does not match) are misuse and stop the program; a number JSON cannot express makes Finish
// fail.
class Writer {
 public:
  explicit Writer(WriterOptions options = {});

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view name);

  void String(std::string_view s);
  void Int(int64_t v);
  void Uint(uint64_t v);
  void Float64(double v);
  // Judged at 32 bits: the shortest text that reads back to the same float.
  void Float32(float v);
  void Bool(bool b);
  void Null();
  // A value given as JSON text; it is read and written again, so that it takes the writer's
  // layout. Text that is not one JSON value makes Finish fail.
  void RawValue(std::string_view text);
  void WriteValue(const Value& v);

  // The text; fails when a value could not be written. The value must be complete.
  Result<std::string> Finish();

 private:
  struct Frame {
    bool object;
    int count = 0;
    bool keyed = false;
  };
  void beforeValue();
  void afterScalar();
  void newline(size_t depth);
  void open(bool object);
  void close(bool object);
  void fail(Error err);

  WriterOptions options_;
  std::string out_;
  std::vector<Frame> stack_;
  bool done_ = false;
  std::optional<Error> err_;
};

// v as JSON text.
Result<std::string> Marshal(const Value& v, const WriterOptions& options = {});

}  // namespace vexo::base::json
