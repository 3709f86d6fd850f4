#include "report/media_renderer.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "report/media_native_renderer.h"

namespace kiv {
namespace {

TMediaRenderer* current_renderer = nullptr;

struct NoteState {
  int depth = 0;  // nested report scopes
  std::vector<std::pair<std::string, std::string>> notes;
};

NoteState& Notes() {
  static NoteState state;
  return state;
}

}  // namespace

TMediaRenderer& CurrentMediaRenderer() {
  if (current_renderer != nullptr) return *current_renderer;
  static TNativeMediaRenderer native;
  return native;
}

TScopedMediaRenderer::TScopedMediaRenderer(TMediaRenderer& renderer) : previous_(current_renderer) {
  current_renderer = &renderer;
}

TScopedMediaRenderer::~TScopedMediaRenderer() { current_renderer = previous_; }

void media_notes::Add(const std::string& kind, const std::string& what) {
  NoteState& state = Notes();
  if (state.depth > 0) {
    state.notes.emplace_back(kind, what);
    return;
  }
  const std::string line = UnrenderedMediaLine({{kind, what}});
  std::fprintf(stderr, "%s\n", line.c_str());
}

TMediaReportScope::TMediaReportScope() {
  NoteState& state = Notes();
  if (state.depth++ == 0) state.notes.clear();
}

TMediaReportScope::~TMediaReportScope() {
  NoteState& state = Notes();
  if (--state.depth > 0) return;
  const std::string line = UnrenderedMediaLine(state.notes);
  state.notes.clear();
  if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

std::string UnrenderedMediaLine(const std::vector<std::pair<std::string, std::string>>& notes) {
  if (notes.empty()) return {};
  // Grouped by kind, in the order each kind first appeared; each file once.
  std::vector<std::string> kinds;
  std::map<std::string, std::vector<std::string>> items;
  for (const auto& [kind, what] : notes) {
    auto [found, added] = items.try_emplace(kind);
    if (added) kinds.push_back(kind);
    std::vector<std::string>& list = found->second;
    if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
  }
  std::string line = "kivplayer: not rendered in this report, drawn as white boxes:";
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    line += k == 0 ? " " : "; ";
    line += kinds[k] + " (";
    const std::vector<std::string>& list = items[kinds[k]];
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) line += ", ";
      line += list[i];
    }
    line += ")";
  }
  return line;
}

}  // namespace kiv
