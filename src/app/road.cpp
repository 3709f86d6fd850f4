#include "app/road.h"

#include <charconv>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace kiv {

namespace {

struct Cursor {
  std::string_view rest;

  // The next word; words are separated by single spaces or tabs.
  std::string_view Word() {
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
      rest = {};
      return {};
    }
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \t");
    std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return word;
  }
  // Everything after the one space that ends the previous word, kept as written.
  std::string_view Remainder() {
    std::string_view text = rest;
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    rest = {};
    return text;
  }
  bool Done() const { return rest.find_first_not_of(" \t") == std::string_view::npos; }
};

// The subjects read from a movie address, where the shell puts the course folder.
bool InAddress(TRoadSubject subject) {
  return subject == TRoadSubject::Movie || subject == TRoadSubject::Path ||
         subject == TRoadSubject::Param;
}

class Parser {
 public:
  Parser(std::string name, const std::map<std::string, std::string>& variables,
         std::string base_folder)
      : name_(std::move(name)), variables_(variables), base_(std::move(base_folder)) {}

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw RoadError(name_ + ":" + std::to_string(line) + ": " + what);
  }

  // The line's text with its variables replaced. in_address: each variable (a folder) as the shell
  // puts a native path into a movie address, each byte one character of the code page (written in
  // UTF-8, as the rest of the line), so that the address and the road compare as characters.
  std::string Expand(int line, std::string_view text, bool in_address = false) const {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t open = text.find("${", pos);
      if (open == std::string_view::npos) break;
      size_t close = text.find('}', open);
      if (close == std::string_view::npos) Fail(line, "unclosed ${ in \"" + std::string(text) + "\"");
      out.append(text.substr(pos, open - pos));
      std::string key(text.substr(open + 2, close - open - 2));
      auto found = variables_.find(key);
      if (found == variables_.end()) Fail(line, "unknown variable ${" + key + "}");
      out += in_address ? EncodeUtf8(AnsiToWide(found->second)) : found->second;
      pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
  }

  std::u16string Wide16(int line, const std::string& utf8) const {
    std::optional<std::u16string> wide = DecodeUtf8(utf8);
    if (!wide) Fail(line, "the line is not UTF-8");
    return *wide;
  }

  // A name the runner looks up as text (a parameter, variable or registry name).
  std::string Name(int line, std::string_view word) const {
    std::string name = Expand(line, word);
    Wide16(line, name);
    return name;
  }

  TRoadTarget Target(int line, std::string_view word) const {
    if (word == "home") return TRoadTarget::Home;
    if (word == "sco") return TRoadTarget::Sco;
    Fail(line, "expected home or sco, found \"" + std::string(word) + "\"");
  }

  long long Number(int line, std::string_view word) const {
    long long value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < 0) {
      Fail(line, "expected a number, found \"" + std::string(word) + "\"");
    }
    return value;
  }

  void ParseMatch(int line, Cursor& cursor, TRoadStep& step) const {
    std::string_view match = cursor.Word();
    if (match == "is" || match == "has" || match == "starts") {
      step.Match = match == "is" ? TRoadMatch::Is : match == "has" ? TRoadMatch::Has : TRoadMatch::Starts;
      step.Text = Expand(line, cursor.Remainder(), InAddress(step.Subject));
      return;
    }
    if (match == "same") {
      step.Match = TRoadMatch::Same;
      std::string file = Expand(line, cursor.Word());
      if (file.empty()) Fail(line, "same needs a file");
      step.Text = file.front() == '/' ? file : JoinPath(base_, file);
    } else if (match == "missing") {
      step.Match = TRoadMatch::Missing;
    } else if (match == "present") {
      step.Match = TRoadMatch::Present;
    } else {
      Fail(line, "expected is, has, starts, same, missing or present, found \"" +
                     std::string(match) + "\"");
    }
    if (!cursor.Done()) Fail(line, "unexpected text after the match");
  }

  void ParseExpect(int line, Cursor& cursor, TRoadStep& step) const {
    std::string_view subject = cursor.Word();
    if (subject == "closed" || subject == "open") {
      step.Subject = subject == "closed" ? TRoadSubject::Closed : TRoadSubject::Open;
      if (!cursor.Done()) Fail(line, "unexpected text after " + std::string(subject));
      return;
    }
    if (subject == "message") {
      step.Subject = TRoadSubject::Message;
    } else if (subject == "log") {
      step.Subject = TRoadSubject::Log;
    } else if (subject == "current") {
      step.Subject = TRoadSubject::Current;
    } else if (subject == "registry") {
      step.Subject = TRoadSubject::Registry;
      step.Name = Name(line, cursor.Word());
      step.ValueName = Name(line, cursor.Word());
      if (step.ValueName.empty()) Fail(line, "registry needs a key and a value name");
    } else if (subject == "file") {
      step.Subject = TRoadSubject::File;
      step.Name = Expand(line, cursor.Word());
      if (step.Name.empty()) Fail(line, "file needs a path");
    } else {
      step.Target = Target(line, subject);
      Cursor look = cursor;
      std::string_view what = look.Word();
      if (what == "present" || what == "missing") {
        step.Subject = TRoadSubject::Player;
      } else {
        cursor = look;
        if (what == "movie") {
          step.Subject = TRoadSubject::Movie;
        } else if (what == "path") {
          step.Subject = TRoadSubject::Path;
        } else if (what == "param" || what == "variable") {
          step.Subject = what == "param" ? TRoadSubject::Param : TRoadSubject::Variable;
          step.Name = Name(line, cursor.Word());
          if (step.Name.empty()) Fail(line, std::string(what) + " needs a name");
        } else if (what == "bgcolor" || what == "quality" || what == "scalemode" ||
                   what == "menu" || what == "scriptaccess" || what == "visible" ||
                   what == "number") {
          step.Subject = TRoadSubject::Property;
          step.Name = what;
        } else {
          Fail(line, "unknown player subject \"" + std::string(what) + "\"");
        }
      }
    }
    ParseMatch(line, cursor, step);
  }

  TRoad Parse(std::string_view text) const {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }

    for (size_t index = 0; index < lines.size(); ++index) {
      if (!IsUtf8(lines[index])) Fail(static_cast<int>(index) + 1, "the line is not UTF-8");
    }

    TRoad road;
    road.Name = name_;
    for (size_t index = 0; index < lines.size(); ++index) {
      const int line = static_cast<int>(index) + 1;
      std::string_view source = lines[index];
      Cursor cursor{source};
      std::string_view first = cursor.Word();
      if (first.empty() || first.front() == '#') continue;

      TRoadStep step;
      step.Line = line;
      step.Source = std::string(source);
      if (first == "home" || first == "sco") {
        step.Kind = TRoadStepKind::Command;
        step.Target = Target(line, first);
        step.Name = Name(line, cursor.Word());
        if (step.Name.empty()) Fail(line, "a command needs a name");
        std::string argument(cursor.Remainder());
        if (argument.size() > 2 && argument.starts_with("<<") &&
            argument.find_first_of(" \t") == std::string::npos) {
          // Here-document: the following lines up to the marker, joined with LF.
          const std::string marker = argument.substr(2);
          std::string joined;
          bool closed = false;
          bool first_line = true;
          while (++index < lines.size()) {
            if (lines[index] == marker) {
              closed = true;
              break;
            }
            if (!first_line) joined += '\n';
            first_line = false;
            joined += lines[index];
          }
          if (!closed) Fail(line, "no line \"" + marker + "\" ends the argument");
          argument = joined;
        }
        step.Argument = Wide16(line, Expand(line, argument));
      } else if (first == "tick") {
        step.Kind = TRoadStepKind::Tick;
        std::string_view count = cursor.Word();
        step.Amount = count.empty() ? 1 : Number(line, count);
      } else if (first == "wait") {
        step.Kind = TRoadStepKind::Wait;
        step.Amount = Number(line, cursor.Word());
      } else if (first == "dialog") {
        std::string_view which = cursor.Word();
        if (which != "save" && which != "printer") {
          Fail(line, "expected dialog save or dialog printer");
        }
        step.Kind = which == "save" ? TRoadStepKind::DialogSave : TRoadStepKind::DialogPrinter;
        std::string answer = Expand(line, cursor.Remainder());
        if (answer.empty()) Fail(line, "a dialog needs an answer, or cancel");
        if (answer != "cancel") step.Answer = answer;
      } else if (first == "button") {
        if (cursor.Word() != "home") Fail(line, "the only button is button home");
        step.Kind = TRoadStepKind::ButtonHome;
      } else if (first == "set") {
        step.Kind = TRoadStepKind::SetVariable;
        step.Target = Target(line, cursor.Word());
        step.Name = Name(line, cursor.Word());
        if (step.Name.empty()) Fail(line, "set needs a variable");
        step.Argument = Wide16(line, Expand(line, cursor.Remainder()));
      } else if (first == "hold" || first == "fail") {
        step.Kind = first == "hold" ? TRoadStepKind::Hold : TRoadStepKind::FailRead;
        step.Target = Target(line, cursor.Word());
        std::string_view state = cursor.Word();
        const char* on = first == "hold" ? "loading" : "on";
        const char* off = first == "hold" ? "ready" : "off";
        if (state != on && state != off) {
          Fail(line, std::string(first) + " needs " + on + " or " + off);
        }
        step.Flag = state == on;
      } else if (first == "expect") {
        step.Kind = TRoadStepKind::Expect;
        ParseExpect(line, cursor, step);
      } else {
        Fail(line, "unknown step \"" + std::string(first) + "\"");
      }
      if (step.Kind != TRoadStepKind::Command && step.Kind != TRoadStepKind::Expect &&
          step.Kind != TRoadStepKind::DialogSave && step.Kind != TRoadStepKind::DialogPrinter &&
          step.Kind != TRoadStepKind::SetVariable && !cursor.Done()) {
        Fail(line, "unexpected text at the end of the step");
      }
      road.Steps.push_back(std::move(step));
    }
    return road;
  }

 private:
  std::string name_;
  const std::map<std::string, std::string>& variables_;
  std::string base_;
};

int HexDigit(char16_t ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  return -1;
}

}  // namespace

TRoad ParseRoad(std::string_view text, std::string name,
                const std::map<std::string, std::string>& variables,
                const std::string& base_folder) {
  return Parser(std::move(name), variables, base_folder).Parse(text);
}

std::optional<std::u16string> MovieParameter(std::u16string_view movie, std::u16string_view name) {
  size_t question = movie.find(u'?');
  if (question == std::u16string_view::npos) return std::nullopt;
  std::u16string_view query = movie.substr(question + 1);
  while (true) {
    size_t amp = query.find(u'&');
    std::u16string_view pair = query.substr(0, amp);
    size_t equals = pair.find(u'=');
    if (pair.substr(0, equals) == name) {
      std::u16string_view value =
          equals == std::u16string_view::npos ? std::u16string_view{} : pair.substr(equals + 1);
      std::u16string out;
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == u'%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
            HexDigit(value[i + 2]) >= 0) {
          out += AnsiToWideChar(
              static_cast<unsigned char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2])));
          i += 2;
        } else {
          out += value[i];
        }
      }
      return out;
    }
    if (amp == std::u16string_view::npos) return std::nullopt;
    query = query.substr(amp + 1);
  }
}

}  // namespace kiv
