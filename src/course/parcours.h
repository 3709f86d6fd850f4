#pragma once
// The course: the ordered list of SCOs read from the package manifest. A SCO is known by its
// 1-based position n alone; it is opened from the folder FolderName(n) beside the program.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class TSCO {
 public:
  TSCO() = default;

  std::u16string Title;
  int32_t MasteryScore = 0;
};

using TSCOList = std::vector<std::unique_ptr<TSCO>>;

class TXmlNode;

class TParcours {
 public:
  TParcours() = default;

  // Appends one SCO per resource of the manifest at path (8-bit path, either form). Nothing
  // happens when there is no file or it does not parse. IntegerTextError ("'%s' n'est pas une
  // valeur entière correcte") for a mastery score that is not an integer, before any SCO is added.
  // Item i of the first organisation gives the mastery score of resource i; a resource without
  // an item at its position gets 0.
  void LoadManifest(std::string_view path);
  // The same for a manifest's root element already loaded.
  void ReadManifest(const TXmlNode& root);

  // The SCO at a 0-based index, or nullptr below 0 or beyond the last.
  TSCO* SCO(int index) const;
  void AddSCO(std::unique_ptr<TSCO> sco);
  int Count() const { return static_cast<int>(SCOs.size()); }

  TSCOList SCOs;
};

// "SCO_" and n, padded on the left with "0" to at least four digits: 7 gives SCO_0007,
// 12345 gives SCO_12345.
std::u16string FolderName(int n);

}  // namespace kiv
