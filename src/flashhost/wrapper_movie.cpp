#include "flashhost/wrapper_movie.h"

#include <zlib.h>

#include <filesystem>
#include <optional>

#include "flashhost/avm1_assembler.h"
#include "flashhost/swf_tag_reader.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/swf_stream_reader.h"

namespace kiv {

namespace {

// Part of every cache key: a wrapper written by an older build of this code is not reused.
constexpr std::string_view kWrapperFormat = "wrapper-1";

constexpr std::uint16_t kCallbackFlags = avm1_function::kSuppressThis |
                                         avm1_function::kSuppressArguments |
                                         avm1_function::kSuppressSuper;

// Leaves "_level1." + (register 1) on the stack: the course movie's variable that a callback's
// path names.
void PushLevel1Path(Avm1Assembler& code) {
  code.Push({"_level1.", Avm1Value::Register(1)});
  code.Emit(Avm1Op::StringAdd);
}

// flash.external.ExternalInterface.addCallback(name, null, <the function on the stack>).
void RegisterCallback(Avm1Assembler& code, std::string_view name) {
  code.Push({Avm1Value::Null(), std::string(name), 3, "flash"});
  code.Emit(Avm1Op::GetVariable);
  code.Push({"external"});
  code.Emit(Avm1Op::GetMember);
  code.Push({"ExternalInterface"});
  code.Emit(Avm1Op::GetMember);
  code.Push({"addCallback"});
  code.Emit(Avm1Op::CallMethod);
  code.Emit(Avm1Op::Pop);
}

std::string WrapperActions(std::string_view course_url) {
  Avm1Assembler code;

  // function (path, value) { set("_level1." + path, value); }
  code.BeginFunction2("", {{"path", 1}, {"value", 2}}, 3, kCallbackFlags);
  PushLevel1Path(code);
  code.Push({Avm1Value::Register(2)});
  code.Emit(Avm1Op::SetVariable);
  code.EndFunction();
  RegisterCallback(code, "hostSet");

  // function (path) { return eval("_level1." + path); }
  code.BeginFunction2("", {{"path", 1}}, 2, kCallbackFlags);
  PushLevel1Path(code);
  code.Emit(Avm1Op::GetVariable);
  code.Emit(Avm1Op::Return);
  code.EndFunction();
  RegisterCallback(code, "hostGet");

  // function (path, message) {
  //   var target = "_level1." + path;            // r3
  //   var current = String(eval(target));        // r4
  //   if (current == "" || current == "undefined") set(target, message);
  //   else set(target, current + "|" + message);
  // }
  // One call, so the movie cannot empty the queue between the read and the write.
  code.BeginFunction2("", {{"path", 1}, {"message", 2}}, 5, kCallbackFlags);
  PushLevel1Path(code);
  code.StoreRegister(3);
  code.Emit(Avm1Op::Pop);
  code.Push({Avm1Value::Register(3)});
  code.Emit(Avm1Op::GetVariable);
  code.Emit(Avm1Op::ToString);
  code.StoreRegister(4);
  code.Emit(Avm1Op::Pop);
  code.Push({Avm1Value::Register(4), ""});
  code.Emit(Avm1Op::StringEquals);
  code.If("restart");
  code.Push({Avm1Value::Register(4), "undefined"});
  code.Emit(Avm1Op::StringEquals);
  code.If("restart");
  code.Push({Avm1Value::Register(3), Avm1Value::Register(4), "|"});
  code.Emit(Avm1Op::StringAdd);
  code.Push({Avm1Value::Register(2)});
  code.Emit(Avm1Op::StringAdd);
  code.Emit(Avm1Op::SetVariable);
  code.Jump("appended");
  code.Label("restart");
  code.Push({Avm1Value::Register(3), Avm1Value::Register(2)});
  code.Emit(Avm1Op::SetVariable);
  code.Label("appended");
  code.EndFunction();
  RegisterCallback(code, "hostAppend");

  // loadMovieNum(course_url, 1); stop();
  code.GetUrl(course_url, "_level1");
  code.Emit(Avm1Op::Stop);
  return code.Finish();
}

std::string Hex(std::uint64_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  }
  return text;
}

// A file name for a key: two unrelated hashes, so that different keys do not meet in practice.
std::string KeyFileName(std::string_view key) {
  std::uint64_t fnv = 0xcbf29ce484222325ULL;
  for (const char c : key) {
    fnv = (fnv ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
  }
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(key.data()),
                          static_cast<uInt>(key.size()));
  return "wrapper-" + Hex(fnv, 16) + Hex(crc, 8) + ".swf";
}

}  // namespace

CourseMovieStage ReadCourseMovieStage(std::string_view path) {
  CourseMovieStage stage;
  std::optional<std::string> bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const Error&) {
    return stage;
  }
  if (!bytes) return stage;
  const std::string name = NativePath(path);
  try {
    const TSWFStreamReader header = TSWFStreamReader::FromBytes(*bytes, name);
    if (!header.Valid()) return stage;
    stage.frame = header.FrameRect();
    stage.frame_rate = header.FrameRate();
  } catch (const Error&) {
    return stage;
  }
  try {
    SwfTagReader tags(*bytes, name);
    while (const std::optional<SwfTagView> tag = tags.Next()) {
      if (tag->code == swf_tag::kSetBackgroundColor && tag->body.size() >= 3) {
        stage.background = {static_cast<std::uint8_t>(tag->body[0]),
                            static_cast<std::uint8_t>(tag->body[1]),
                            static_cast<std::uint8_t>(tag->body[2])};
        break;
      }
    }
  } catch (const SwfTagError&) {
    // A damaged tag stream keeps the default background; the header was read.
  }
  return stage;
}

std::string BuildWrapperMovie(const CourseMovieStage& stage, std::string_view course_url) {
  SwfMovieHeader header;
  header.version = 8;
  header.compressed = true;
  header.frame = stage.frame;
  header.frame_rate = stage.frame_rate;
  header.use_network = true;  // it is served over HTTP and loads the course movie from there
  SwfMovieWriter movie(header);
  movie.Add(SetBackgroundColorTag(stage.background));
  movie.Add(DoActionTag(WrapperActions(course_url)));
  movie.ShowFrame();
  return movie.Finish();
}

WrapperMovieCache::WrapperMovieCache(std::string folder) : folder_(std::move(folder)) {}

std::string WrapperMovieCache::Key(std::string_view course_path,
                                   std::string_view course_url) const {
  const std::filesystem::path native(NativePath(course_path));
  std::error_code error;
  const auto size = std::filesystem::file_size(native, error);
  const std::string size_text = error ? "-" : std::to_string(size);
  const auto time = std::filesystem::last_write_time(native, error);
  const std::string time_text =
      error ? "-" : std::to_string(time.time_since_epoch().count());
  std::string key(kWrapperFormat);
  key += '\n';
  key += native.string();
  key += '\n' + time_text + '\n' + size_text + '\n';
  key += course_url;
  return key;
}

const std::string& WrapperMovieCache::Wrapper(std::string_view course_path,
                                              std::string_view course_url) {
  const std::string key = Key(course_path, course_url);
  if (const auto found = wrappers_.find(key); found != wrappers_.end()) return found->second;

  std::string file;
  if (!folder_.empty()) {
    file = JoinPath(folder_, KeyFileName(key));
    if (std::optional<std::string> stored = ReadFileBytes(file)) {
      return wrappers_.emplace(key, std::move(*stored)).first->second;
    }
  }
  std::string bytes = BuildWrapperMovie(ReadCourseMovieStage(course_path), course_url);
  ++build_count_;
  if (!file.empty()) {
    if (!MakeFolders(folder_)) throw IoError("Cannot make the folder \"" + folder_ + "\"");
    ReplaceFileAtomically(file, bytes);
  }
  return wrappers_.emplace(key, std::move(bytes)).first->second;
}

std::string WrapperMovieCache::WrapperFile(std::string_view course_path,
                                           std::string_view course_url) {
  if (folder_.empty()) throw Error("the wrapper cache has no folder to write wrapper files to");
  const std::string key = Key(course_path, course_url);
  const std::string file = JoinPath(folder_, KeyFileName(key));
  Wrapper(course_path, course_url);
  if (!FileExists(file)) ReplaceFileAtomically(file, wrappers_.at(key));  // removed meanwhile
  return file;
}

}  // namespace kiv
