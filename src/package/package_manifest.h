#pragma once
// The model of a standard package: the item tree of its default organisation, read from the
// package's imsmanifest.xml, with each launchable item's launch address and its adlcp settings.
//
// The manifest's bytes become UTF-8 once, where they are read: a UTF-8 byte-order mark is
// dropped; a declaration naming ISO-8859-1 or windows-1252 converts them from the code page;
// no encoding, or UTF-8, takes them as they are; any other encoding is refused. Every text of the
// model (titles, identifiers, addresses) is then UTF-8.
//
// Element and attribute names are matched by their local part, without regard to letter case or
// to the namespace prefix ("adlcp:scormtype", "adlcp:scormType", "scormtype" alike).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/prerequisites.h"

namespace kiv {

enum class TScormType { Sco, Asset };

struct TPackageItem {
  std::string Identifier;
  std::string Title;    // item/title, trimmed
  int Depth = 0;        // 0 for the organisation's own items
  int Parent = -1;      // index of the parent item, -1 at the top
  bool Visible = true;  // isvisible="false" hides it from a menu; it stays in the order

  // From the resource that identifierref names; empty IdentifierRef: an organisational item.
  std::string IdentifierRef;
  std::string Parameters;
  // The address relative to the package's root folder with the item's parameters added, or an
  // absolute URL; LaunchPath is the package file it names (empty for an absolute URL).
  std::string LaunchAddress;
  std::string LaunchPath;
  // Only a "sco" gets the run-time API; an asset is shown without it.
  TScormType ScormType = TScormType::Asset;

  // The adlcp texts, trimmed, as written (empty when absent).
  std::string MasteryScore;
  std::string DataFromLms;  // not trimmed: it is handed to the SCO as it is
  std::string MaxTimeAllowed;
  std::string TimeLimitAction;
  TPrerequisites Prerequisites;

  bool Launchable() const { return !LaunchAddress.empty(); }
};

class TPackageManifest {
 public:
  // Reads folder/imsmanifest.xml (folder native). PackageError, naming the manifest, when it is
  // missing, too large, not well-formed XML, has no organisation or no launchable item; IoError
  // when it cannot be read. A launch file missing from the folder is one of the Problems.
  static TPackageManifest Load(std::string_view folder);
  // The same from bytes already read; name is what error messages call the file.
  static TPackageManifest Read(std::string_view bytes, std::string_view name);

  const std::string& Identifier() const { return identifier_; }
  // The default organisation's title, else the first item's.
  const std::string& Title() const { return title_; }
  // Every item of the default organisation in tree order (a parent before its children).
  const std::vector<TPackageItem>& Items() const { return items_; }
  // The index of the item with that identifier, compared exactly; nullopt when none has it.
  std::optional<size_t> Find(std::string_view identifier) const;

  // Launchable items in tree order around index; nullopt at either end.
  std::optional<size_t> FirstLaunchable() const;
  std::optional<size_t> NextLaunchable(size_t index) const;
  std::optional<size_t> PreviousLaunchable(size_t index) const;
  // The first launchable item in tree order that is neither completed nor passed, as done says;
  // nullopt when all are.
  std::optional<size_t> FirstUnfinished(const TPrerequisites::DoneFunction& done) const;

  // Things a manifest got wrong that did not stop it from playing: a malformed prerequisite
  // (treated as met), an identifierref naming no resource, a resource address that climbs out of
  // the package (the item is then not launchable), a launch file the folder lacks. One line
  // each, naming the item.
  const std::vector<std::string>& Problems() const { return problems_; }

  // Manifests beyond this size are refused.
  static constexpr size_t kMaxManifestBytes = size_t{32} << 20;

 private:
  std::string identifier_;
  std::string title_;
  std::vector<TPackageItem> items_;
  std::vector<std::string> problems_;
};

}  // namespace kiv
