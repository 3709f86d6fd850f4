#include "scorm/scorm_state.h"

#include "scorm/scorm_elements.h"

namespace kiv {
namespace {

// Every index combination of the state's entries for one element pattern.
std::vector<TScormIndices> EntriesOf(const TScormState& state, std::string_view pattern) {
  std::vector<TScormIndices> entries;
  if (pattern.starts_with("cmi.objectives.n.")) {
    for (std::size_t n = 0; n < state.Objectives.size(); ++n) entries.push_back({n});
  } else if (pattern.starts_with("cmi.interactions.n.objectives.n.")) {
    for (std::size_t n = 0; n < state.Interactions.size(); ++n) {
      for (std::size_t m = 0; m < state.Interactions[n].ObjectiveIds.size(); ++m) {
        entries.push_back({n, m});
      }
    }
  } else if (pattern.starts_with("cmi.interactions.n.correct_responses.n.")) {
    for (std::size_t n = 0; n < state.Interactions.size(); ++n) {
      for (std::size_t m = 0; m < state.Interactions[n].CorrectResponses.size(); ++m) {
        entries.push_back({n, m});
      }
    }
  } else if (pattern.starts_with("cmi.interactions.n.")) {
    for (std::size_t n = 0; n < state.Interactions.size(); ++n) entries.push_back({n});
  } else {
    entries.push_back({});
  }
  return entries;
}

// The element name of a pattern with its indices put back.
std::string NameOf(std::string_view pattern, const TScormIndices& indices) {
  std::string name;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const bool index_here = pattern[i] == 'n' && i > 0 && pattern[i - 1] == '.' &&
                            (i + 1 == pattern.size() || pattern[i + 1] == '.');
    if (index_here) {
      name += std::to_string(indices.at(next++));
    } else {
      name += pattern[i];
    }
  }
  return name;
}

// Grows the arrays so that the indices name existing entries.
void MakeRoom(TScormState& state, std::string_view pattern, const TScormIndices& indices) {
  auto grow = [](auto& entries, std::size_t index) {
    if (entries.size() <= index) entries.resize(index + 1);
  };
  if (pattern.starts_with("cmi.objectives.n.")) {
    grow(state.Objectives, indices[0]);
  } else if (pattern.starts_with("cmi.interactions.n.")) {
    grow(state.Interactions, indices[0]);
    if (pattern.starts_with("cmi.interactions.n.objectives.n.")) {
      grow(state.Interactions[indices[0]].ObjectiveIds, indices[1]);
    } else if (pattern.starts_with("cmi.interactions.n.correct_responses.n.")) {
      grow(state.Interactions[indices[0]].CorrectResponses, indices[1]);
    }
  }
}

}  // namespace

TScormElementMap ScormStateToElements(const TScormState& state) {
  TScormElementMap elements;
  TScormLaunch no_launch;
  TScormState readable = state;  // Field takes a state it may grow; these indices all exist
  for (const TScormElementSpec& spec : ScormElements()) {
    if (!spec.InState) continue;
    for (const TScormIndices& indices : EntriesOf(state, spec.Pattern)) {
      elements[NameOf(spec.Pattern, indices)] = spec.Field(no_launch, readable, indices);
    }
  }
  return elements;
}

TScormState ScormStateFromElements(const TScormElementMap& elements) {
  TScormState state;
  TScormLaunch no_launch;
  for (const auto& [name, value] : elements) {
    const auto parsed = ParseScormName(name);
    if (!parsed) continue;
    const TScormElementSpec* spec = FindScormElement(parsed->Pattern);
    if (!spec || !spec->InState) continue;
    bool within = true;
    for (std::size_t index : parsed->Indices) within = within && index < elements.size();
    if (!within) continue;
    MakeRoom(state, parsed->Pattern, parsed->Indices);
    spec->Field(no_launch, state, parsed->Indices) = value;
  }
  return state;
}

}  // namespace kiv
