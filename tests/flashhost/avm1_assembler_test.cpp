// The AVM1 assembler against action bytes worked out by hand from the format's description.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flashhost/avm1_assembler.h"
#include "flashhost/byte_text.h"

namespace kiv {
namespace {

using testing::Bytes;
using testing::Hex;

TEST(Avm1AssemblerTest, BranchesCountFromTheEndOfTheBranchAction) {
  Avm1Assembler code;
  code.Label("top");          // 0
  code.Push({true});          // 0..4
  code.If("done");            // 5..9, next action at 10
  code.Push({1});             // 10..17
  code.Emit(Avm1Op::Pop);     // 18
  code.Jump("top");           // 19..23, next action at 24
  code.Label("done");         // 24
  code.Emit(Avm1Op::Stop);    // 24
  code.Jump("end");           // 25..29, next action at 30
  code.Label("end");          // 30: the end action
  EXPECT_EQ(Hex(code.Finish()),
            Hex(Bytes({0x96, 0x02, 0x00, 0x05, 0x01,           // push true
                       0x9D, 0x02, 0x00, 0x0E, 0x00,           // if +14 (to 24)
                       0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00,  // push 1
                       0x17,                                    // pop
                       0x99, 0x02, 0x00, 0xE8, 0xFF,           // jump -24 (to 0)
                       0x07,                                    // stop
                       0x99, 0x02, 0x00, 0x00, 0x00,           // jump +0
                       0x00})));
}

struct PushCase {
  const char* what;
  Avm1Value value;
  std::string bytes;  // the entry after the type byte included
};

TEST(Avm1AssemblerTest, PushEncodesEachKindOfValue) {
  const std::vector<PushCase> cases = {
      {"string", "ab", Bytes({0x00, 'a', 'b', 0x00})},
      {"empty string", "", Bytes({0x00, 0x00})},
      {"integer", 3, Bytes({0x07, 0x03, 0x00, 0x00, 0x00})},
      {"negative integer", -2, Bytes({0x07, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"whole double", 65536.0, Bytes({0x07, 0x00, 0x00, 0x01, 0x00})},
      // 1.5 is 3FF8 0000 0000 0000: the high word first, each word little-endian.
      {"double", 1.5, Bytes({0x06, 0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00, 0x00, 0x00})},
      {"negative zero", -0.0, Bytes({0x06, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00})},
      {"beyond 32 bits", 4294967296.0,
       Bytes({0x06, 0x00, 0x00, 0xF0, 0x41, 0x00, 0x00, 0x00, 0x00})},
      {"true", true, Bytes({0x05, 0x01})},
      {"false", false, Bytes({0x05, 0x00})},
      {"null", Avm1Value::Null(), Bytes({0x02})},
      {"undefined", Avm1Value::Undefined(), Bytes({0x03})},
      {"register", Avm1Value::Register(3), Bytes({0x04, 0x03})},
      {"constant", Avm1Value::Constant(2), Bytes({0x08, 0x02})},
      {"wide constant", Avm1Value::Constant(300), Bytes({0x09, 0x2C, 0x01})},
  };
  for (const PushCase& c : cases) {
    Avm1Assembler code;
    code.Push({c.value});
    const std::string expected = Bytes({0x96, static_cast<int>(c.bytes.size()), 0x00}) + c.bytes +
                                 Bytes({0x00});
    EXPECT_EQ(Hex(code.Finish()), Hex(expected)) << c.what;
  }
  Avm1Assembler several;
  several.Push({"a", 1, Avm1Value::Register(1)});
  EXPECT_EQ(Hex(several.Finish()), Hex(Bytes({0x96, 0x0A, 0x00, 0x00, 'a', 0x00, 0x07, 0x01, 0x00,
                                              0x00, 0x00, 0x04, 0x01, 0x00})));
}

TEST(Avm1AssemblerTest, ActionsWithPayloadsMatchTheFormat) {
  struct Case {
    const char* what;
    void (*emit)(Avm1Assembler&);
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"fscommand", [](Avm1Assembler& a) { a.FsCommand("quit", ""); },
       Bytes({0x83, 0x10, 0x00}) + std::string("FSCommand:quit\0\0", 16)},
      {"get URL into a level", [](Avm1Assembler& a) { a.GetUrl("m.swf", "_level1"); },
       Bytes({0x83, 0x0E, 0x00}) + std::string("m.swf\0_level1\0", 14)},
      {"get URL 2, window", [](Avm1Assembler& a) { a.GetUrl2(Avm1SendVars::None, false, false); },
       Bytes({0x9A, 0x01, 0x00, 0x00})},
      {"get URL 2, clip, GET", [](Avm1Assembler& a) { a.GetUrl2(Avm1SendVars::Get, true, false); },
       Bytes({0x9A, 0x01, 0x00, 0x41})},
      {"get URL 2, variables, POST",
       [](Avm1Assembler& a) { a.GetUrl2(Avm1SendVars::Post, false, true); },
       Bytes({0x9A, 0x01, 0x00, 0x82})},
      {"goto frame", [](Avm1Assembler& a) { a.GotoFrame(258); },
       Bytes({0x81, 0x02, 0x00, 0x02, 0x01})},
      {"goto label", [](Avm1Assembler& a) { a.GotoLabel("sco"); },
       Bytes({0x8C, 0x04, 0x00, 's', 'c', 'o', 0x00})},
      {"goto frame 2 and play", [](Avm1Assembler& a) { a.GotoFrame2(true); },
       Bytes({0x9F, 0x01, 0x00, 0x01})},
      {"set target", [](Avm1Assembler& a) { a.SetTarget("/m"); },
       Bytes({0x8B, 0x03, 0x00, '/', 'm', 0x00})},
      {"constant pool", [](Avm1Assembler& a) { a.ConstantPool({"a", "bc"}); },
       Bytes({0x88, 0x07, 0x00, 0x02, 0x00, 'a', 0x00, 'b', 'c', 0x00})},
      {"store register", [](Avm1Assembler& a) { a.StoreRegister(2); },
       Bytes({0x87, 0x01, 0x00, 0x02})},
      {"operators", [](Avm1Assembler& a) {
         for (const Avm1Op op : {Avm1Op::Play, Avm1Op::StringAdd, Avm1Op::Add2, Avm1Op::Equals2,
                                 Avm1Op::GetMember, Avm1Op::CallMethod, Avm1Op::NewObject,
                                 Avm1Op::CallFunction, Avm1Op::SetMember}) {
           a.Emit(op);
         }
       },
       Bytes({0x06, 0x21, 0x47, 0x49, 0x4E, 0x52, 0x40, 0x3D, 0x4F})},
  };
  for (const Case& c : cases) {
    Avm1Assembler code;
    c.emit(code);
    EXPECT_EQ(Hex(code.Finish()), Hex(c.bytes + Bytes({0x00}))) << c.what;
  }
}

TEST(Avm1AssemblerTest, FunctionBodiesGetTheirSizeAndKeepTheirOwnLabels) {
  Avm1Assembler code;
  code.BeginFunction("f", {"a"});
  code.Push({"a"});
  code.Emit(Avm1Op::GetVariable);
  code.Emit(Avm1Op::Return);
  code.EndFunction();
  code.BeginFunction2("", {{"p", 1}}, 2, 0x002A);
  code.Label("again");
  code.Push({Avm1Value::Register(1)});
  code.If("out");
  code.Jump("again");
  code.Label("out");
  code.EndFunction();
  code.Emit(Avm1Op::Pop);
  EXPECT_EQ(Hex(code.Finish()),
            Hex(Bytes({0x9B, 0x08, 0x00, 'f', 0x00, 0x01, 0x00, 'a', 0x00, 0x08, 0x00,
                       0x96, 0x03, 0x00, 0x00, 'a', 0x00, 0x1C, 0x3E,  // 8-byte body
                       0x8E, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x02, 0x2A, 0x00, 0x01, 'p', 0x00,
                       0x0F, 0x00,  // 15-byte body:
                       0x96, 0x02, 0x00, 0x04, 0x01,   // push r1
                       0x9D, 0x02, 0x00, 0x05, 0x00,   // if +5 (to the body's end)
                       0x99, 0x02, 0x00, 0xF1, 0xFF,   // jump -15 (to the body's start)
                       0x17, 0x00})));
}

TEST(Avm1AssemblerTest, MistakesAreReported) {
  struct Case {
    const char* what;
    void (*emit)(Avm1Assembler&);
  };
  const std::vector<Case> cases = {
      {"unknown label", [](Avm1Assembler& a) { a.Jump("nowhere"); }},
      {"label defined twice", [](Avm1Assembler& a) { a.Label("x"); a.Label("x"); }},
      {"branch into a function body",
       [](Avm1Assembler& a) {
         a.Jump("inside");
         a.BeginFunction("", {});
         a.Label("inside");
         a.EndFunction();
       }},
      {"branch out of a function body",
       [](Avm1Assembler& a) {
         a.Label("outside");
         a.BeginFunction("", {});
         a.Jump("outside");
         a.EndFunction();
       }},
      {"function left open", [](Avm1Assembler& a) { a.BeginFunction("", {}); }},
      {"end without a function", [](Avm1Assembler& a) { a.EndFunction(); }},
      {"parameter in a register not allocated",
       [](Avm1Assembler& a) { a.BeginFunction2("", {{"p", 2}}, 2, 0); }},
      {"branch too far",
       [](Avm1Assembler& a) {
         a.Jump("far");
         a.Push({std::string(40000, 'x')});
         a.Label("far");
       }},
      {"payload over 64 KB", [](Avm1Assembler& a) { a.Push({std::string(70000, 'x')}); }},
      {"null byte in a string", [](Avm1Assembler& a) { a.GotoLabel(std::string("a\0", 2)); }},
      {"empty push", [](Avm1Assembler& a) { a.Push(std::vector<Avm1Value>{}); }},
  };
  for (const Case& c : cases) {
    Avm1Assembler code;
    EXPECT_THROW(
        {
          c.emit(code);
          code.Finish();
        },
        SwfWriteError)
        << c.what;
  }
}

}  // namespace
}  // namespace kiv
