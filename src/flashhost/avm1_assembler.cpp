#include "flashhost/avm1_assembler.h"

#include <bit>
#include <cmath>
#include <limits>

namespace kiv {

namespace {

constexpr std::uint8_t kActionEnd = 0x00;
constexpr std::uint8_t kGotoFrame = 0x81;
constexpr std::uint8_t kGetUrl = 0x83;
constexpr std::uint8_t kStoreRegister = 0x87;
constexpr std::uint8_t kConstantPool = 0x88;
constexpr std::uint8_t kSetTarget = 0x8B;
constexpr std::uint8_t kGotoLabel = 0x8C;
constexpr std::uint8_t kDefineFunction2 = 0x8E;
constexpr std::uint8_t kPush = 0x96;
constexpr std::uint8_t kJump = 0x99;
constexpr std::uint8_t kGetUrl2 = 0x9A;
constexpr std::uint8_t kDefineFunction = 0x9B;
constexpr std::uint8_t kIf = 0x9D;
constexpr std::uint8_t kGotoFrame2 = 0x9F;

void WriteLittleEndian16At(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

bool IsInt32(double number) {
  return std::isfinite(number) && std::trunc(number) == number &&
         number >= std::numeric_limits<std::int32_t>::min() &&
         number <= std::numeric_limits<std::int32_t>::max() &&
         !(number == 0 && std::signbit(number));
}

}  // namespace

void Avm1Value::WriteTo(SwfBitWriter& out) const {
  switch (kind_) {
    case Kind::String:
      out.WriteUInt8(0);
      out.WriteString(text_);
      return;
    case Kind::Number:
      if (IsInt32(number_)) {
        out.WriteUInt8(7);
        out.WriteUInt32(static_cast<std::uint32_t>(static_cast<std::int32_t>(number_)));
      } else {
        // A double is stored as its high 32 bits, then its low 32 bits, each little-endian.
        const auto bits = std::bit_cast<std::uint64_t>(number_);
        out.WriteUInt8(6);
        out.WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
        out.WriteUInt32(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
      }
      return;
    case Kind::Boolean:
      out.WriteUInt8(5);
      out.WriteUInt8(number_ != 0 ? 1 : 0);
      return;
    case Kind::Null:
      out.WriteUInt8(2);
      return;
    case Kind::Undefined:
      out.WriteUInt8(3);
      return;
    case Kind::Register:
      out.WriteUInt8(4);
      out.WriteUInt8(static_cast<std::uint8_t>(number_));
      return;
    case Kind::Constant: {
      const auto index = static_cast<std::uint16_t>(number_);
      if (index <= 0xFF) {
        out.WriteUInt8(8);
        out.WriteUInt8(static_cast<std::uint8_t>(index));
      } else {
        out.WriteUInt8(9);
        out.WriteUInt16(index);
      }
      return;
    }
  }
}

void Avm1Assembler::CheckOpen() const {
  if (finished_) throw SwfWriteError("the actions are already finished");
}

void Avm1Assembler::Record(std::uint8_t code, std::string_view payload) {
  CheckOpen();
  code_.push_back(static_cast<char>(code));
  if (code < 0x80) return;  // actions below 0x80 have no length and no payload
  if (payload.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw SwfWriteError("action " + std::to_string(code) + " has a payload over 65535 bytes");
  }
  code_.push_back(static_cast<char>(payload.size() & 0xFF));
  code_.push_back(static_cast<char>(payload.size() >> 8));
  code_.append(payload);
}

void Avm1Assembler::Emit(Avm1Op op) { Record(static_cast<std::uint8_t>(op), {}); }

void Avm1Assembler::Push(std::initializer_list<Avm1Value> values) {
  Push(std::vector<Avm1Value>(values));
}

void Avm1Assembler::Push(const std::vector<Avm1Value>& values) {
  if (values.empty()) throw SwfWriteError("a push needs at least one value");
  SwfBitWriter payload;
  for (const Avm1Value& value : values) value.WriteTo(payload);
  Record(kPush, payload.Bytes());
}

void Avm1Assembler::ConstantPool(const std::vector<std::string>& constants) {
  if (constants.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw SwfWriteError("a constant pool holds at most 65535 strings");
  }
  SwfBitWriter payload;
  payload.WriteUInt16(static_cast<std::uint16_t>(constants.size()));
  for (const std::string& constant : constants) payload.WriteString(constant);
  Record(kConstantPool, payload.Bytes());
}

void Avm1Assembler::StoreRegister(std::uint8_t number) {
  Record(kStoreRegister, std::string(1, static_cast<char>(number)));
}

void Avm1Assembler::Label(std::string_view name) {
  CheckOpen();
  for (const LabelMark& label : labels_) {
    if (label.name == name) throw SwfWriteError("label \"" + std::string(name) + "\" is defined twice");
  }
  labels_.push_back({std::string(name), code_.size(), CurrentScope()});
}

void Avm1Assembler::AddBranch(std::uint8_t code, std::string_view label) {
  Record(code, std::string(2, '\0'));
  branches_.push_back({code_.size() - 2, code_.size(), std::string(label), CurrentScope()});
}

void Avm1Assembler::Jump(std::string_view label) { AddBranch(kJump, label); }
void Avm1Assembler::If(std::string_view label) { AddBranch(kIf, label); }

void Avm1Assembler::GotoFrame(std::uint16_t frame) {
  SwfBitWriter payload;
  payload.WriteUInt16(frame);
  Record(kGotoFrame, payload.Bytes());
}

void Avm1Assembler::GotoLabel(std::string_view label) {
  SwfBitWriter payload;
  payload.WriteString(label);
  Record(kGotoLabel, payload.Bytes());
}

void Avm1Assembler::GotoFrame2(bool play) {
  Record(kGotoFrame2, std::string(1, static_cast<char>(play ? 0x01 : 0x00)));
}

void Avm1Assembler::SetTarget(std::string_view target) {
  SwfBitWriter payload;
  payload.WriteString(target);
  Record(kSetTarget, payload.Bytes());
}

void Avm1Assembler::GetUrl(std::string_view url, std::string_view target) {
  SwfBitWriter payload;
  payload.WriteString(url);
  payload.WriteString(target);
  Record(kGetUrl, payload.Bytes());
}

void Avm1Assembler::GetUrl2(Avm1SendVars send, bool load_target, bool load_variables) {
  // The method is in the low two bits and the flags in the top two, as players read the byte
  // (the published description of the format lists this byte's fields in reverse).
  const auto flags = static_cast<std::uint8_t>(static_cast<std::uint8_t>(send) |
                                               (load_target ? 0x40 : 0) |
                                               (load_variables ? 0x80 : 0));
  Record(kGetUrl2, std::string(1, static_cast<char>(flags)));
}

void Avm1Assembler::FsCommand(std::string_view command, std::string_view args) {
  GetUrl("FSCommand:" + std::string(command), args);
}

void Avm1Assembler::PushVariable(std::string_view name) {
  Push({std::string(name)});
  Emit(Avm1Op::GetVariable);
}

void Avm1Assembler::SetVariable(std::string_view name, Avm1Value value) {
  Push({std::string(name), std::move(value)});
  Emit(Avm1Op::SetVariable);
}

void Avm1Assembler::BeginFunction(std::string_view name, const std::vector<std::string>& params) {
  if (params.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw SwfWriteError("a function takes at most 65535 parameters");
  }
  SwfBitWriter payload;
  payload.WriteString(name);
  payload.WriteUInt16(static_cast<std::uint16_t>(params.size()));
  for (const std::string& param : params) payload.WriteString(param);
  payload.WriteUInt16(0);  // body size, filled in by EndFunction
  Record(kDefineFunction, payload.Bytes());
  functions_.push_back({code_.size() - 2, code_.size(), next_scope_++});
}

void Avm1Assembler::BeginFunction2(std::string_view name, const std::vector<Avm1Param>& params,
                                   std::uint8_t register_count, std::uint16_t flags) {
  if (params.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw SwfWriteError("a function takes at most 65535 parameters");
  }
  for (const Avm1Param& param : params) {
    if (param.register_number != 0 && param.register_number >= register_count) {
      throw SwfWriteError("parameter \"" + param.name + "\" uses register " +
                          std::to_string(param.register_number) + " of only " +
                          std::to_string(register_count));
    }
  }
  SwfBitWriter payload;
  payload.WriteString(name);
  payload.WriteUInt16(static_cast<std::uint16_t>(params.size()));
  payload.WriteUInt8(register_count);
  payload.WriteUInt16(flags);
  for (const Avm1Param& param : params) {
    payload.WriteUInt8(param.register_number);
    payload.WriteString(param.name);
  }
  payload.WriteUInt16(0);  // body size, filled in by EndFunction
  Record(kDefineFunction2, payload.Bytes());
  functions_.push_back({code_.size() - 2, code_.size(), next_scope_++});
}

void Avm1Assembler::EndFunction() {
  CheckOpen();
  if (functions_.empty()) throw SwfWriteError("EndFunction without BeginFunction");
  const OpenFunction function = functions_.back();
  functions_.pop_back();
  const std::size_t size = code_.size() - function.body_start;
  if (size > std::numeric_limits<std::uint16_t>::max()) {
    throw SwfWriteError("a function body is longer than 65535 bytes");
  }
  WriteLittleEndian16At(code_, function.size_field, static_cast<std::uint16_t>(size));
}

std::string Avm1Assembler::Finish() {
  CheckOpen();
  if (!functions_.empty()) throw SwfWriteError("a function body is not ended");
  for (const BranchFixup& branch : branches_) {
    const LabelMark* target = nullptr;
    for (const LabelMark& label : labels_) {
      if (label.name == branch.label) target = &label;
    }
    if (target == nullptr) throw SwfWriteError("label \"" + branch.label + "\" is not defined");
    if (target->scope != branch.scope) {
      throw SwfWriteError("a branch to label \"" + branch.label +
                          "\" crosses a function body boundary");
    }
    const auto offset = static_cast<std::int64_t>(target->position) -
                        static_cast<std::int64_t>(branch.next_action);
    if (offset < std::numeric_limits<std::int16_t>::min() ||
        offset > std::numeric_limits<std::int16_t>::max()) {
      throw SwfWriteError("label \"" + branch.label + "\" is too far for a branch");
    }
    WriteLittleEndian16At(code_, branch.offset_field,
                          static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)));
  }
  code_.push_back(static_cast<char>(kActionEnd));
  finished_ = true;
  return std::move(code_);
}

}  // namespace kiv
