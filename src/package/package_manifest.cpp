#include "package/package_manifest.h"

#include <algorithm>
#include <map>
#include <utility>

#include "package/launch_address.h"
#include "package/package_error.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "support/xml_attributes.h"
#include "support/xml_document.h"
#include "support/xml_names.h"

namespace kiv {
namespace {

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsElement(const TXmlNode& node) {
  return node.Kind() == TXmlNodeKind::Element || node.Kind() == TXmlNodeKind::EmptyElement;
}

bool NameIs(std::string_view name, std::string_view local) {
  return SameXmlName(LocalName(name), local, true);
}

const TXmlNode* Child(const TXmlNode& node, std::string_view local) {
  for (int i = 0; i < node.ChildCount(); ++i) {
    const TXmlNode* child = node.Child(i);
    if (IsElement(*child) && NameIs(child->Name(), local)) return child;
  }
  return nullptr;
}

std::vector<const TXmlNode*> Children(const TXmlNode& node, std::string_view local) {
  std::vector<const TXmlNode*> list;
  for (int i = 0; i < node.ChildCount(); ++i) {
    const TXmlNode* child = node.Child(i);
    if (IsElement(*child) && NameIs(child->Name(), local)) list.push_back(child);
  }
  return list;
}

// The attribute whose name is prefix:local or local; "xml:base" is asked for as "base".
std::string Attribute(const TXmlNode& node, std::string_view local) {
  for (int i = 0; i < node.AttributeCount(); ++i) {
    const std::string_view name = TrimXmlBlanks(XmlEntryName(node.AttributeEntry(i)));
    if (NameIs(name, local)) return node.AttributeByName(name);
  }
  return {};
}

std::string Trimmed(std::string_view text) {
  return std::string(TrimXmlBlanks(text));
}

// An element's text: its first text run, or its first CDATA section.
std::string ElementText(const TXmlNode* node) {
  if (!node) return {};
  std::string text = node->ValueText();
  if (text.empty() && node->ChildCount() > 0 && node->Child(0)->Kind() == TXmlNodeKind::CData) {
    text = node->Child(0)->ValueText();
  }
  return text;
}

bool SameAscii(std::string_view a, std::string_view b) {
  return SameXmlName(a, b, true);
}

// The encoding named by the XML declaration at the start of the bytes; empty when there is none.
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml") return {};
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  const size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return std::string(declaration.substr(at + 1, end - at - 1));
}

std::string ManifestTextAsUtf8(std::string_view bytes, std::string_view name) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::string encoding = DeclaredEncoding(bytes);
  if (encoding.empty() || SameAscii(encoding, "UTF-8") || SameAscii(encoding, "UTF8")) {
    // Bytes that break UTF-8 become U+FFFD rather than failing the whole course.
    return ValidUtf8(bytes);
  }
  for (const char* single : {"ISO-8859-1", "ISO8859-1", "Latin1", "windows-1252", "cp1252"}) {
    if (SameAscii(encoding, single)) return AnsiToUtf8(bytes);
  }
  throw PackageError(std::string(name) + ": the encoding \"" + encoding + "\" is not supported");
}

struct Reader {
  std::map<std::string, const TXmlNode*, std::less<>> resources;
  std::string resources_base;
  std::vector<TPackageItem>* items = nullptr;
  std::vector<std::string>* problems = nullptr;

  void Resolve(TPackageItem& item) {
    const auto found = resources.find(item.IdentifierRef);
    if (found == resources.end()) {
      problems->push_back("item \"" + item.Identifier + "\": identifierref \"" +
                          item.IdentifierRef + "\" names no resource");
      return;
    }
    const TXmlNode& resource = *found->second;
    const std::string scorm_type = Trimmed(Attribute(resource, "scormtype"));
    item.ScormType = SameAscii(scorm_type, "sco") ? TScormType::Sco : TScormType::Asset;
    const std::string href = Trimmed(Attribute(resource, "href"));
    if (href.empty()) {
      problems->push_back("item \"" + item.Identifier + "\": resource \"" + item.IdentifierRef +
                          "\" has no href");
      return;
    }
    std::string address = ResolveReference(resources_base, Trimmed(Attribute(resource, "base")));
    address = ResolveReference(address, href);
    if (!IsAbsoluteReference(address)) {
      const std::optional<std::string> path = LaunchFilePath(address);
      if (!path) {
        problems->push_back("item \"" + item.Identifier + "\": \"" + address +
                            "\" names no file inside the package");
        return;
      }
      item.LaunchPath = *path;
    }
    item.LaunchAddress = AddLaunchParameters(address, item.Parameters);
  }

  void AddItems(const TXmlNode& parent, int depth, int parent_index) {
    for (const TXmlNode* node : Children(parent, "item")) {
      TPackageItem item;
      item.Identifier = Trimmed(Attribute(*node, "identifier"));
      item.Title = Trimmed(ElementText(Child(*node, "title")));
      item.Depth = depth;
      item.Parent = parent_index;
      item.Visible = !SameAscii(Trimmed(Attribute(*node, "isvisible")), "false");
      item.IdentifierRef = Trimmed(Attribute(*node, "identifierref"));
      item.Parameters = Trimmed(Attribute(*node, "parameters"));
      item.MasteryScore = Trimmed(ElementText(Child(*node, "masteryscore")));
      item.DataFromLms = ElementText(Child(*node, "datafromlms"));
      item.MaxTimeAllowed = Trimmed(ElementText(Child(*node, "maxtimeallowed")));
      item.TimeLimitAction = Trimmed(ElementText(Child(*node, "timelimitaction")));
      item.Prerequisites = TPrerequisites::Parse(ElementText(Child(*node, "prerequisites")));
      if (item.Prerequisites.Malformed()) {
        problems->push_back("item \"" + item.Identifier + "\": prerequisites \"" +
                            item.Prerequisites.Text() + "\" are malformed (" +
                            item.Prerequisites.Problem() + "); treated as met");
      }
      if (!item.IdentifierRef.empty()) Resolve(item);
      const int index = static_cast<int>(items->size());
      items->push_back(std::move(item));
      AddItems(*node, depth + 1, index);
    }
  }
};

}  // namespace

TPackageManifest TPackageManifest::Load(std::string_view folder) {
  const std::string path = JoinPath(folder, "imsmanifest.xml");
  const std::optional<std::string> bytes = ReadRegularFile(path, kMaxManifestBytes);
  if (!bytes) throw PackageError(path + ": no manifest (imsmanifest.xml) in the package");
  TPackageManifest manifest = Read(*bytes, path);
  for (const TPackageItem& item : manifest.items_) {
    if (!item.LaunchPath.empty() && !FileExists(JoinPath(folder, item.LaunchPath))) {
      manifest.problems_.push_back("item \"" + item.Identifier + "\": \"" + item.LaunchPath +
                                   "\" is missing from the package");
    }
  }
  return manifest;
}

TPackageManifest TPackageManifest::Read(std::string_view bytes, std::string_view name) {
  const std::string where(name);
  TXmlDocument document;
  document.Utf8Mode = true;
  try {
    document.ReadFromText(ManifestTextAsUtf8(bytes, name));
  } catch (const XmlError& error) {
    throw PackageError(where + ": the manifest is not well-formed XML: " + error.what());
  }
  const TXmlNode& root = *document.Root();
  if (!NameIs(root.Name(), "manifest")) {
    throw PackageError(where + ": the root element is \"" + std::string(root.Name()) +
                       "\", not a manifest");
  }
  TPackageManifest result;
  result.identifier_ = Trimmed(Attribute(root, "identifier"));

  const TXmlNode* organizations = Child(root, "organizations");
  const std::vector<const TXmlNode*> list =
      organizations ? Children(*organizations, "organization") : std::vector<const TXmlNode*>();
  if (list.empty()) throw PackageError(where + ": the manifest has no organization");
  const TXmlNode* organization = list.front();
  const std::string default_id = Trimmed(Attribute(*organizations, "default"));
  for (const TXmlNode* candidate : list) {
    if (!default_id.empty() && Trimmed(Attribute(*candidate, "identifier")) == default_id) {
      organization = candidate;
      break;
    }
  }

  Reader reader;
  reader.items = &result.items_;
  reader.problems = &result.problems_;
  const std::string manifest_base = Trimmed(Attribute(root, "base"));
  if (const TXmlNode* resources = Child(root, "resources")) {
    reader.resources_base = ResolveReference(manifest_base, Trimmed(Attribute(*resources, "base")));
    for (const TXmlNode* resource : Children(*resources, "resource")) {
      // The first of two resources with one identifier wins, as with any lookup here.
      reader.resources.emplace(Trimmed(Attribute(*resource, "identifier")), resource);
    }
  }
  reader.AddItems(*organization, 0, -1);

  result.title_ = Trimmed(ElementText(Child(*organization, "title")));
  if (result.title_.empty() && !result.items_.empty()) result.title_ = result.items_[0].Title;
  if (!result.FirstLaunchable()) {
    std::string reason = where + ": the manifest has no launchable item";
    if (!result.problems_.empty()) reason += " (" + result.problems_.front() + ")";
    throw PackageError(reason);
  }
  return result;
}

std::optional<size_t> TPackageManifest::Find(std::string_view identifier) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Identifier == identifier) return i;
  }
  return std::nullopt;
}

std::optional<size_t> TPackageManifest::FirstLaunchable() const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Launchable()) return i;
  }
  return std::nullopt;
}

std::optional<size_t> TPackageManifest::NextLaunchable(size_t index) const {
  for (size_t i = index + 1; i < items_.size(); ++i) {
    if (items_[i].Launchable()) return i;
  }
  return std::nullopt;
}

std::optional<size_t> TPackageManifest::PreviousLaunchable(size_t index) const {
  for (size_t i = std::min(index, items_.size()); i-- > 0;) {
    if (items_[i].Launchable()) return i;
  }
  return std::nullopt;
}

std::optional<size_t> TPackageManifest::FirstUnfinished(
    const TPrerequisites::DoneFunction& done) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Launchable() && !done(items_[i].Identifier)) return i;
  }
  return std::nullopt;
}

}  // namespace kiv
