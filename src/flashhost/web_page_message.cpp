#include "flashhost/web_page_message.h"

#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace kiv {

namespace {

using nlohmann::json;

// The fields the host reads; any other field is skipped unread.
enum Field {
  kOp,
  kId,
  kGen,
  kCommand,
  kArgs,
  kReq,
  kValue,
  kError,
  kCancel,
  kWidth,
  kHeight,
  kRgba,
  kFieldCount
};
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "op",    "id",    "gen",    "command", "args",   "req",
    "value", "error", "cancel", "width",   "height", "rgba"};

enum class TValueKind { Absent, Null, Boolean, Integer, Float, String, Nested };

struct TFieldValue {
  TValueKind Kind = TValueKind::Absent;
  bool Boolean = false;
  bool Fits = true;  // an integer within std::int64_t
  std::int64_t Integer = 0;
  std::string Text;
};

// Events of nlohmann's SAX parser: keeps the known fields of the top object, stops at the first
// error or at too deep a nesting.
class TMessageReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  std::array<TFieldValue, kFieldCount> Fields;
  std::string Problem;

  bool null() {
    return Scalar([](TFieldValue& field) { field.Kind = TValueKind::Null; });
  }
  bool boolean(bool value) {
    return Scalar([value](TFieldValue& field) {
      field.Kind = TValueKind::Boolean;
      field.Boolean = value;
    });
  }
  bool number_integer(number_integer_t value) {
    return Scalar([value](TFieldValue& field) {
      field.Kind = TValueKind::Integer;
      field.Integer = value;
    });
  }
  bool number_unsigned(number_unsigned_t value) {
    return Scalar([value](TFieldValue& field) {
      field.Kind = TValueKind::Integer;
      field.Fits = value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      field.Integer = field.Fits ? static_cast<std::int64_t>(value) : 0;
    });
  }
  bool number_float(number_float_t, const string_t&) {
    return Scalar([](TFieldValue& field) { field.Kind = TValueKind::Float; });
  }
  bool string(string_t& value) {
    return Scalar([&value](TFieldValue& field) {
      field.Kind = TValueKind::String;
      field.Text = std::move(value);
    });
  }
  bool binary(binary_t&) { return Fail("binary data"); }
  bool start_object(std::size_t) { return Open(); }
  bool start_array(std::size_t) {
    if (depth_ == 0) return Fail("not a JSON object");
    return Open();
  }
  bool key(string_t& name) {
    if (depth_ != 1) return true;
    field_ = -1;
    for (int i = 0; i < kFieldCount; ++i) {
      if (kFieldNames[i] == name) field_ = i;
    }
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const json::exception&) {
    return Fail("not JSON (at byte " + std::to_string(position) + ")");
  }

 private:
  template <class Set>
  bool Scalar(Set set) {
    if (depth_ == 0) return Fail("not a JSON object");
    if (depth_ == 1 && field_ >= 0) {
      Fields[field_] = TFieldValue{};
      set(Fields[field_]);
    }
    return true;
  }
  bool Open() {
    if (depth_ == 1 && field_ >= 0) {
      Fields[field_] = TFieldValue{};
      Fields[field_].Kind = TValueKind::Nested;
    }
    if (++depth_ > kWebPageMessageMaxDepth) {
      return Fail("nested deeper than " + std::to_string(kWebPageMessageMaxDepth) + " levels");
    }
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }
  bool Fail(std::string problem) {
    if (Problem.empty()) Problem = std::move(problem);
    return false;
  }

  int depth_ = 0;
  int field_ = -1;
};

// A name from the page, safe for a log line: printable ASCII only, at most 40 characters.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size() && i < 40; ++i) {
    const char c = text[i];
    quoted += c >= 0x20 && c < 0x7F ? c : '?';
  }
  if (text.size() > 40) quoted += "...";
  return quoted + "\"";
}

// Checks the fields of one message; the first problem found is kept.
class TFieldChecker {
 public:
  TFieldChecker(std::array<TFieldValue, kFieldCount>& fields, std::string& problem,
                std::string_view op)
      : fields_(fields), problem_(problem), op_(op) {}

  // An integer in [low, high]: true when it was there and right, and then in value.
  template <class Integer>
  bool Number(Field name, Integer& value, std::int64_t low, std::int64_t high, bool required) {
    const TFieldValue& field = fields_[name];
    if (field.Kind == TValueKind::Absent) {
      if (required) Wrong(name, "is missing");
      return false;
    }
    if (field.Kind != TValueKind::Integer) return Wrong(name, "is not an integer");
    if (!field.Fits || field.Integer < low || field.Integer > high) {
      return Wrong(name, "is out of range");
    }
    value = static_cast<Integer>(field.Integer);
    return true;
  }
  template <class Integer>
  void OptionalNumber(Field name, std::optional<Integer>& value, std::int64_t low,
                      std::int64_t high) {
    Integer number{};
    if (Number(name, number, low, high, false)) value = number;
  }
  // A string: true when it was there and right, and then moved into value.
  bool Text(Field name, std::string& value) {
    TFieldValue& field = fields_[name];
    if (field.Kind == TValueKind::Absent) return Wrong(name, "is missing");
    if (field.Kind != TValueKind::String) return Wrong(name, "is not a string");
    value = std::move(field.Text);
    return true;
  }
  void OptionalText(Field name, std::optional<std::string>& value) {
    std::string text;
    if (fields_[name].Kind != TValueKind::Absent && Text(name, text)) value = std::move(text);
  }
  void OptionalFlag(Field name, bool& value) {
    const TFieldValue& field = fields_[name];
    if (field.Kind == TValueKind::Absent) return;
    if (field.Kind != TValueKind::Boolean) {
      Wrong(name, "is not true or false");
      return;
    }
    value = field.Boolean;
  }

 private:
  // Keeps the first problem; false.
  bool Wrong(Field name, const char* what) {
    if (problem_.empty()) {
      problem_ = std::string(op_) + ": \"" + std::string(kFieldNames[name]) + "\" " + what;
    }
    return false;
  }

  std::array<TFieldValue, kFieldCount>& fields_;
  std::string& problem_;
  std::string_view op_;  // a known op
};

constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
constexpr std::int64_t kLongMax = std::numeric_limits<long>::max();

}  // namespace

TWebPageMessage ParseWebPageMessage(std::string_view text) {
  TWebPageMessage message;
  TMessageReader reader;
  if (!json::sax_parse(text, &reader)) {
    message.Problem = reader.Problem.empty() ? "not JSON" : reader.Problem;
    return message;
  }
  TFieldValue& op = reader.Fields[kOp];
  if (op.Kind == TValueKind::Absent) {
    message.Problem = "\"op\" is missing";
    return message;
  }
  if (op.Kind != TValueKind::String) {
    message.Problem = "\"op\" is not a string";
    return message;
  }
  TFieldChecker check(reader.Fields, message.Problem, op.Text);
  if (op.Text == "home") {
    message.Op = TWebPageOp::Home;
  } else if (op.Text == "loaded" || op.Text == "fscommand") {
    message.Op = op.Text == "loaded" ? TWebPageOp::Loaded : TWebPageOp::FsCommand;
    check.Number(kId, message.Id, kIntMin, kIntMax, true);
    check.Number(kGen, message.Generation, kIntMin, kIntMax, true);
    if (message.Op == TWebPageOp::FsCommand) {
      check.Text(kCommand, message.Command);
      check.Text(kArgs, message.Args);
    }
  } else if (op.Text == "answer") {
    message.Op = TWebPageOp::Answer;
    const long request =
        check.Number(kReq, message.Request, 1, kLongMax, true) ? message.Request : 0;
    check.OptionalText(kValue, message.Value);
    check.OptionalText(kError, message.Error);
    check.OptionalFlag(kCancel, message.Cancel);
    check.OptionalNumber(kWidth, message.Width, kIntMin, kIntMax);
    check.OptionalNumber(kHeight, message.Height, kIntMin, kIntMax);
    check.OptionalText(kRgba, message.Rgba);
    if (!message.Problem.empty()) {
      // Only the question it answers is kept.
      TWebPageMessage wrong;
      wrong.Problem = std::move(message.Problem);
      wrong.Op = TWebPageOp::Answer;
      wrong.Request = request;
      return wrong;
    }
  } else {
    message.Problem = "unknown op " + Quoted(op.Text);
  }
  if (!message.Problem.empty()) message.Op = TWebPageOp::None;
  return message;
}

}  // namespace kiv
