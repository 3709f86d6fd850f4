#pragma once
// An assembler for AVM1 (ActionScript 1 and 2) action records, as DoAction tags and button
// actions hold them. Branches name labels, forward or backward; Finish resolves them into the
// signed 16-bit offsets the format stores (counted from the end of the branch action) and appends
// the end action. Function bodies are bracketed by BeginFunction / EndFunction, which fill in the
// body size; a branch may not leave or enter a function body.
//
// Strings are UTF-8 (movies of version 6 and later). Every failure is an SwfWriteError: an unknown
// or repeated label, a branch too far for 16 bits, a function left open, a payload over 65535
// bytes, a string with a null byte.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "flashhost/swf_bit_writer.h"

namespace kiv {

// Actions without a payload.
enum class Avm1Op : std::uint8_t {
  NextFrame = 0x04,
  PrevFrame = 0x05,
  Play = 0x06,
  Stop = 0x07,
  Add = 0x0A,
  Subtract = 0x0B,
  Multiply = 0x0C,
  Divide = 0x0D,
  And = 0x10,
  Or = 0x11,
  Not = 0x12,
  StringEquals = 0x13,
  StringLength = 0x14,
  StringExtract = 0x15,
  Pop = 0x17,
  ToInteger = 0x18,
  GetVariable = 0x1C,
  SetVariable = 0x1D,
  StringAdd = 0x21,
  GetProperty = 0x22,
  SetProperty = 0x23,
  Trace = 0x26,
  StringLess = 0x29,
  Delete = 0x3A,
  Delete2 = 0x3B,
  DefineLocal = 0x3C,
  CallFunction = 0x3D,
  Return = 0x3E,
  Modulo = 0x3F,
  NewObject = 0x40,
  DefineLocal2 = 0x41,
  InitArray = 0x42,
  InitObject = 0x43,
  TypeOf = 0x44,
  Add2 = 0x47,
  Less2 = 0x48,
  Equals2 = 0x49,
  ToNumber = 0x4A,
  ToString = 0x4B,
  PushDuplicate = 0x4C,
  StackSwap = 0x4D,
  GetMember = 0x4E,
  SetMember = 0x4F,
  Increment = 0x50,
  Decrement = 0x51,
  CallMethod = 0x52,
  NewMethod = 0x53,
  StrictEquals = 0x66,
  Greater = 0x67,
  StringGreater = 0x68,
};

// One value of a Push action.
class Avm1Value {
 public:
  Avm1Value(const char* text) : kind_(Kind::String), text_(text) {}
  Avm1Value(std::string text) : kind_(Kind::String), text_(std::move(text)) {}
  Avm1Value(std::string_view text) : kind_(Kind::String), text_(text) {}
  // Whole numbers that fit in 32 bits are pushed as integers, others as doubles.
  Avm1Value(int number) : kind_(Kind::Number), number_(number) {}
  Avm1Value(double number) : kind_(Kind::Number), number_(number) {}
  Avm1Value(bool value) : kind_(Kind::Boolean), number_(value ? 1 : 0) {}

  static Avm1Value Null() { return Avm1Value(Kind::Null, 0); }
  static Avm1Value Undefined() { return Avm1Value(Kind::Undefined, 0); }
  static Avm1Value Register(std::uint8_t number) { return Avm1Value(Kind::Register, number); }
  // An entry of the constant pool, by index.
  static Avm1Value Constant(std::uint16_t index) { return Avm1Value(Kind::Constant, index); }

  void WriteTo(SwfBitWriter& out) const;

 private:
  enum class Kind { String, Number, Boolean, Null, Undefined, Register, Constant };
  Avm1Value(Kind kind, double number) : kind_(kind), number_(number) {}

  Kind kind_;
  std::string text_;
  double number_ = 0;
};

// A parameter of a DefineFunction2 body: its name, and the register it arrives in (0: none, the
// parameter is then a local variable of that name).
struct Avm1Param {
  std::string name;
  std::uint8_t register_number = 0;
};

// DefineFunction2 flags (as stored): which registers get this, arguments, super, _root, _parent,
// _global, and which of those the function does without.
namespace avm1_function {
inline constexpr std::uint16_t kPreloadThis = 0x0001;
inline constexpr std::uint16_t kSuppressThis = 0x0002;
inline constexpr std::uint16_t kPreloadArguments = 0x0004;
inline constexpr std::uint16_t kSuppressArguments = 0x0008;
inline constexpr std::uint16_t kPreloadSuper = 0x0010;
inline constexpr std::uint16_t kSuppressSuper = 0x0020;
inline constexpr std::uint16_t kPreloadRoot = 0x0040;
inline constexpr std::uint16_t kPreloadParent = 0x0080;
inline constexpr std::uint16_t kPreloadGlobal = 0x0100;
}  // namespace avm1_function

// GetURL2 ways of sending the movie's variables with the request.
enum class Avm1SendVars : std::uint8_t { None = 0, Get = 1, Post = 2 };

class Avm1Assembler {
 public:
  void Emit(Avm1Op op);
  // One Push action for all the values (at least one).
  void Push(std::initializer_list<Avm1Value> values);
  void Push(const std::vector<Avm1Value>& values);

  void ConstantPool(const std::vector<std::string>& constants);
  void StoreRegister(std::uint8_t number);

  // Marks the position of the next action.
  void Label(std::string_view name);
  // Jumps to the label; If pops a value and jumps when it is true.
  void Jump(std::string_view label);
  void If(std::string_view label);

  void GotoFrame(std::uint16_t frame);  // 0-based
  void GotoLabel(std::string_view label);
  // Goes to the frame (number or label) popped from the stack, then plays or stops.
  void GotoFrame2(bool play);
  void SetTarget(std::string_view target);

  // GetURL with fixed texts: a page, a level ("_level1" loads a movie there) or a command
  // ("FSCommand:name" with the argument as target).
  void GetUrl(std::string_view url, std::string_view target);
  // GetURL2: pops the target, then the URL. load_target: the target is a movie clip path rather
  // than a window or level; load_variables: load variables rather than a movie. An fscommand
  // with a computed argument is: push "FSCommand:name", push the argument, GetUrl2(None, ...).
  void GetUrl2(Avm1SendVars send, bool load_target, bool load_variables);
  // fscommand(command, args) with fixed texts.
  void FsCommand(std::string_view command, std::string_view args);

  // The value of the named variable, pushed; and name = value for a literal value.
  void PushVariable(std::string_view name);
  void SetVariable(std::string_view name, Avm1Value value);

  // DefineFunction: parameters as local variables. An empty name leaves the function on the
  // stack (a function expression); a name defines it in the current scope.
  void BeginFunction(std::string_view name, const std::vector<std::string>& params);
  // DefineFunction2: parameters in registers (register_count of them, r0 unused by convention).
  void BeginFunction2(std::string_view name, const std::vector<Avm1Param>& params,
                      std::uint8_t register_count, std::uint16_t flags);
  void EndFunction();

  // The actions with labels resolved and the end action appended. The assembler is spent.
  std::string Finish();

 private:
  struct BranchFixup {
    std::size_t offset_field;  // where the 16-bit offset goes
    std::size_t next_action;   // the position the offset counts from
    std::string label;
    int scope;
  };
  struct LabelMark {
    std::string name;
    std::size_t position;
    int scope;
  };
  struct OpenFunction {
    std::size_t size_field;
    std::size_t body_start;
    int scope;
  };

  void Record(std::uint8_t code, std::string_view payload);
  void AddBranch(std::uint8_t code, std::string_view label);
  int CurrentScope() const { return functions_.empty() ? 0 : functions_.back().scope; }
  void CheckOpen() const;

  std::string code_;
  std::vector<BranchFixup> branches_;
  std::vector<LabelMark> labels_;
  std::vector<OpenFunction> functions_;
  int next_scope_ = 1;
  bool finished_ = false;
};

}  // namespace kiv
