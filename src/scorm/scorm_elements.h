#pragma once
// The elements of the SCORM 1.2 data model: their names, who may read and write them, the type of
// their values, and where each one lives. Array indices in a name are replaced by "n" to find the
// element: "cmi.interactions.3.objectives.0.id" is the element "cmi.interactions.n.objectives.n.id"
// with the indices {3, 0}.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scorm/scorm_state.h"

namespace kiv {

enum class TScormAccess { ReadWrite, ReadOnly, WriteOnly };

enum class TScormValueType {
  String255,
  String4096,
  Identifier,
  Decimal,
  Score,  // CMIDecimal in 0..100, or blank
  Time,
  Timespan,
  LessonStatus,     // what a lesson may set: not "not attempted"
  ObjectiveStatus,  // the same vocabulary with "not attempted"
  Exit,
  InteractionType,
  InteractionResult,
  Audio,  // CMISInteger -1..100
  Speed,  // -100..100
  Text,   // -1..1
  Fixed,  // read-only values the lesson never sets
};

using TScormIndices = std::vector<std::size_t>;

struct TScormElementSpec {
  std::string_view Pattern;
  TScormAccess Access;
  TScormValueType Type;
  bool InState;  // kept in TScormState; otherwise launch data
  // The value. Precondition: every index names an existing entry or the next one; the next one is
  // appended.
  std::u16string& (*Field)(TScormLaunch& launch, TScormState& state, const TScormIndices& indices);
};

// A name with its indices taken out. nullopt when a part where an index belongs is not one
// (digits without a leading zero).
struct TScormName {
  std::string Pattern;
  TScormIndices Indices;
};
std::optional<TScormName> ParseScormName(std::string_view name);

// Every element that holds a value.
std::span<const TScormElementSpec> ScormElements();
// The element of a pattern, or nullptr.
const TScormElementSpec* FindScormElement(std::string_view pattern);

// The parts that hold no value of their own ("cmi.core", "cmi.objectives", "cmi.objectives.n"):
// nullopt for a pattern that is not one; else its _children list ("" when it has none).
std::optional<std::string_view> ScormGroupChildren(std::string_view pattern);
// Whether the pattern names an array ("cmi.interactions.n.objectives").
bool IsScormArray(std::string_view pattern);
// The number of entries of an array pattern; indices give the entries that hold it and must exist.
std::size_t ScormArrayCount(const TScormState& state, std::string_view pattern,
                            const TScormIndices& indices);

// Whether value is well formed for the type.
bool IsScormValue(TScormValueType type, std::u16string_view value);

}  // namespace kiv
