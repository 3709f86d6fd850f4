/*
 * Run executes a top-level action list against the machine's shared tables. A DefineFunction2 in
 * that list stores the function's body in functions_ and pushes a Function value holding its
 * index. A following addCallback files that index under a name in callbacks. Call then looks the
 * name up, fills the function's registers from the arguments and runs the body through the same
 * Execute, so the Run that registers a callback must come before any Call to it. variables,
 * callbacks, requests and stopped persist across every Run and Call, while the stack lives only
 * for one Execute.
 */
#pragma once
// A small AVM1 interpreter for tests: just the actions a wrapper movie uses, run over a flat
// table of variables (a path names one variable, as "_level1.API._sCommand"). It checks what byte
// tests cannot: that branches land where they should and that the stack holds what each action
// pops. flash.external.ExternalInterface.addCallback records the function under its name, and
// GetURL records its request. Anything else is a test failure (std::runtime_error).
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::testing {

// A tagged value: only the fields that belong to its type carry meaning, and the others keep their
// defaults.
struct Avm1TestValue {
  enum class Type { Undefined, Null, Boolean, Number, String, Object, Function };
  Type type = Type::Undefined;
  std::string text;  // String: the text; Object: its path, as "flash.external"
  double number = 0;
  bool boolean = false;
  int function = -1;  // Function: index into the machine's functions

  // Builds a String value; the number, boolean and function fields stay at their defaults.
  static Avm1TestValue Str(std::string s) { return {Type::String, std::move(s), 0, false, -1}; }
  // The string conversion of movies of version 7 and later.
  std::string ToString() const {
    switch (type) {
      case Type::Undefined: return "undefined";
      case Type::Null: return "null";
      case Type::Boolean: return boolean ? "true" : "false";
      case Type::Number: {
        // std::to_string prints six decimals: 3 becomes "3.000000", then "3." after the trailing
        // zeros go, then "3". 2.5 gives "2.5", and any magnitude below 0.0000005 prints as "0".
        std::string s = std::to_string(number);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
      }
      case Type::String: return text;
      case Type::Object: return "[object Object]";
      case Type::Function: return "[type Function]";
    }
    return {};
  }
};

class Avm1TestMachine {
 public:
  // Keyed by the whole dotted path as one string. GetMember never reads this table, so a script
  // reaches such a variable only by passing its full path to GetVariable.
  std::map<std::string, Avm1TestValue> variables;
  std::map<std::string, int> callbacks;  // ExternalInterface name -> function
  std::vector<std::pair<std::string, std::string>> requests;  // GetURL url, target
  // Set by the Stop action and never cleared by the machine.
  bool stopped = false;

  // Runs actions that end with the end action.
  void Run(std::string_view code) { Execute(code, {}); }

  // Runs the function registered under callback with args and returns what its Return action pops,
  // or undefined when it reaches the end action.
  Avm1TestValue Call(const std::string& callback, const std::vector<Avm1TestValue>& args) {
    const auto found = callbacks.find(callback);
    if (found == callbacks.end()) throw std::runtime_error("no callback " + callback);
    const Function& function = functions_.at(static_cast<std::size_t>(found->second));
    // Registers are sized from the function's register count. Parameters with no argument stay
    // undefined, and arguments beyond the parameter list are dropped.
    std::vector<Avm1TestValue> registers(function.register_count);
    for (std::size_t i = 0; i < function.param_registers.size() && i < args.size(); ++i) {
      // Register 0 marks a parameter passed by name instead of in a register.
      if (function.param_registers[i] == 0) throw std::runtime_error("named parameters unsupported");
      registers.at(function.param_registers[i]) = args[i];
    }
    return Execute(function.body, std::move(registers));
  }

 private:
  // One DefineFunction2 function: its body ends with an added end action, and each parameter's
  // register number is kept in declaration order.
  struct Function {
    std::string body;
    std::vector<std::uint8_t> param_registers;
    std::size_t register_count = 0;
  };

  // Little-endian: the bytes 34 12 read as 0x1234. Reading past the end throws std::out_of_range.
  static std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b.at(at)) |
                                      (static_cast<std::uint8_t>(b.at(at + 1)) << 8));
  }
  // Reads the null-terminated string at at and moves at to the byte just after the null.
  static std::string CString(std::string_view b, std::size_t& at) {
    const std::size_t end = b.find('\0', at);
    if (end == std::string_view::npos) throw std::runtime_error("unterminated string");
    std::string s(b.substr(at, end - at));
    at = end + 1;
    return s;
  }

  Avm1TestValue Pop(std::vector<Avm1TestValue>& stack) {
    if (stack.empty()) throw std::runtime_error("pop from an empty stack");
    Avm1TestValue v = stack.back();
    stack.pop_back();
    return v;
  }

  // Registers come by value, so each run, and each Call, has its own set. The loop leaves only
  // through End, Return or a thrown error.
  Avm1TestValue Execute(std::string_view code, std::vector<Avm1TestValue> registers) {
    std::vector<Avm1TestValue> stack;
    std::size_t pc = 0;
    for (;;) {
      const auto op = static_cast<std::uint8_t>(code.at(pc));
      std::string_view payload;
      std::size_t next = pc + 1;
      // Actions from 0x80 upward carry a two-byte length and a payload; next skips both, while
      // shorter actions are one byte.
      if (op >= 0x80) {
        const std::uint16_t length = U16(code, pc + 1);
        payload = code.substr(pc + 3, length);
        if (payload.size() != length) throw std::runtime_error("action runs past the code");
        next = pc + 3 + length;
      }
      switch (op) {
        // End: a body that ends without Return yields undefined.
        case 0x00: return {};
        case 0x07: stopped = true; break;
        case 0x13: {  // StringEquals
          // The top of the stack is the second operand, so b is popped before a.
          const std::string b = Pop(stack).ToString(), a = Pop(stack).ToString();
          stack.push_back({Avm1TestValue::Type::Boolean, {}, 0, a == b, -1});
          break;
        }
        case 0x17: Pop(stack); break;
        case 0x1C: {  // GetVariable
          const std::string name = Pop(stack).ToString();
          // "flash" is the only name that yields an object; GetMember builds every deeper path
          // from it.
          if (name == "flash") stack.push_back({Avm1TestValue::Type::Object, "flash", 0, false, -1});
          else if (const auto v = variables.find(name); v != variables.end()) stack.push_back(v->second);
          else stack.push_back({});
          break;
        }
        case 0x1D: {  // SetVariable
          // The value lies on top and the name beneath it.
          const Avm1TestValue value = Pop(stack);
          variables[Pop(stack).ToString()] = value;
          break;
        }
        case 0x21: {  // StringAdd
          // The top of the stack is appended last, so "ab" results from pushing "a" then "b".
          const std::string b = Pop(stack).ToString(), a = Pop(stack).ToString();
          stack.push_back(Avm1TestValue::Str(a + b));
          break;
        }
        case 0x3E: return Pop(stack);
        case 0x4B: stack.push_back(Avm1TestValue::Str(Pop(stack).ToString())); break;
        case 0x4E: {  // GetMember
          const std::string name = Pop(stack).ToString();
          const Avm1TestValue object = Pop(stack);
          if (object.type != Avm1TestValue::Type::Object) throw std::runtime_error("member of a non-object");
          // Objects are paths only: "flash" with member "external" becomes "flash.external".
          stack.push_back({Avm1TestValue::Type::Object, object.text + "." + name, 0, false, -1});
          break;
        }
        case 0x52: {  // CallMethod
          const std::string name = Pop(stack).ToString();
          const Avm1TestValue object = Pop(stack);
          // The argument count lies beneath the object, and the first value popped after it is the
          // first argument.
          const Avm1TestValue count = Pop(stack);
          std::vector<Avm1TestValue> args;
          for (int i = 0; i < static_cast<int>(count.number); ++i) args.push_back(Pop(stack));
          // The one call understood is addCallback(name, null, function); any other target or
          // argument shape fails the test.
          if (object.text != "flash.external.ExternalInterface" || name != "addCallback" ||
              args.size() != 3 || args[1].type != Avm1TestValue::Type::Null ||
              args[2].type != Avm1TestValue::Type::Function) {
            throw std::runtime_error("unexpected call " + object.text + "." + name);
          }
          callbacks[args[0].ToString()] = args[2].function;
          // Pushes true as the call's result.
          stack.push_back({Avm1TestValue::Type::Boolean, {}, 0, true, -1});
          break;
        }
        case 0x83: {  // GetURL
          std::size_t at = 0;
          std::string url = CString(payload, at);
          // The payload holds the URL followed by the target, each null-terminated.
          requests.emplace_back(std::move(url), CString(payload, at));
          break;
        }
        // StoreRegister copies the top of the stack into the register without popping it.
        case 0x87: registers.at(static_cast<std::uint8_t>(payload.at(0))) = stack.at(stack.size() - 1); break;
        case 0x8E: {  // DefineFunction2: anonymous functions only
          std::size_t at = 0;
          // The payload holds the name, the parameter count, the register count, two flag bytes,
          // then a register and a name per parameter, and finally the body size.
          if (!CString(payload, at).empty()) throw std::runtime_error("named function");
          const std::uint16_t params = U16(payload, at);
          Function function;
          function.register_count = static_cast<std::uint8_t>(payload.at(at + 2));
          // Steps over the parameter count, the register count and the flags, none of which are
          // needed after this.
          at += 5;
          for (int i = 0; i < params; ++i) {
            function.param_registers.push_back(static_cast<std::uint8_t>(payload.at(at++)));
            CString(payload, at);
          }
          const std::uint16_t size = U16(payload, at);
          // The body size must be the last field of the payload.
          if (at + 2 != payload.size()) throw std::runtime_error("DefineFunction2 length");
          // The body runs on to its own end; give it one so that Execute stops there.
          function.body = std::string(code.substr(next, size)) + std::string(1, '\0');
          functions_.push_back(std::move(function));
          stack.push_back({Avm1TestValue::Type::Function, {}, 0, false,
                           static_cast<int>(functions_.size() - 1)});
          // The body follows the action record in the enclosing code, so the enclosing code
          // resumes after it.
          next += size;
          break;
        }
        case 0x96: {  // Push
          std::size_t at = 0;
          while (at < payload.size()) {
            const auto type = static_cast<std::uint8_t>(payload.at(at++));
            switch (type) {
              case 0: stack.push_back(Avm1TestValue::Str(CString(payload, at))); break;
              case 2: stack.push_back({Avm1TestValue::Type::Null, {}, 0, false, -1}); break;
              case 3: stack.push_back({}); break;
              case 4: stack.push_back(registers.at(static_cast<std::uint8_t>(payload.at(at++)))); break;
              case 5: stack.push_back({Avm1TestValue::Type::Boolean, {}, 0, payload.at(at++) != 0, -1}); break;
              case 7: {
                // Four little-endian bytes form a signed 32-bit integer: FF FF FF FF gives -1.
                const std::int32_t n = static_cast<std::int32_t>(U16(payload, at) | (U16(payload, at + 2) << 16));
                at += 4;
                stack.push_back({Avm1TestValue::Type::Number, {}, static_cast<double>(n), false, -1});
                break;
              }
              default: throw std::runtime_error("push type " + std::to_string(type));
            }
          }
          break;
        }
        case 0x99:  // Jump
          // The offset is signed and counts from the next record: with next at 20, the bytes FE FF
          // give -2 and land at 18.
          next = static_cast<std::size_t>(static_cast<std::int64_t>(next) +
                                          static_cast<std::int16_t>(U16(payload, 0)));
          break;
        case 0x9D: {  // If
          const Avm1TestValue condition = Pop(stack);
          // Only a Boolean may drive If, so a script that compares without StringEquals fails
          // here.
          if (condition.type != Avm1TestValue::Type::Boolean) throw std::runtime_error("If on a non-boolean");
          if (condition.boolean) {
            next = static_cast<std::size_t>(static_cast<std::int64_t>(next) +
                                            static_cast<std::int16_t>(U16(payload, 0)));
          }
          break;
        }
        default: throw std::runtime_error("action " + std::to_string(op) + " not supported");
      }
      pc = next;
    }
  }

  // Every function any Execute has defined, addressed by the index in Function values and in
  // callbacks.
  std::vector<Function> functions_;
};

}  // namespace kiv::testing
